/*
 * Compares two games member by member and turns the outcome into names and text for failure
 * messages. Differs judges one field; Differences and Difference walk the fields in enum order,
 * pass over those the own mask exempts, and respectively collect all hits or stop at the first.
 * Describe prints a field of one game. BoardIsReplayedHistory stands apart, as it checks a single
 * game against itself. The enum, kFields, the name table and both switches must change together
 * when a field is added.
 */
#include "Compare.h"

#include <cstring>

using namespace KELM;

namespace harness {

namespace {

// Indexed by the value of Field, so the order here must be that of the enum; a swapped pair would
// make messages blame the wrong member.
constexpr const char* kNames[kFields] = {
    "m_nTurn",      "m_bStarted",     "m_nMode",      "m_bNormal",      "m_nRequest", "m_nRequester",
    "m_nBlackUser", "m_nRequestLeft", "m_nTotalTime", "m_nStepTime",    "m_nCurMap",  "m_Ruler",
    "m_nWinner",    "m_nMaxSteps",    "m_nStartMap",  "m_nJiangStatus", "m_Steps",
};

// True when the bytes differ. T is deduced as the whole array, so sizeof covers all its elements
// and not just a pointer.
template <class T> bool Bytewise(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) != 0;
}

// The sizes are compared before the records, so memcmp never reads past the shorter vector. Empty
// vectors skip memcmp, since their data() may be null.
bool RulersDiffer(const KELMRuler& a, const KELMRuler& b) {
    return a.m_nReserved != b.m_nReserved || a.m_nMode != b.m_nMode || a.m_nUserCount != b.m_nUserCount ||
           a.m_Users.size() != b.m_Users.size() ||
           (!a.m_Users.empty() &&
            std::memcmp(a.m_Users.data(), b.m_Users.data(), a.m_Users.size() * sizeof a.m_Users[0]) != 0);
}

// Only the times, the winner and the ruler can be exempted; a new bit in Own has no effect until
// it is matched to a field here.
bool Skipped(Field field, unsigned own) {
    return (field == Field::TotalTime && (own & kTimes)) || (field == Field::Winner && (own & kWinner)) ||
           (field == Field::Ruler && (own & kRuler));
}

// Takes an unsigned char so that a board byte above 127 still gives two indices from 0 to 15: 0x1c
// becomes 1 and 12, printed as "1c".
std::string Hex(unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    return {digits[byte >> 4], digits[byte & 15]};
}

std::string BoardText(const char board[10][9]) {
    // Each row begins with a line break, so the board stands below the message that quotes it.
    std::string out;
    for (int row = 9; row >= 0; --row) {
        out += "\n    row " + std::to_string(row) + ":";
        for (int col = 0; col < 9; ++col)
            out += " " + Hex(static_cast<unsigned char>(board[row][col]));
    }
    return out;
}

std::string Pair(long long a, long long b) {
    return std::to_string(a) + " " + std::to_string(b);
}

}  // namespace

const char* FieldName(Field field) {
    return kNames[static_cast<int>(field)];
}

bool Differs(const KELMGame& a, const KELMGame& b, Field field) {
    switch (field) {
    case Field::Turn: return a.m_nTurn != b.m_nTurn;
    case Field::Started: return a.m_bStarted != b.m_bStarted;
    case Field::Mode: return a.m_nMode != b.m_nMode;
    case Field::Normal: return a.m_bNormal != b.m_bNormal;
    case Field::Request: return a.m_nRequest != b.m_nRequest;
    case Field::Requester: return a.m_nRequester != b.m_nRequester;
    case Field::BlackUser: return a.m_nBlackUser != b.m_nBlackUser;
    case Field::RequestLeft: return Bytewise(a.m_nRequestLeft, b.m_nRequestLeft);
    case Field::TotalTime: return Bytewise(a.m_nTotalTime, b.m_nTotalTime);
    case Field::StepTime: return Bytewise(a.m_nStepTime, b.m_nStepTime);
    case Field::CurMap: return Bytewise(a.m_nCurMap, b.m_nCurMap);
    case Field::Ruler: return RulersDiffer(a.m_Ruler, b.m_Ruler);
    case Field::Winner: return a.m_nWinner != b.m_nWinner;
    case Field::MaxSteps: return a.m_nMaxSteps != b.m_nMaxSteps;
    case Field::StartMap: return Bytewise(a.m_nStartMap, b.m_nStartMap);
    case Field::JiangStatus: return Bytewise(a.m_nJiangStatus, b.m_nJiangStatus);
    case Field::Steps: return a.m_Steps != b.m_Steps;
    }
    // Reached only with a value outside the enum, which counts as no difference.
    return false;
}

