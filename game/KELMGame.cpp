#include "KELMGame.h"

#include <cstring>

#include "../rules/BoardLegality.h"
#include "../rules/CheckDetection.h"
#include "../rules/Judgement.h"
#include "Terms.h"

namespace KELM {

KELMGame::KELMGame()
    : m_nTurn(-1), m_bStarted(0), m_nMode(0), m_bNormal(1), m_nRequest(0), m_nRequester(-1),
      m_nBlackUser(1), m_nRequestLeft{{3, 3}, {3, 3}}, m_nTotalTime{0, 0}, m_nStepTime{0, 0}, m_nCurMap{},
      m_nWinner(-1), m_nMaxSteps(0x7FFFFFFF), m_nStartMap{}, m_nJiangStatus{0, 0} {}

KELMGame::KELMGame(const KELMGame& other) = default;
KELMGame& KELMGame::operator=(const KELMGame& other) = default;
KELMGame::~KELMGame() = default;

bool KELMGame::_BeginGame(const KELMRuler& ruler) {
    m_Ruler = ruler;
    m_nMode = static_cast<unsigned char>(ruler.m_nMode);
    _EndGame();
    m_nMaxSteps = 0x7FFFFFFF;
    return true;
}

void KELMGame::_EndGame() {
    m_nWinner = -1;
    m_nRequester = -1;
    m_bStarted = 0;
    m_nRequest = 0;
    std::memset(m_nJiangStatus, 0, sizeof m_nJiangStatus);
    std::memset(m_nRequestLeft, 3, sizeof m_nRequestLeft);
    std::memset(m_nTotalTime, 0, sizeof m_nTotalTime);
    std::memset(m_nStepTime, 0, sizeof m_nStepTime);
    std::memset(m_nCurMap, 0, sizeof m_nCurMap);
    std::memset(m_nStartMap, 0, sizeof m_nStartMap);
    // The storage stays for the next game, whose moves then need no allocation; only a history
    // grown beyond any move limit the server sets is released.
    m_Steps.clear();
    if (m_Steps.capacity() > detail::kHistoryReserveMoves)
        std::vector<KELMStepPackage>().swap(m_Steps);
}

bool KELMGame::_IsUserOnStep(int user) const {
    return user == m_nTurn;
}

// The judgement and check detection live in rules/; these stay out of line for the hosts.
int KELMGame::CheckNormalStep(int user, const KELMStepPackage& move, const char board[10][9]) const {
    return rules::JudgeMove(user, move, board, m_bStarted, m_nBlackUser,
                            rules::IsUser(user) ? m_nJiangStatus[user] : 0, m_Steps.data(), m_Steps.size());
}

int KELMGame::GetLegalSteps(int user, const char board[10][9], KELMStepPackage* out, int capacity,
                            bool safeOnly) const {
    if (!rules::IsUser(user) || !m_bStarted)
        return 0;
    const char* points = &board[0][0];
    int count = 0;
    for (int from = 0; from < BOARD_POINTS; ++from) {
        const char code = points[from];
        for (int to = 0; to < BOARD_POINTS; ++to) {
            if (!rules::kReach.Reaches(code, from, to))
                continue;
            const KELMStepPackage move{code, rules::PositionOf(from), rules::PositionOf(to)};
            if (CheckNormalStep(user, move, board) != MOVE_LEGAL)
                continue;
            if (safeOnly && KindOf(points[to]) != ITEM_GENERAL) {
                char after[10][9];
                std::memcpy(after, board, sizeof after);
                rules::ApplyMove(move, after);
                if (rules::JiangStatus(1 - user, after, m_bStarted, m_nBlackUser) != JIANG_NONE)
                    continue;
            }
            if (out != nullptr && count < capacity)
                out[count] = move;
            ++count;
        }
    }
    return count;
}

int KELMGame::GetCountsBetween(ItemPosition from, ItemPosition to, const char board[10][9]) const {
    return rules::CountBetween(from, to, board);
}

Gc_Game_StepResult KELMGame::DoNormalStep(int, const KELMStepPackage& move, char board[10][9]) const {
    return rules::ApplyMove(move, board);
}

unsigned char KELMGame::GetJiangStatus(int user, char board[10][9]) const {
    return rules::JiangStatus(user, board, m_bStarted, m_nBlackUser);
}

}  // namespace KELM
