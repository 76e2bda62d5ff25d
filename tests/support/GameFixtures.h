#pragma once

// Shared builders for the rules and game-record tests: boards, moves, step bytes, start
// packages and a whole-record comparison. Header-only; every test executable includes it alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "KELMLogic.h"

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

// Piece placement of a Xiangqi FEN: ranks from row 9 down to row 0, upper case red.
inline Board FromFen(const std::string& fen) {
    Board b;
    int row = 9;
    int col = 0;
    for (char ch : fen) {
        if (ch == ' ')
            break;
        if (ch == '/') {
            --row;
            col = 0;
            continue;
        }
        if (ch >= '1' && ch <= '9') {
            col += ch - '0';
            continue;
        }
        const bool black = ch >= 'a' && ch <= 'z';
        char kind = 0;
        switch (black ? ch : static_cast<char>(ch - 'A' + 'a')) {
        case 'p': kind = ITEM_PAWN; break;
        case 'c': kind = ITEM_CANNON; break;
        case 'n':
        case 'h': kind = ITEM_HORSE; break;
        case 'r': kind = ITEM_CHARIOT; break;
        case 'b':
        case 'e': kind = ITEM_ELEPHANT; break;
        case 'a': kind = ITEM_ADVISOR; break;
        case 'k': kind = ITEM_GENERAL; break;
        default: ADD_FAILURE() << "bad FEN piece " << ch; return b;
        }
        if (row < 0 || col > 8) {
            ADD_FAILURE() << "FEN overflows the board: " << fen;
            return b;
        }
        b.at(row, col++) = static_cast<char>(black ? kind | 0x80 : kind);
    }
    return b;
}

inline KELMStepPackage Move(char code, int fromRow, int fromCol, int toRow, int toCol) {
    return KELMStepPackage{code,
                           {static_cast<signed char>(fromRow), static_cast<signed char>(fromCol)},
                           {static_cast<signed char>(toRow), static_cast<signed char>(toCol)}};
}

// "h2e2": file a..i is column 0..8, the digit is the row; the piece is read from the board.
inline KELMStepPackage IccsMove(const std::string& text, const char board[10][9]) {
    const int fromCol = text.at(0) - 'a';
    const int fromRow = text.at(1) - '0';
    const int toCol = text.at(2) - 'a';
    const int toRow = text.at(3) - '0';
    return Move(board[fromRow][fromCol], fromRow, fromCol, toRow, toCol);
}

// The move written as the replay writes it: start emptied, target gets the move's code.
inline void ApplyRaw(Board& b, const KELMStepPackage& m) {
    b.at(m.from.row, m.from.col) = 0;
    b.at(m.to.row, m.to.col) = m.item;
}

// ---- step bytes -------------------------------------------------------------------------------

using Bytes = std::vector<unsigned char>;

inline Bytes SettingBytes(unsigned char mode, std::uint32_t total, std::uint32_t perStep) {
    Bytes b(10, 0);
    b[0] = STEP_SETTING;
    b[1] = mode;
    WriteLe32(&b[2], static_cast<std::int32_t>(total));
    WriteLe32(&b[6], static_cast<std::int32_t>(perStep));
    return b;
}

inline Bytes MoveBytes(const KELMStepPackage& m) {
    Bytes b(6, 0);
    b[0] = STEP_MOVE;
    std::memcpy(&b[1], &m, sizeof m);
    return b;
}

inline Bytes RequestBytes(unsigned char kind, unsigned char userByte) {
    return Bytes{STEP_REQUEST, kind, userByte};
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

    Bytes Payload() const {
        Bytes p(START_PACKAGE_SIZE + MOVE_RECORD_SIZE * moves.size(), 0);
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

// All seventeen fields, the ruler's user list included.
inline void ExpectSameRecord(const KELMGame& expected, const KELMGame& actual) {
    EXPECT_EQ(expected.m_nTurn, actual.m_nTurn) << "m_nTurn";
    EXPECT_EQ(expected.m_bStarted, actual.m_bStarted) << "m_bStarted";
    EXPECT_EQ(expected.m_nMode, actual.m_nMode) << "m_nMode";
    EXPECT_EQ(expected.m_bNormal, actual.m_bNormal) << "m_bNormal";
    EXPECT_EQ(expected.m_nRequest, actual.m_nRequest) << "m_nRequest";
    EXPECT_EQ(expected.m_nRequester, actual.m_nRequester) << "m_nRequester";
    EXPECT_EQ(expected.m_nBlackUser, actual.m_nBlackUser) << "m_nBlackUser";
    for (int u = 0; u < 2; ++u) {
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(expected.m_nRequestLeft[u][k], actual.m_nRequestLeft[u][k])
                << "m_nRequestLeft[" << u << "][" << k << "]";
        EXPECT_EQ(expected.m_nTotalTime[u], actual.m_nTotalTime[u]) << "m_nTotalTime[" << u << "]";
        EXPECT_EQ(expected.m_nStepTime[u], actual.m_nStepTime[u]) << "m_nStepTime[" << u << "]";
        EXPECT_EQ(expected.m_nJiangStatus[u], actual.m_nJiangStatus[u]) << "m_nJiangStatus[" << u << "]";
    }
    EXPECT_EQ(BoardOf(expected.m_nCurMap), BoardOf(actual.m_nCurMap)) << "m_nCurMap";
    EXPECT_EQ(expected.m_Ruler.m_nUserCount, actual.m_Ruler.m_nUserCount) << "m_Ruler.m_nUserCount";
    EXPECT_TRUE(SameUsers(expected.m_Ruler.m_Users, actual.m_Ruler.m_Users)) << "m_Ruler.m_Users";
    EXPECT_EQ(expected.m_Ruler.m_nReserved, actual.m_Ruler.m_nReserved) << "m_Ruler.m_nReserved";
    EXPECT_EQ(expected.m_Ruler.m_nMode, actual.m_Ruler.m_nMode) << "m_Ruler.m_nMode";
    EXPECT_EQ(expected.m_nWinner, actual.m_nWinner) << "m_nWinner";
    EXPECT_EQ(expected.m_nMaxSteps, actual.m_nMaxSteps) << "m_nMaxSteps";
    EXPECT_EQ(BoardOf(expected.m_nStartMap), BoardOf(actual.m_nStartMap)) << "m_nStartMap";
    EXPECT_EQ(expected.m_Steps, actual.m_Steps) << "m_Steps";
}

}  // namespace fixtures
