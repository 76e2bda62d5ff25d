#pragma once

// Shared builders for the tests: boards, moves, step bytes, start and status packages, the real
// games of tests/data and a whole-record comparison. Header-only; FEN and ICCS text is read by the
// tools' Fen.h, so the tests and the tools agree on it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Fen.h"
#include "KELMLogic.h"
#include "RealGames.h"
#include "harness/Compare.h"
#include "harness/Steps.h"

namespace KELM {

// Readable failure messages for the records the tests compare.
inline void PrintTo(const KELMStepPackage& m, std::ostream* os) {
    *os << "{0x" << std::hex << static_cast<unsigned>(static_cast<unsigned char>(m.item)) << std::dec << " ("
        << int{m.from.row} << "," << int{m.from.col} << ")->(" << int{m.to.row} << "," << int{m.to.col}
        << ")}";
}

}  // namespace KELM

namespace fixtures {

using namespace KELM;
using namespace kelm;  // the tools' FEN and ICCS text

constexpr char kRedPawn = 0x01;
constexpr char kRedCannon = 0x02;
constexpr char kRedHorse = 0x03;
constexpr char kRedChariot = 0x04;
constexpr char kRedElephant = 0x05;
constexpr char kRedAdvisor = 0x06;
constexpr char kRedGeneral = 0x07;
constexpr char kBlackPawn = static_cast<char>(0x81);
constexpr char kBlackCannon = static_cast<char>(0x82);
constexpr char kBlackHorse = static_cast<char>(0x83);
constexpr char kBlackChariot = static_cast<char>(0x84);
constexpr char kBlackElephant = static_cast<char>(0x85);
constexpr char kBlackAdvisor = static_cast<char>(0x86);
constexpr char kBlackGeneral = static_cast<char>(0x87);

// A board by value, so that tests can build, copy and compare positions.
struct Board {
    char cells[10][9] = {};

