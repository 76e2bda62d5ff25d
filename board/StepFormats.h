#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "Pieces.h"

namespace KELM {

// Byte 0 of every step; the payload of its kind follows it. Any other kind byte is a step of one
// byte, the kind alone. StepSize below gives each kind's length.
enum KELMStepKind : unsigned char {
    STEP_SETTING = 0,  // a KELMSettingPackage
    STEP_START = 1,    // a KELMStartPackage and its moves
    STEP_MOVE = 2,     // a KELMStepPackage
    STEP_REQUEST = 3,  // a KELMRequestPackage
};

// Byte 1 of a request step; an answer repeats the kind of the pending request.
enum KELMRequestKind : unsigned char {
    REQ_REGRET = 1,  // take back two moves
    REQ_DRAW = 2,
    REQ_RESIGN = 3,
    REQ_LOSE = 4,  // the sender declares its own loss
};

// Verdict of CheckNormalStep.
enum KELMMoveResult : int {
    MOVE_ILLEGAL = -1,
    MOVE_LEGAL = 0,
    MOVE_PERPETUAL_CHECK = 1,
    MOVE_GENERALS_FACING = 2,
};

// What one side's pieces do to the enemy general (GetJiangStatus).
enum KELMJiangStatus : unsigned char {
    JIANG_NONE = 0,
    JIANG_CHECK = 1,
    JIANG_GENERALS_FACING = 2,
};

// Settings proposal, 9 bytes: mode, then the two times as int32 seconds, little-endian at
// unaligned offsets (read them with ReadLe32). The same terms apply to both users.
struct KELMSettingPackage {
    unsigned char nMode;          // 0  start-position mode, or 255 to decline the settings
    unsigned char nTotalTime[4];  // 1  thinking time for the whole game
    unsigned char nStepTime[4];   // 5  time allowed for one step
};
static_assert(sizeof(KELMSettingPackage) == 9 && offsetof(KELMSettingPackage, nStepTime) == 5);

// Request or answer, 2 bytes. It is an answer when a request is pending.
struct KELMRequestPackage {
    unsigned char nRequest;  // 0  a KELMRequestKind; an answer repeats the pending one
    signed char nUser;       // 1  request: the requesting user; answer: -1 refuses, else accepts
};
static_assert(sizeof(KELMRequestPackage) == 2);

// Move record, 5 bytes: piece code, from row, from col, to row, to col. The unit of a game's
// history and of the move list of a start package.
struct KELMStepPackage {
    char item;
    ItemPosition from;
    ItemPosition to;
};
static_assert(sizeof(KELMStepPackage) == 5);

constexpr bool operator==(const KELMStepPackage& a, const KELMStepPackage& b) {
    return a.item == b.item && a.from == b.from && a.to == b.to;
}

// Start and status record, 125 bytes followed by nStepCount moves of 5 bytes. The 32-bit
// fields are little-endian at unaligned offsets: read them with ReadLe32 from ByteOrder.h,
// never through an int pointer.
struct KELMStartPackage {
    signed char nTurn;                 //   0  user whose step is expected, -1 none
    unsigned char bStarted;            //   1  1 once play has begun
    unsigned char nMode;               //   2  start-position mode
    unsigned char bNormal;             //   3  1 standard opening, 0 layout file
    unsigned char nRequest;            //   4  pending request kind, 0 none
    signed char nRequester;            //   5  user who made it, -1 none
    unsigned char nBlackUser;          //   6  user playing black
    unsigned char nRequestLeft[2][2];  //   7  [user][kind - 1], take-backs then draw offers
    unsigned char nTotalTime[2][4];    //  11  int32 per user, seconds
    unsigned char nStepTime[2][4];     //  19  int32 per user, seconds
    char nMap[10][9];                  //  27  the board at the start of the game
    unsigned char nMaxSteps[4];        // 117  int32 move limit
    unsigned char nStepCount[4];       // 121  int32 n, the moves that follow from byte 125
};
static_assert(sizeof(KELMStartPackage) == 125);
static_assert(offsetof(KELMStartPackage, nRequestLeft) == 7 && offsetof(KELMStartPackage, nTotalTime) == 11 &&
              offsetof(KELMStartPackage, nStepTime) == 19 && offsetof(KELMStartPackage, nMap) == 27 &&
              offsetof(KELMStartPackage, nMaxSteps) == 117 && offsetof(KELMStartPackage, nStepCount) == 121);

constexpr unsigned START_PACKAGE_SIZE = 125;
constexpr unsigned MOVE_RECORD_SIZE = 5;

// The most moves a start step can carry: its length must fit an int, as every length is one.
constexpr std::int32_t MAX_START_MOVES = (INT_MAX - 1 - START_PACKAGE_SIZE) / MOVE_RECORD_SIZE;
static_assert(MAX_START_MOVES == 429496704);

// Bytes of a start or status package that carries moves moves: the record, then the moves.
constexpr std::size_t StartPackageSize(std::size_t moves) {
    return START_PACKAGE_SIZE + MOVE_RECORD_SIZE * moves;
}

// Bytes of a step of a kind, the kind byte included; moves counts for a start step only, which
// carries 0..MAX_START_MOVES of them. The one length rule of every step writer and reader.
constexpr std::size_t StepSize(unsigned char kind, std::size_t moves = 0) {
    switch (kind) {
    case STEP_SETTING: return 1 + sizeof(KELMSettingPackage);
    case STEP_START: return 1 + StartPackageSize(moves);
    case STEP_MOVE: return 1 + sizeof(KELMStepPackage);
    case STEP_REQUEST: return 1 + sizeof(KELMRequestPackage);
    default: return 1;
    }
}
static_assert(StepSize(STEP_SETTING) == 10 && StepSize(STEP_START, 1) == 131 && StepSize(STEP_MOVE) == 6 &&
              StepSize(STEP_REQUEST) == 3 && StepSize(4) == 1);
static_assert(StepSize(STEP_START, MAX_START_MOVES) <= INT_MAX &&
              StepSize(STEP_START, MAX_START_MOVES + 1) > INT_MAX);

// Where a start step keeps its move count: behind the kind byte, in the package's count field.
constexpr std::size_t START_STEP_COUNT_OFFSET = 1 + offsetof(KELMStartPackage, nStepCount);

}  // namespace KELM
