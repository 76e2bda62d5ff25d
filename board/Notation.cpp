// Moves as traditional Chinese notation, in GBK: side, piece, file, direction, file or distance.
#include <cstdlib>
#include <cstring>

#include "KELMStep.h"
#include "PieceNames.h"

namespace KELM {

namespace {

// Entry 0 only fills its place, so that a file or distance of 1..9 indexes its own numeral.
const char* const kRedNumerals[10] = {"",         "\xD2\xBB", "\xB6\xFE", "\xC8\xFD", "\xCB\xC4",
                                      "\xCE\xE5", "\xC1\xF9", "\xC6\xDF", "\xB0\xCB", "\xBE\xC5"};
// 一 二 三 四 五 六 七 八 九
const char* const kBlackNumerals[10] = {"",         "\xA3\xB1", "\xA3\xB2", "\xA3\xB3", "\xA3\xB4",
                                        "\xA3\xB5", "\xA3\xB6", "\xA3\xB7", "\xA3\xB8", "\xA3\xB9"};
// １ ２ ３ ４ ５ ６ ７ ８ ９
constexpr const char* kRedPrefix = "\xBA\xEC\xA3\xBA";    // 红：
constexpr const char* kBlackPrefix = "\xBA\xDA\xA3\xBA";  // 黑：
constexpr const char* kForward = "\xBD\xF8";              // 进
constexpr const char* kBackward = "\xCD\xCB";             // 退
constexpr const char* kSideways = "\xC6\xBD";             // 平

}  // namespace

std::string KELMStep::ToString() const {
    // The length test comes first: an empty step has no buffer to read a kind from.
    if (GetStepLength(nullptr, 0) < 0 || m_pBuffer[0] != STEP_MOVE)
        return {};
    KELMStepPackage move;
    std::memcpy(&move, m_pPackage, sizeof move);
    if (!IsNormalAvailable(move))
        return {};

    const char code = move.item;
    const bool black = IsBlack(code);
    const unsigned kind = KindOf(code);
    const char* const* numerals = black ? kBlackNumerals : kRedNumerals;
    // Files count from the mover's right: a red cannon going from (2,7) to (2,4) has fc 1 and tc
    // 4, read as files 2 and 5.
    const int fr = OwnRow(code, move.from.row), fc = OwnCol(code, move.from.col);
    const int tr = OwnRow(code, move.to.row), tc = OwnCol(code, move.to.col);

    std::string text;
    // Four prefix bytes and four two-byte characters make exactly 12.
    text.reserve(12);
    text += black ? kBlackPrefix : kRedPrefix;
    text += detail::PieceName(code);
    text += numerals[fc + 1];
    // These three change file with every move, so the target file is named instead of a distance:
    // a red horse from (0,7) to (2,6) goes forward to file 3.
    const bool diagonal = kind == ITEM_HORSE || kind == ITEM_ELEPHANT || kind == ITEM_ADVISOR;
    if (!diagonal && tr == fr) {
        text += kSideways;
        text += numerals[tc + 1];
    } else {
        text += tr > fr ? kForward : kBackward;
        text += numerals[diagonal ? tc + 1 : std::abs(tr - fr)];
    }
    return text;
}

}  // namespace KELM
