#pragma once

#include <cstddef>

#include "Pieces.h"

namespace KELM {

// The layout file a server draws its start layouts from, read from the process's current
// directory: a KELMLayoutHeader, then its records one after another without gaps.
constexpr char LAYOUT_FILE_NAME[] = "map.kelm";

// Layout file header, 8 bytes.
struct KELMLayoutHeader {
    char szMagic[4];          // 0  the four ASCII bytes LAYOUT_MAGIC, no NUL
    unsigned char nCount[4];  // 4  int32 record count, little-endian; below 1 the file is not used
};
static_assert(sizeof(KELMLayoutHeader) == 8 && offsetof(KELMLayoutHeader, nCount) == 4);

constexpr char LAYOUT_MAGIC[4] = {'K', 'E', 'L', 'M'};

// Layout record, 98 bytes: one start layout with the side that moves first and each colour's bet.
// The bets are little-endian: read and write them with ReadLe16 and WriteLe16 from ByteOrder.h.
struct KELMLayoutRecord {
    unsigned char bBlackFirst;   //  0  side to move first: 0 red, 1 black
    unsigned char nReserved[3];  //  1  read by nothing
    unsigned char nRedBet[2];    //  4  uint16 red's bet
    unsigned char nBlackBet[2];  //  6  uint16 black's bet
    char nMap[10][9];            //  8  the board, as a game holds it
};
static_assert(sizeof(KELMLayoutRecord) == 98 && offsetof(KELMLayoutRecord, nRedBet) == 4 &&
              offsetof(KELMLayoutRecord, nBlackBet) == 6 && offsetof(KELMLayoutRecord, nMap) == 8);

constexpr std::size_t LAYOUT_HEADER_SIZE = sizeof(KELMLayoutHeader);
constexpr std::size_t LAYOUT_RECORD_SIZE = sizeof(KELMLayoutRecord);

// Where record index (from 0) begins in the file.
constexpr std::size_t LayoutRecordOffset(std::size_t index) {
    return LAYOUT_HEADER_SIZE + LAYOUT_RECORD_SIZE * index;
}

}  // namespace KELM
