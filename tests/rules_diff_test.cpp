// The library's judgement against the step-by-step reference (tests/reference): every piece code
// from every point to every point, random boards no rules would produce, histories that reach the
// perpetual-check test, and every position of real and random games. Any difference is a fault.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "reference/RulesDiff.h"
#include "support/GameFixtures.h"

namespace {

using namespace KELM;
using namespace fixtures;
using reference::ReferenceRules;
using reference::RulesDiff;

// Sanitized builds run the same cases on fewer boards.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr int kScale = 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr int kScale = 20;
#else
constexpr int kScale = 1;
#endif
#else
constexpr int kScale = 1;
#endif

// Bytes that are no piece a game makes, yet stand on boards from packages and layout files.
const unsigned char kOddBytes[] = {0x08, 0x80, 0xFF, 0x7F, 0x88, 0x0F, 0xF7, 0x40, 0xC7, 0x10};
const char kPieces[] = {kRedPawn,      kRedCannon,     kRedHorse,     kRedChariot,  kRedElephant,
                        kRedAdvisor,   kRedGeneral,    kBlackPawn,    kBlackCannon, kBlackHorse,
                        kBlackChariot, kBlackElephant, kBlackAdvisor, kBlackGeneral};

// The game facts the judgement reads besides the board; outside 0/1 and 0/1 alike.
const unsigned char kBlackUsers[] = {0, 1, 0, 1, 2, 3, 255};
const unsigned char kStartedFlags[] = {1, 1, 1, 2, 0xFF, 0};

// Counts over several comparers, each kept apart so that a difference names its game.
class Tally {
public:
    void Add(const RulesDiff& diff, const std::string& label) {
        EXPECT_EQ(diff.Differences(), 0u) << label << "\n" << diff.FirstDifference();
        m_nJudgements += diff.Judgements();
        m_nDifferences += diff.Differences();
    }

    void Report(const char* what) const {
        std::printf("%s: %llu judgements compared, %llu differences\n", what,
                    static_cast<unsigned long long>(m_nJudgements),
                    static_cast<unsigned long long>(m_nDifferences));
        ::testing::Test::RecordProperty("judgements", std::to_string(m_nJudgements));
        EXPECT_GT(m_nJudgements, 0u);
    }

private:
    std::uint64_t m_nJudgements = 0;
    std::uint64_t m_nDifferences = 0;
};

void Report(const RulesDiff& diff, const char* what) {
    Tally tally;
    tally.Add(diff, what);
    tally.Report(what);
}

class Boards {
public:
    explicit Boards(std::uint64_t seed) : m_Random(seed) {}