std::vector<Field> Differences(const KELMGame& a, const KELMGame& b, unsigned own) {
    std::vector<Field> out;
    for (int i = 0; i < kFields; ++i) {
        const Field field = static_cast<Field>(i);
        if (!Skipped(field, own) && Differs(a, b, field))
            out.push_back(field);
    }
    return out;
}

// Builds no vector, so it suits checks repeated after each step, and returns a static string the
// caller need not free.
const char* Difference(const KELMGame& a, const KELMGame& b, unsigned own) {
    for (int i = 0; i < kFields; ++i) {
        const Field field = static_cast<Field>(i);
        if (!Skipped(field, own) && Differs(a, b, field))
            return FieldName(field);
    }
    return nullptr;
}

std::string Describe(const KELMGame& g, Field field) {
    switch (field) {
    case Field::Turn: return std::to_string(g.m_nTurn);
    case Field::Started: return std::to_string(g.m_bStarted);
    case Field::Mode: return std::to_string(g.m_nMode);
    case Field::Normal: return std::to_string(g.m_bNormal);
    case Field::Request: return std::to_string(g.m_nRequest);
    case Field::Requester: return std::to_string(g.m_nRequester);
    case Field::BlackUser: return std::to_string(g.m_nBlackUser);
    case Field::RequestLeft:
        return Pair(g.m_nRequestLeft[0][0], g.m_nRequestLeft[0][1]) + " / " +
               Pair(g.m_nRequestLeft[1][0], g.m_nRequestLeft[1][1]);
    case Field::TotalTime: return Pair(g.m_nTotalTime[0], g.m_nTotalTime[1]);
    case Field::StepTime: return Pair(g.m_nStepTime[0], g.m_nStepTime[1]);
    case Field::CurMap: return BoardText(g.m_nCurMap);
    case Field::Ruler:
        return "reserved " + std::to_string(g.m_Ruler.m_nReserved) + ", mode " +
               std::to_string(g.m_Ruler.m_nMode) + ", " + std::to_string(g.m_Ruler.m_nUserCount) +
               " users, " + std::to_string(g.m_Ruler.m_Users.size()) + " user records";
    case Field::Winner: return std::to_string(g.m_nWinner);
    case Field::MaxSteps: return std::to_string(g.m_nMaxSteps);
    case Field::StartMap: return BoardText(g.m_nStartMap);
    case Field::JiangStatus: return Pair(g.m_nJiangStatus[0], g.m_nJiangStatus[1]);
    case Field::Steps: {
        std::string out = std::to_string(g.m_Steps.size()) + " moves:";
        for (const KELMStepPackage& m : g.m_Steps)
            out += " " + Hex(static_cast<unsigned char>(m.item)) + " (" + std::to_string(m.from.row) + "," +
                   std::to_string(m.from.col) + ")-(" + std::to_string(m.to.row) + "," +
                   std::to_string(m.to.col) + ")";
        return out;
    }
    }
    return {};
}

// Replays onto a copy, so the game stays untouched. Each move writes the piece recorded in the
// history, not the one found at its start point, so a history naming the wrong piece shows up as a
// differing board.
bool BoardIsReplayedHistory(const KELMGame& g) {
    char board[10][9];
    std::memcpy(board, g.m_nStartMap, sizeof board);
    for (const KELMStepPackage& m : g.m_Steps) {
        // Has to come before the writes, which would otherwise land outside the local board.
        if (!IsOnBoard(m.from) || !IsOnBoard(m.to))
            return false;
        // The start point is cleared first and the target written second. For 04 (0,0)-(1,0), row
        // 0 column 0 becomes 0 and row 1 column 0 becomes 4; a captured piece is simply
        // overwritten.
        board[m.from.row][m.from.col] = 0;
        board[m.to.row][m.to.col] = m.item;
    }
    return std::memcmp(board, g.m_nCurMap, sizeof board) == 0;
}

}  // namespace harness
