#pragma once

// Move text in the three notations people write, read by matching it against the moves the
// module accepts in the position: this file knows how moves are written, never which are legal.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "KELMLogic.h"

namespace kelm {

enum class Notation { Iccs, Wxf, Chinese };

// "iccs", "wxf" or "chinese"; false for anything else.
bool ParseNotationName(std::string_view name, Notation& out);
const char* NotationName(Notation notation);
// The notation a move text is written in, judged by its characters; false when none fits.
bool DetectNotation(std::string_view text, Notation& out);

// The moves of user on the game's current board for which CheckNormalStep gives verdict,
// every piece of the user's colour tried against all 90 points.
std::vector<KELM::KELMStepPackage> MovesWithVerdict(const KELM::KELMGame& game, int user, int verdict);

struct ReadMove {
    enum Status { Ok, Malformed, NoMatch, Several } status = Malformed;
    KELM::KELMStepPackage move{};
    // For WXF and Chinese text that no accepted move matches: the module's verdict on the one
    // move the text describes, when it describes exactly one that the module refuses (0 none).
    int refusal = KELM::MOVE_LEGAL;
    std::string detail;  // what went wrong, for the message
};

// Reads one move text of the user on move in game. ICCS is taken as it stands (the piece is the
// one on the start point, 0 when it is empty) so that the module judges it; WXF and Chinese text
// must match exactly one move the module accepts.
ReadMove ReadMoveText(std::string_view text, const KELM::KELMGame& game, int user);

// The move, played from board, in a notation. Chinese is the module's own text (UTF-8, without
// its side prefix), with 前/中/后 in place of the file where like pieces share one.
std::string WriteMove(const KELM::KELMStepPackage& move, const char board[10][9], Notation notation);

// The six bytes of the move step that sends move.
std::array<unsigned char, KELM::StepSize(KELM::STEP_MOVE)> MoveStepBytes(const KELM::KELMStepPackage& move);
// The module's own notation of a move (KELMStep::ToString), side prefix included, in UTF-8.
std::string ModuleNotation(const KELM::KELMStepPackage& move);

// Whether the user plays black in game.
bool IsBlackUser(const KELM::KELMGame& game, int user);
// "MOVE_ILLEGAL" and the other names of the module's move verdicts.
const char* VerdictName(int verdict);

}  // namespace kelm