    int Below(int n) { return static_cast<int>(m_Random() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    char AnyByte() { return static_cast<char>(Below(256)); }
    char Odd() { return static_cast<char>(kOddBytes[Below(sizeof kOddBytes)]); }
    char Piece() { return kPieces[Below(sizeof kPieces)]; }

    // A general of either colour on any point.
    void PutGeneral(Board& b) {
        const int row = Below(10), col = Below(9);
        b.at(row, col) = Chance(50) ? kRedGeneral : kBlackGeneral;
    }

    // Any byte anywhere.
    Board Noise() {
        Board b;
        const int density = 10 + Below(80);
        for (auto& row : b.cells)
            for (char& cell : row)
                if (Chance(density))
                    cell = AnyByte();
        return b;
    }

    // Pieces anywhere, some odd bytes among them, with any number of generals of each colour.
    Board Scattered() {
        Board b;
        const int density = 5 + Below(45);
        for (auto& row : b.cells)
            for (char& cell : row)
                if (Chance(density))
                    cell = Chance(10) ? Odd() : Piece();
        for (int n = Below(4); n > 0; --n)
            PutGeneral(b);
        return b;
    }

    // A general of either colour anywhere, with pieces around it and on its lines: checks by
    // elephants, advisors and pawns on layout boards, screens and legs of odd bytes, a second
    // general in the same palace or on the same file.
    Board AroundAGeneral() {
        Board b;
        const int row = Below(10), col = Below(9);
        b.at(row, col) = Chance(50) ? kRedGeneral : kBlackGeneral;
        for (int n = 1 + Below(8); n > 0; --n) {
            const int r = row - 2 + Below(5), c = col - 2 + Below(5);
            if (r >= 0 && r < 10 && c >= 0 && c < 9 && (r != row || c != col))
                b.at(r, c) = Chance(25) ? Odd() : Piece();
        }
        for (int n = Below(5); n > 0; --n) {
            const bool onRow = Chance(50);
            const int r = onRow ? row : Below(10), c = onRow ? Below(9) : col;
            if (r != row || c != col)
                b.at(r, c) = Chance(25) ? Odd() : Piece();
        }
        if (Chance(40))
            PutGeneral(b);
        return b;
    }

    // One general of each colour, each in its own palace, as every game keeps them, and pieces
    // crowding the lines, legs and screens around the generals: the boards on which the legal
    // moves are found by looking once at the general, the rest by bit tests.
    Board InPalaces() {
        Board b;
        const int red = Below(9), black = Below(9);
        const int generals[2][2] = {{red / 3, 3 + red % 3}, {7 + black / 3, 3 + black % 3}};
        for (const auto& g : generals) {
            for (int n = 2 + Below(6); n > 0; --n) {
                const int r = g[0] - 2 + Below(5), c = g[1] - 2 + Below(5);
                if (r >= 0 && r < 10 && c >= 0 && c < 9)
                    b.at(r, c) = Chance(10) ? Odd() : Piece();
            }
            for (int n = 1 + Below(6); n > 0; --n) {
                const bool onRow = Chance(30);
                b.at(onRow ? g[0] : Below(10), onRow ? Below(9) : g[1]) = Chance(10) ? Odd() : Piece();
            }
        }
        for (int n = Below(12); n > 0; --n)
            b.at(Below(10), Below(9)) = Piece();
        // Only the two generals: any other the pieces above made is taken off again.
        for (auto& row : b.cells)
            for (char& cell : row)
                if (cell == kRedGeneral || cell == kBlackGeneral)
                    cell = 0;
        b.at(generals[0][0], generals[0][1]) = kRedGeneral;
        b.at(generals[1][0], generals[1][1]) = kBlackGeneral;
        return b;
    }

    Board Any() {
        switch (Below(4)) {
        case 0: return Noise();
        case 1: return Scattered();
        case 2: return InPalaces();
        default: return AroundAGeneral();
        }
    }

    void Facts(KELMGame& g) {
        g.m_nBlackUser = kBlackUsers[Below(sizeof kBlackUsers)];
        g.m_bStarted = kStartedFlags[Below(sizeof kStartedFlags)];
        g.m_nJiangStatus[0] = static_cast<unsigned char>(Below(3));
        g.m_nJiangStatus[1] = static_cast<unsigned char>(Below(3));
    }

    KELMStepPackage AnyMove() {
        // One draw after the other, so that every compiler makes the same moves.
        const char code = Chance(50) ? Piece() : AnyByte();
        const int fromRow = Below(10), fromCol = Below(9), toRow = Below(10), toCol = Below(9);
        return Move(code, fromRow, fromCol, toRow, toCol);
    }

private:
    std::mt19937_64 m_Random;
};

// Every byte as the piece on every point, moved to every point, on boards of several kinds and
// with several game facts: geometric failures, odd codes and wrong identities included.
TEST(RulesDiff, EveryCodeFromEveryPointToEveryTarget) {
    Boards random(1);
    const Board bases[] = {WithGenerals(4, 4, {}), StandardBoard(), random.Scattered(), random.Noise()};
    const struct { unsigned char blackUser, started; } facts[] = {{1, 1}, {0, 3}, {2, 1}, {255, 0}};
    KELMGame g;
    RulesDiff diff(g);
    for (std::size_t i = 0; i < std::size(bases); ++i) {
        g.m_nBlackUser = facts[i].blackUser;
        g.m_bStarted = facts[i].started;
        for (int code = 0; code < 256; code += (kScale > 1 ? 7 : 1)) {
            for (int from = 0; from < BOARD_POINTS; ++from) {
                Board b = bases[i];
                b.cells[from / 9][from % 9] = static_cast<char>(code);
                for (int to = 0; to < BOARD_POINTS; ++to) {
                    const KELMStepPackage m{static_cast<char>(code), RulesDiff::Position(from),
                                            RulesDiff::Position(to)};
                    diff.Move(0, m, b.cells);
                    diff.Move(1, m, b.cells);
                }
            }
        }
    }
    Report(diff, "every code, point and target");
}

// Boards of every kind, each judged whole: both statuses, every piece to every point, applied and
// counted, for both users; and moves of any bytes, points off the board included.
TEST(RulesDiff, RandomBoards) {
    Boards random(2);
    KELMGame g;
    RulesDiff diff(g);
    for (int n = 0; n < 3000 / kScale; ++n) {
        random.Facts(g);
        const Board b = random.Any();
        diff.Board(b.cells);
        for (int k = 0; k < 20; ++k) {
            KELMStepPackage m = random.AnyMove();
            if (random.Chance(30))
                reinterpret_cast<signed char*>(&m)[1 + random.Below(4)] =
                    static_cast<signed char>(random.AnyByte());
            diff.All(m, b.cells);
        }
        for (const int user : {-1, 2, 256, INT_MIN, INT_MAX}) {
            diff.Status(user, b.cells);
            diff.Move(user, random.AnyMove(), b.cells);
            diff.Legal(user, b.cells);
        }
    }
    Report(diff, "random boards");
}

// A general on every point with a general, a chariot or a cannon of the other colour on every point
// of its row and file, alone or behind a screen at every point between: both statuses, and the
// screen (or the piece itself) moved to every point. Each point's lines sit where its route reads
// them, differently near the board's edges and ends; every line's first, second and last point is
// among these.
TEST(RulesDiff, EveryAttackerAlongEveryLine) {
    KELMGame g;
    g.m_nBlackUser = 1;
    g.m_bStarted = 1;
    RulesDiff diff(g);
    const auto onLine = [](int a, int b) { return a != b && (a / 9 == b / 9 || a % 9 == b % 9); };
    const auto between = [](int a, int b, int p) {
        const bool row = a / 9 == b / 9;
        return (row ? p / 9 == a / 9 : p % 9 == a % 9) && p > std::min(a, b) && p < std::max(a, b);
    };
    for (const bool black : {false, true}) {
        const char general = black ? kBlackGeneral : kRedGeneral;
        const char attackers[] = {black ? kRedGeneral : kBlackGeneral, black ? kRedChariot : kBlackChariot,
                                  black ? kRedCannon : kBlackCannon};
        for (int target = 0; target < BOARD_POINTS; ++target)
            for (int at = 0; at < BOARD_POINTS; ++at) {
                if (!onLine(target, at))
                    continue;
                for (const char attacker : attackers)
                    for (int screen = -1; screen < BOARD_POINTS; ++screen) {
                        if (screen >= 0 && !between(target, at, screen))
                            continue;
                        Board b;
                        b.cells[target / 9][target % 9] = general;
                        b.cells[at / 9][at % 9] = attacker;
                        const int moved = screen >= 0 ? screen : at;
                        if (screen >= 0)
                            b.cells[screen / 9][screen % 9] = screen % 2 == 0 ? kRedPawn : kBlackPawn;
                        diff.Status(0, b.cells);
                        diff.Status(1, b.cells);
                        const char item = b.cells[moved / 9][moved % 9];
                        for (int to = 0; to < BOARD_POINTS; ++to)
                            diff.Move(
                                IsBlack(item) ? 1 : 0,
                                KELMStepPackage{item, RulesDiff::Position(moved), RulesDiff::Position(to)},
                                b.cells);
                    }
            }
    }
    Report(diff, "every attacker along every line");
}

// Boards with one general of each colour in its own palace and the users seated, every piece to
// every point: checks, pins to a line or a leg, cannon screens made and unmade, facing generals.
TEST(RulesDiff, GeneralsInTheirPalaces) {
    Boards random(5);
    KELMGame g;
    RulesDiff diff(g);
    for (int n = 0; n < 3000 / kScale; ++n) {
        g.m_nBlackUser = static_cast<unsigned char>(random.Below(2));
        g.m_bStarted = 1;
        g.m_nJiangStatus[0] = static_cast<unsigned char>(random.Below(3));
        g.m_nJiangStatus[1] = static_cast<unsigned char>(random.Below(3));
        diff.Board(random.InPalaces().cells);
    }
    Report(diff, "generals in their palaces");
}

// Histories whose last eight moves are a cycle played twice, with the move that would start it a
// third time, on boards where that move passes the board test; and the same with one byte changed
// or one move short. Every verdict must turn up, or the cases miss the test they are for.
TEST(RulesDiff, CyclesReachThePerpetualTest) {
    Boards random(3);
    KELMGame g;
    RulesDiff diff(g);
    int verdicts[4] = {};
    for (int n = 0; n < 20000 / kScale; ++n) {
        random.Facts(g);
        g.m_bStarted = 1;
        const int kind = random.Below(3);
        const Board b = kind == 0   ? random.AroundAGeneral()
                        : kind == 1 ? random.Scattered()
                                    : random.InPalaces();
        // A move the board allows, found by asking the reference with an empty history.
        g.m_Steps.clear();
        const ReferenceRules reference(g);
        const int user = random.Below(2);
        KELMStepPackage m{};
        bool found = false;
        for (int tries = 0; tries < 200 && !found; ++tries) {
            const int from = random.Below(BOARD_POINTS), to = random.Below(BOARD_POINTS);
            m = KELMStepPackage{b.cells[from / 9][from % 9], RulesDiff::Position(from),
                                RulesDiff::Position(to)};
            found = m.item != 0 && reference.CheckNormalStep(user, m, b.cells) != MOVE_ILLEGAL;
        }
        if (!found)
            continue;
        const KELMStepPackage x = random.AnyMove(), y = random.AnyMove(), z = random.AnyMove();
        for (int k = random.Below(3); k > 0; --k)
            g.m_Steps.push_back(random.AnyMove());
        for (const KELMStepPackage& s : {m, x, y, z, m, x, y, z})
            g.m_Steps.push_back(s);
        g.m_nJiangStatus[user] = static_cast<unsigned char>(1 + random.Below(2));
        verdicts[reference.CheckNormalStep(user, m, b.cells) + 1]++;
        diff.Move(user, m, b.cells);
        diff.Move(1 - user, m, b.cells);
        diff.Legal(user, b.cells);
        // One byte of the eight moves changed, then one move short.
        const std::size_t index = g.m_Steps.size() - 1 - static_cast<std::size_t>(random.Below(8));
        reinterpret_cast<unsigned char*>(&g.m_Steps[index])[random.Below(5)] ^=
            static_cast<unsigned char>(1 + random.Below(255));
        diff.Move(user, m, b.cells);
        g.m_Steps.erase(g.m_Steps.begin() + static_cast<std::ptrdiff_t>(index));
        diff.Move(user, m, b.cells);
    }
    Report(diff, "perpetual-check cycles");
    EXPECT_GT(verdicts[MOVE_PERPETUAL_CHECK + 1], 0);
    EXPECT_GT(verdicts[MOVE_GENERALS_FACING + 1], 0);
    EXPECT_GT(verdicts[MOVE_LEGAL + 1], 0);
}

// A cycle whose move names its start by coordinates off the board that add up to a point of the
// board (row 5, column 9 for row 6, column 0), and its target off the board: no move of the board is
// that move, so the perpetual-check test refuses none, in check or not, for a general or another piece.
TEST(RulesDiff, CycleOfAMoveOffTheBoard) {
    const Board inCheck = BoardWith({{0, 3, kRedGeneral},
                                     {9, 4, kBlackGeneral},
                                     {4, 3, kBlackChariot},
                                     {6, 0, kRedChariot},
                                     {2, 1, kRedHorse}});
    const Board quiet =
        BoardWith({{0, 3, kRedGeneral}, {9, 4, kBlackGeneral}, {6, 0, kRedChariot}, {5, 4, kBlackPawn}});
    struct Case {
        const Board& board;
        KELMStepPackage move;
    };
    const Case cases[] = {
        {inCheck, {kRedChariot, {5, 9}, {0, -5}}},  // its target's bit would alias (6, 5)
        {inCheck, {kRedChariot, {7, -9}, {-1, 0}}},
        {inCheck, {kRedChariot, {6, 0}, {12, 3}}},  // a true start, a target past the last row
        {quiet, {kRedGeneral, {1, -6}, {0, -2}}},   // the general's point, 3, by another name
        {quiet, {kRedGeneral, {0, 3}, {0, 9}}},
        {quiet, {kRedChariot, {5, 9}, {-1, 4}}},
    };
    KELMGame g;
    RulesDiff diff(g);
    for (const Case& c : cases) {
        g = PlayingGame(c.board, 1);
        const KELMStepPackage other{kRedHorse, {2, 1}, {4, 2}};
        for (const KELMStepPackage& s : {c.move, other, other, other, c.move, other, other, other})
            g.m_Steps.push_back(s);
        for (const unsigned char status : {JIANG_CHECK, JIANG_GENERALS_FACING}) {
            g.m_nJiangStatus[0] = status;
            diff.Legal(0, c.board.cells);
            diff.Move(0, c.move, c.board.cells);
        }
    }
    Report(diff, "cycles of moves off the board");
}

// The count is the whole number whatever the buffer: a negative or zero capacity or a null buffer
// counts only, and nothing is written past the capacity. The opening's 44 is the published count.
TEST(LegalSteps, CountsWithoutWritingBeyondTheCapacity) {
    const KELMGame g = PlayingGame(StandardBoard(), 1);
    const KELMStepPackage unwritten{0x55, {0x55, 0x55}, {0x55, 0x55}};
    for (const int capacity : {INT_MIN, -1, 0, 1, 43, 44, 45}) {
        for (const bool safeOnly : {false, true}) {
            std::vector<KELMStepPackage> out(64, unwritten);
            EXPECT_EQ(g.GetLegalSteps(0, g.m_nCurMap, out.data(), capacity, safeOnly), 44) << capacity;
            const auto written = static_cast<std::ptrdiff_t>(std::clamp(capacity, 0, 44));
            EXPECT_TRUE(std::all_of(out.begin(), out.begin() + written, [&](const KELMStepPackage& m) {
                return !(m == unwritten);
            })) << capacity;
            EXPECT_TRUE(std::all_of(out.begin() + written, out.end(), [&](const KELMStepPackage& m) {
                return m == unwritten;
            })) << capacity;
            EXPECT_EQ(g.GetLegalSteps(0, g.m_nCurMap, nullptr, capacity, safeOnly), 44) << capacity;
        }
    }
}

// Applies a move as _DoStep keeps the record: board, history, the mover's check status. False
// when it took a general, which ends the game.
bool Advance(KELMGame& g, int user, const KELMStepPackage& m) {
    if (g.DoNormalStep(user, m, g.m_nCurMap) == GSR_GAMEOVER)
        return false;
    g.m_Steps.push_back(m);
    g.m_nJiangStatus[user] = g.GetJiangStatus(user, g.m_nCurMap);
    return true;
}

// Every position of the real games, compared whole before each move.
TEST(RulesDiff, PositionsOfRealGames) {
    Tally tally;
    for (const unsigned char blackUser : {0, 1}) {
        for (const auto& [id, game] : RealGames()) {
            const Board start = game.startFen.empty() ? StandardBoard() : FromFen(game.startFen);
            KELMGame g = PlayingGame(start, blackUser);
            RulesDiff diff(g);
            int user = blackUser == 0 ? 1 : 0;
            for (const std::string& text : game.moves) {
                diff.Board(g.m_nCurMap);
                if (!Advance(g, user, IccsMove(text, g.m_nCurMap)))
                    break;
                user = 1 - user;
            }
            diff.Board(g.m_nCurMap);
            tally.Add(diff, std::string("game ") + id);
        }
    }
    tally.Report("real games");
}

// Random games from the opening: each move drawn from those the library allows.
TEST(RulesDiff, PositionsOfRandomGames) {
    Boards random(4);
    Tally tally;
    for (int n = 0; n < 20 / kScale + 1; ++n) {
        KELMGame g = PlayingGame(StandardBoard(), static_cast<unsigned char>(n % 2));
        RulesDiff diff(g);
        int user = n % 2 == 0 ? 1 : 0;
        for (int ply = 0; ply < 200; ++ply) {
            diff.Board(g.m_nCurMap);
            std::vector<KELMStepPackage> legal;
            for (int from = 0; from < BOARD_POINTS; ++from)
                for (int to = 0; to < BOARD_POINTS; ++to) {
                    const KELMStepPackage m{g.m_nCurMap[from / 9][from % 9], RulesDiff::Position(from),
                                            RulesDiff::Position(to)};
                    if (m.item != 0 && g.CheckNormalStep(user, m, g.m_nCurMap) == MOVE_LEGAL)
                        legal.push_back(m);
                }
            if (legal.empty())
                break;
            if (!Advance(g, user,
                         legal[static_cast<std::size_t>(random.Below(static_cast<int>(legal.size())))]))
                break;
            user = 1 - user;
        }
        tally.Add(diff, "game " + std::to_string(n));
    }
    tally.Report("random games");
}

}  // namespace
