#pragma once

// Two games compared field by field, with the fields a copy holds as its own left out; and the
// check that a board is its start board with the history replayed.
#include <string>
#include <vector>

#include "KELMLogic.h"

namespace harness {

// Every field of KELMGame, in its order.
enum class Field : unsigned char {
    Turn,
    Started,
    Mode,
    Normal,
    Request,
    Requester,
    BlackUser,
    RequestLeft,
    TotalTime,
    StepTime,
    CurMap,
    Ruler,  // both values, the user count and the user records
    Winner,
    MaxSteps,
    StartMap,
    JiangStatus,
    Steps,
};
inline constexpr int kFields = 17;

// The fields a copy of a game holds as its own, which a comparison leaves out.
enum Own : unsigned {
    kTimes = 1,   // the remaining times: only the server charges the clock
    kWinner = 2,  // the winner is in no package
    kRuler = 4,   // the ruler of a game restored from a package is its own
};
// Every field.
inline constexpr unsigned kExact = 0;
// A client that has followed every relayed step since the game began.
inline constexpr unsigned kFollower = kTimes;
// A late joiner just restored from a status package (which carries the server's times).
inline constexpr unsigned kJoiner = kWinner | kRuler;
// A late joiner that has followed the relayed steps since it joined.
inline constexpr unsigned kSpectator = kTimes | kRuler;

// The member's name: "m_nTurn".
const char* FieldName(Field field);
bool Differs(const KELM::KELMGame& a, const KELM::KELMGame& b, Field field);
// The fields in which b differs from a, but those own names, in field order.
std::vector<Field> Differences(const KELM::KELMGame& a, const KELM::KELMGame& b, unsigned own = kExact);
// The name of the first such field, or null when there is none.
const char* Difference(const KELM::KELMGame& a, const KELM::KELMGame& b, unsigned own = kExact);
inline bool SameGame(const KELM::KELMGame& a, const KELM::KELMGame& b, unsigned own = kExact) {
    return Difference(a, b, own) == nullptr;
}
// The field's value as text, for a message: numbers, boards as rows of hex bytes (row 9 first),
// moves as "04 (0,0)-(1,0)".
std::string Describe(const KELM::KELMGame& game, Field field);

// Whether the current board is the start board with every move of the history written onto it
// (false too for a move with an off-board point).
bool BoardIsReplayedHistory(const KELM::KELMGame& game);

}  // namespace harness
