#pragma once

// The step-by-step judgement the module had before its fast route: every move judged through the
// full chain, check detection by asking each own piece in turn. The differential test and the
// rules fuzzer hold the library's answers against it.

#include <initializer_list>
#include <vector>

#include "KELMLogic.h"

namespace reference {

using KELM::ItemPosition;
using KELM::KELMStepPackage;

// Reads the game's started flag, black user, check statuses and history where they stand, so
// that it follows every change to the game, which must outlive it.
class ReferenceRules {
public:
    explicit ReferenceRules(const KELM::KELMGame& game)
        : m_bStarted(game.m_bStarted), m_nBlackUser(game.m_nBlackUser), m_nJiangStatus(game.m_nJiangStatus),
          m_Steps(game.m_Steps) {}

    static bool IsNormalAvailable(const KELMStepPackage& move);
    // The leg of a horse's move or the eye of an elephant's; the move is geometrically one.
    static ItemPosition BlockOf(const KELMStepPackage& move);
    int CheckNormalStep(int user, const KELMStepPackage& move, const char board[10][9]) const;
    int GetCountsBetween(ItemPosition from, ItemPosition to, const char board[10][9]) const;
    Gc_Game_StepResult DoNormalStep(int user, const KELMStepPackage& move, char board[10][9]) const;
    unsigned char GetJiangStatus(int user, char board[10][9]) const;

private:
    int CanCapture(int user, const KELMStepPackage& move, const char board[10][9]) const;
    bool IsPerpetualCheck(int user, const KELMStepPackage& move) const;

    const unsigned char& m_bStarted;
    const unsigned char& m_nBlackUser;
    const unsigned char (&m_nJiangStatus)[2];
    const std::vector<KELMStepPackage>& m_Steps;
};

}  // namespace reference
