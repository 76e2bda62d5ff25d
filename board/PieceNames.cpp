#include "PieceNames.h"

#include "Pieces.h"

namespace KELM::detail {

const char* const kPieceNames[15] = {
    "",
    "\xB1\xF8",  // 兵
    "\xC5\xDA",  // 炮
    "\x82\xD8",  // 傌
    "\x82\x65",  // 俥
    "\xCF\xE0",  // 相
    "\xCA\xCB",  // 仕
    "\x8E\x9B",  // 帥
    "\xD7\xE4",  // 卒
    "\xB3\x68",  // 砲
    "\xF1\x52",  // 馬
    "\xDC\x87",  // 車
    "\xCF\xF3",  // 象
    "\xCA\xBF",  // 士
    "\x8C\xA2",  // 將
};

const char* PieceName(char code) {
    const unsigned kind = KindOf(code);
    if (kind < ITEM_PAWN || kind > ITEM_GENERAL)
        return nullptr;
    return kPieceNames[IsBlack(code) ? kind + 7 : kind];
}

}  // namespace KELM::detail