    bool operator==(const Board&) const = default;
    char& at(int row, int col) { return cells[row][col]; }
    char at(int row, int col) const { return cells[row][col]; }
};

inline void PrintTo(const Board& b, std::ostream* os) {
    static const char hex[] = "0123456789abcdef";
    for (int row = 9; row >= 0; --row) {
        *os << "\n  row " << row << ":";
        for (int col = 0; col < 9; ++col) {
            const auto v = static_cast<unsigned char>(b.cells[row][col]);
            *os << ' ' << hex[v >> 4] << hex[v & 15];
        }
    }
}

inline Board BoardOf(const char map[10][9]) {
    Board b;
    std::memcpy(b.cells, map, sizeof b.cells);
    return b;
}

inline void CopyBoard(char dst[10][9], const Board& b) {
    std::memcpy(dst, b.cells, sizeof b.cells);
}

struct Placed {
    int row;
    int col;
    char code;
};

inline Board BoardWith(std::initializer_list<Placed> pieces) {
    Board b;
    for (const Placed& p : pieces)
        b.at(p.row, p.col) = p.code;
    return b;
}

// `pieces` with the red general on (0, redCol) and the black one on (9, blackCol).
inline Board WithGenerals(int redCol, int blackCol, std::initializer_list<Placed> pieces) {
    Board b = BoardWith(pieces);
    b.at(0, redCol) = kRedGeneral;
    b.at(9, blackCol) = kBlackGeneral;
    return b;
}

// The standard opening, written out by hand.
inline Board StandardBoard() {
    Board b;
    const char back[9] = {kRedChariot, kRedHorse,    kRedElephant, kRedAdvisor, kRedGeneral,
                          kRedAdvisor, kRedElephant, kRedHorse,    kRedChariot};
    for (int col = 0; col < 9; ++col) {
        b.at(0, col) = back[col];
        b.at(9, col) = static_cast<char>(back[col] | 0x80);
    }
    b.at(2, 1) = b.at(2, 7) = kRedCannon;
    b.at(7, 1) = b.at(7, 7) = kBlackCannon;
    for (int col = 0; col < 9; col += 2) {
        b.at(3, col) = kRedPawn;
        b.at(6, col) = kBlackPawn;
    }
    return b;
}

// The piece placement of a FEN record; the side to move is checked for form only.
inline Board FromFen(std::string_view fen) {
    FenPosition pos;
    if (!ParseFen(fen, pos))
        ADD_FAILURE() << "not a FEN record: " << fen;
    Board b;
    std::memcpy(b.cells, pos.board, sizeof b.cells);
    return b;
}

// The code goes in as an int so that named constants and raw bytes (0x83) read alike.
inline KELMStepPackage Move(int code, int fromRow, int fromCol, int toRow, int toCol) {
    return KELMStepPackage{static_cast<char>(code),
                           {static_cast<signed char>(fromRow), static_cast<signed char>(fromCol)},
                           {static_cast<signed char>(toRow), static_cast<signed char>(toCol)}};
}

// An ICCS move ("h2e2") with the piece read from the board; a move from an empty point fails the
// test and comes back with code 0.
inline KELMStepPackage IccsMove(std::string_view text, const char board[10][9]) {
    KELMStepPackage m{};
    if (!ParseIccs(text, board, m))
        ADD_FAILURE() << "not a move of a piece on this board: " << text;
    return m;
}

// The move written as the replay writes it: start emptied, target gets the move's code.
inline void ApplyRaw(Board& b, const KELMStepPackage& m) {
    b.at(m.from.row, m.from.col) = 0;
    b.at(m.to.row, m.to.col) = m.item;
}

// ---- step bytes -------------------------------------------------------------------------------

using harness::Bytes;

// The bytes of a step as the table harness builds them (harness/Steps.h).
inline Bytes SettingBytes(unsigned char mode, std::uint32_t total, std::uint32_t perStep) {
    return harness::SettingStep(mode, total, perStep);
}

inline Bytes MoveBytes(const KELMStepPackage& m) {
    return harness::MoveStep(m);
}

inline Bytes MoveBytes(int code, int fromRow, int fromCol, int toRow, int toCol) {
    return MoveBytes(Move(code, fromRow, fromCol, toRow, toCol));
}

inline Bytes RequestBytes(unsigned char kind, unsigned char userByte) {
    return harness::RequestStep(kind, userByte);
}

// Every field of a start or status package, written out as the 125 + 5n bytes of the wire.
struct StartFields {
    signed char turn = 0;
    unsigned char started = 1;
    unsigned char mode = 0;
    unsigned char normal = 1;
    unsigned char request = 0;
    signed char requester = -1;
    unsigned char blackUser = 1;
    unsigned char requestLeft[2][2] = {{3, 3}, {3, 3}};
    std::int32_t totalTime[2] = {1200, 1200};
    std::int32_t stepTime[2] = {30, 30};
    Board map = StandardBoard();
    std::int32_t maxSteps = 300;
    std::vector<KELMStepPackage> moves;

    // The package alone, as a status package.
    Bytes Payload() const {
        Bytes p(StartPackageSize(moves.size()), 0);
        p[0] = static_cast<unsigned char>(turn);
        p[1] = started;
        p[2] = mode;
        p[3] = normal;
        p[4] = request;
        p[5] = static_cast<unsigned char>(requester);
        p[6] = blackUser;
        p[7] = requestLeft[0][0];
        p[8] = requestLeft[0][1];
        p[9] = requestLeft[1][0];
        p[10] = requestLeft[1][1];
        WriteLe32(&p[11], totalTime[0]);
        WriteLe32(&p[15], totalTime[1]);
        WriteLe32(&p[19], stepTime[0]);
        WriteLe32(&p[23], stepTime[1]);
        std::memcpy(&p[27], map.cells, 90);
        WriteLe32(&p[117], maxSteps);
        WriteLe32(&p[121], static_cast<std::int32_t>(moves.size()));
        for (std::size_t i = 0; i < moves.size(); ++i)
            std::memcpy(&p[START_PACKAGE_SIZE + MOVE_RECORD_SIZE * i], &moves[i], MOVE_RECORD_SIZE);
        return p;
    }

