#pragma once

#include <cstdint>

#include "Pieces.h"

namespace KELM {

// Byte 0 of every step.
enum KELMStepKind : unsigned char {
    STEP_SETTING = 0,  // 10 bytes: mode, total time, time per step
    STEP_START = 1,    // 126 + 5n bytes: a KELMStartPackage with n moves
    STEP_MOVE = 2,     // 6 bytes: a KELMStepPackage
    STEP_REQUEST = 3,  // 3 bytes: request kind, user byte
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

constexpr unsigned START_PACKAGE_SIZE = 125;
constexpr unsigned MOVE_RECORD_SIZE = 5;

}  // namespace KELM
