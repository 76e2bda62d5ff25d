#pragma once

// Move text in the notations people write, read by matching it against the moves the module
// accepts in the position: this file knows how moves are written, never which are legal.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "KELMLogic.h"
#include "Record.h"

namespace kelm {

// Read and written: ICCS, WXF, Chinese. Read only: Xiangqi SAN as pychess and WinBoard write it
// ("Cbe2", "Hc7", "Rxb9", "exe5"), and DhtmlXQ's four digits ("7747": column and row of each point).
enum class Notation { Iccs, Wxf, Chinese, San, Dhtmlxq };

// "iccs", "wxf" or "chinese"; false for anything else.
bool ParseNotationName(std::string_view name, Notation& out);
const char* NotationName(Notation notation);
// The notation a move text is written in, judged by its characters (full-width forms read as
// ASCII); false when none fits.
bool DetectNotation(std::string_view text, Notation& out);

// What a game's moves leave open until the game itself tells: whether SAN counts ranks from 0
// (WinBoard) or 1 (pychess), and whether DhtmlXQ counts rows from black's side (as its viewer
// does) or from red's. -1 while unknown; reading a move may settle it.
struct MoveForms {
    int sanFirstRank = -1;
    int dhtmlxqFromTop = -1;
};
// The forms a game's own text settles: a SAN rank of 0 or of 10.
MoveForms FormsOf(const MoveList& moves);

// The moves of user on the game's current board for which CheckNormalStep gives verdict: for
// MOVE_LEGAL the module's own list (KELMGame::GetLegalSteps), for a refusal every piece of the
// user's colour tried against all 90 points.
std::vector<KELM::KELMStepPackage> MovesWithVerdict(const KELM::KELMGame& game, int user, int verdict);
// The moves the module accepts for user on the game's current board; with safeOnly only those the
// usual rules allow, which leave the mover's general safe (KELMGame::GetLegalSteps).
std::vector<KELM::KELMStepPackage> LegalMoves(const KELM::KELMGame& game, int user, bool safeOnly);

struct ReadMove {
    enum Status { Ok, Malformed, NoMatch, Several } status = Malformed;
    KELM::KELMStepPackage move{};
    // For WXF and Chinese text that no accepted move matches: the module's verdict on the one
    // move the text describes, when it describes exactly one that the module refuses (0 none).
    int refusal = KELM::MOVE_LEGAL;
    std::string detail;  // what went wrong, for the message; for Ok, how an ambiguity was settled
    std::vector<KELM::KELMStepPackage> candidates;  // for Several: the moves the text matches
};

// Reads one move text of the user on move in game. ICCS and DhtmlXQ are taken as they stand (the
// piece is the one on the start point, 0 when it is empty) so that the module judges them; WXF,
// Chinese and SAN text must match exactly one move the module accepts.
ReadMove ReadMoveText(std::string_view text, const KELM::KELMGame& game, int user, MoveForms& forms);

// Reads the move at `at` as ReadMoveText does; where the text matches several moves, the one after
// which the record's next moves (up to end, a dozen at most) read on, when only one does, is the move.
ReadMove ReadRecordMove(MoveList::Iterator at, MoveList::Iterator end, const KELM::KELMGame& game, int user,
                        MoveForms& forms);

// The move, played from board, in ICCS, WXF or Chinese, as published records write it. Chinese is
// the module's own text (UTF-8, without its side prefix), with 前/中/后 in place of the file where
// like pieces share one; not for advisors and elephants, whose direction already tells which.
std::string WriteMove(const KELM::KELMStepPackage& move, const char board[10][9], Notation notation);
// A record's own text of a move when it is written in notation: Chinese as it stands, ICCS and WXF
// with full-width forms as ASCII; empty when it is written in another.
std::string SourceText(std::string_view text, Notation notation);

// The six bytes of the move step that sends move.
std::array<unsigned char, KELM::StepSize(KELM::STEP_MOVE)> MoveStepBytes(const KELM::KELMStepPackage& move);
// The module's own notation of a move (KELMStep::ToString), side prefix included, in UTF-8.
std::string ModuleNotation(const KELM::KELMStepPackage& move);

// Whether the user plays black in game.
bool IsBlackUser(const KELM::KELMGame& game, int user);
// "MOVE_ILLEGAL" and the other names of the module's move verdicts.
const char* VerdictName(int verdict);

}  // namespace kelm