    // The same package as a start step.
    Bytes StepBytes() const {
        Bytes s = Payload();
        s.insert(s.begin(), STEP_START);
        return s;
    }
};

inline const KELMStartPackage& AsPackage(const Bytes& payload) {
    return *reinterpret_cast<const KELMStartPackage*>(payload.data());
}

// A KELMStep made from wire bytes, as a receiver makes it.
class WireStep : public KELMStep {
public:
    explicit WireStep(const Bytes& bytes) {
        const bool made = Create(bytes.data(), static_cast<unsigned>(bytes.size()));
        EXPECT_TRUE(made) << "step bytes do not form a step";
    }
};

// ---- records ----------------------------------------------------------------------------------

// A record in play on a given board, red (user 0 unless told otherwise) to move.
inline KELMGame PlayingGame(const Board& board, unsigned char blackUser = 1, signed char turn = 0) {
    KELMGame g;
    g.m_bStarted = 1;
    g.m_nBlackUser = blackUser;
    g.m_nTurn = turn;
    g.m_nTotalTime[0] = g.m_nTotalTime[1] = 1200;
    g.m_nStepTime[0] = g.m_nStepTime[1] = 30;
    g.m_nMaxSteps = 300;
    CopyBoard(g.m_nCurMap, board);
    CopyBoard(g.m_nStartMap, board);
    return g;
}

// What loading `s` makes of a record: every package field, and the board replayed from the start
// board. The winner, the ruler and the check statuses are not in the package.
inline void LoadInto(KELMGame& g, const StartFields& s) {
    g.m_nTurn = s.turn;
    g.m_bStarted = s.started;
    g.m_nMode = s.mode;
    g.m_bNormal = s.normal;
    g.m_nRequest = s.request;
    g.m_nRequester = s.requester;
    g.m_nBlackUser = s.blackUser;
    std::memcpy(g.m_nRequestLeft, s.requestLeft, sizeof g.m_nRequestLeft);
    std::memcpy(g.m_nTotalTime, s.totalTime, sizeof g.m_nTotalTime);
    std::memcpy(g.m_nStepTime, s.stepTime, sizeof g.m_nStepTime);
    CopyBoard(g.m_nStartMap, s.map);
    Board current = s.map;
    for (const KELMStepPackage& m : s.moves)
        ApplyRaw(current, m);
    CopyBoard(g.m_nCurMap, current);
    g.m_nMaxSteps = s.maxSteps;
    g.m_Steps = s.moves;
}

// Plays ICCS moves through _CheckStep/_DoStep, each by the user on turn; stops at the first
// move that is refused or ends the game.
inline bool PlayIccs(KELMGame& g, std::initializer_list<const char*> moves) {
    for (const char* text : moves) {
        const int user = g.m_nTurn;
        const KELMStepPackage m = IccsMove(text, g.m_nCurMap);
        WireStep step(MoveBytes(m));
        const int verdict = g._CheckStep(user, step);
        if (verdict != 0) {
            ADD_FAILURE() << text << " refused with " << verdict;
            return false;
        }
        const Gc_Game_StepResult r = g._DoStep(user, step);
        if (r != GSR_CONTINUE) {
            ADD_FAILURE() << text << " gave " << r;
            return false;
        }
    }
    return true;
}

inline bool SameUsers(const std::vector<Gc_Game_User>& a, const std::vector<Gc_Game_User>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

// Every field of two records, the ruler's user records included (harness/Compare.h); the failure
// message names every field that differs, with both values.
inline ::testing::AssertionResult SameGame(const KELMGame& expected, const KELMGame& actual) {
    const std::vector<harness::Field> fields = harness::Differences(expected, actual);
    if (fields.empty())
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure() << "records differ:";
    for (const harness::Field field : fields)
        failure << "\n  " << harness::FieldName(field) << ": expected " << harness::Describe(expected, field)
                << "\n    actual " << harness::Describe(actual, field);
    return failure;
}

// Read once per test program.
inline const std::map<char, RealGame>& RealGames() {
    static const std::map<char, RealGame> games =
        LoadRealGames(std::string(KELM_TEST_DATA_DIR) + "/real-games.txt");
    return games;
}

}  // namespace fixtures
