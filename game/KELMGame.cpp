#include "KELMGame.h"

#include <cstring>

#include "../board/Seats.h"
#include "../rules/Rules.h"
#include "HistoryReserve.h"
#include "StepBytes.h"
#include "Terms.h"

namespace KELM {

KELMGame::KELMGame()
    : m_nTurn(-1), m_bStarted(0), m_nMode(0), m_bNormal(1), m_nRequest(0), m_nRequester(-1),
      m_nBlackUser(1), m_nRequestLeft{{REQUEST_ALLOWANCE, REQUEST_ALLOWANCE},
                                      {REQUEST_ALLOWANCE, REQUEST_ALLOWANCE}},
      m_nTotalTime{0, 0}, m_nStepTime{0, 0}, m_nCurMap{}, m_nWinner(-1),
      m_nMaxSteps(NO_MOVE_LIMIT), m_nStartMap{}, m_nJiangStatus{0, 0} {}

KELMGame::KELMGame(const KELMGame& other) = default;
KELMGame& KELMGame::operator=(const KELMGame& other) = default;
KELMGame::~KELMGame() = default;

bool KELMGame::_BeginGame(const KELMRuler& ruler) {
    m_Ruler = ruler;
    m_nMode = static_cast<unsigned char>(ruler.m_nMode);
    _EndGame();
    m_nMaxSteps = NO_MOVE_LIMIT;
    return true;
}

void KELMGame::_EndGame() {
    m_nWinner = -1;
    m_nRequester = -1;
    m_bStarted = 0;
    m_nRequest = 0;
    std::memset(m_nJiangStatus, 0, sizeof m_nJiangStatus);
    std::memset(m_nRequestLeft, REQUEST_ALLOWANCE, sizeof m_nRequestLeft);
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
    return detail::IsOnTurn(*this, user);
}

// The judgement and check detection live in rules/, on the route this process runs; these stay out
// of line for the hosts.
namespace {

// What the rules read of the game besides the board.
rules::Facts FactsOf(const KELMGame& game, int user) {
    const std::vector<KELMStepPackage>& steps = game.m_Steps;
    return rules::Facts{
        steps.size() >= 8 ? steps.data() + steps.size() - 8 : nullptr, game.m_bStarted, game.m_nBlackUser,
        detail::IsUser(user) ? game.m_nJiangStatus[user] : static_cast<unsigned char>(JIANG_NONE)};
}

}  // namespace

int KELMGame::CheckNormalStep(int user, const KELMStepPackage& move, const char board[10][9]) const {
    return rules::Chosen().judge(user, move, &board[0][0], FactsOf(*this, user));
}

int KELMGame::GetLegalSteps(int user, const char board[10][9], KELMStepPackage* out, int capacity,
                            bool safeOnly) const {
    return rules::Chosen().legal(user, &board[0][0], FactsOf(*this, user), safeOnly, out, capacity);
}

int KELMGame::GetCountsBetween(ItemPosition from, ItemPosition to, const char board[10][9]) const {
    if (!IsOnBoard(from) || !IsOnBoard(to))
        return 0;
    return rules::Chosen().between(&board[0][0], from, to);
}

const char* KELMGame::RulesRoute() {
    return rules::Choose().name;
}

Gc_Game_StepResult KELMGame::DoNormalStep(int, const KELMStepPackage& move, char board[10][9]) const {
    return rules::ApplyMove(move, board);
}

unsigned char KELMGame::GetJiangStatus(int user, char board[10][9]) const {
    return rules::Chosen().status(user, &board[0][0], m_bStarted, m_nBlackUser);
}

}  // namespace KELM
