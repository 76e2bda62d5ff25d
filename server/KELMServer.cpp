#include "KELMServer.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "../board/ByteOrder.h"
#include "../board/Seats.h"
#include "../board/StepLength.h"
#include "../game/StepBytes.h"
#include "../game/Terms.h"
#include "../initer/KELMIniter.h"
#include "../initer/LayoutChoice.h"
#include "StatusRecord.h"

namespace KELM {

namespace {

// Tables on many threads read it while a test may swap it.
std::atomic<KELMServer::ClockFunction> g_Clock{&std::time};

int Now() {
    return static_cast<int>(g_Clock.load(std::memory_order_acquire)(nullptr));
}

int StakeRate(std::int32_t basis) {
    for (const KELMStakeRow& row : STAKE_ROWS)
        if (basis < row.below)
            return row.rate;
    return TOP_STAKE_RATE;
}

}  // namespace

void detail::WriteStatusRecord(unsigned char* out, const KELMGame& game) {
    KELMStartPackage& pkg = *reinterpret_cast<KELMStartPackage*>(out);
    pkg.nTurn = game.m_nTurn;
    pkg.bStarted = game.m_bStarted;
    pkg.nMode = game.m_nMode;
    pkg.bNormal = game.m_bNormal;
    pkg.nRequest = game.m_nRequest;
    pkg.nRequester = game.m_nRequester;
    pkg.nBlackUser = game.m_nBlackUser;
    std::memcpy(pkg.nRequestLeft, game.m_nRequestLeft, sizeof pkg.nRequestLeft);
    for (int user = 0; user < 2; ++user) {
        WriteLe32(pkg.nTotalTime[user], game.m_nTotalTime[user]);
        WriteLe32(pkg.nStepTime[user], game.m_nStepTime[user]);
    }
    std::memcpy(pkg.nMap, game.m_nStartMap, sizeof pkg.nMap);
    WriteLe32(pkg.nMaxSteps, game.m_nMaxSteps);
    WriteLe32(pkg.nStepCount, static_cast<std::int32_t>(game.m_Steps.size()));
}

namespace {

// Whether a Step of this server has answered GSR_GAMEOVER for the game in play. It reads fields
// only, so a server rebuilt from its fields judges alike. Every ending of a game in play leaves a
// mark that no live game shows, and no step can wipe it, since none is accepted after it:
// - a general taken, a resignation and a declared loss set the winner, which nothing else in play
//   sets; the last two also leave their kind (3 or above) as the request, which no pending request
//   has, and which a status package carries;
// - the move limit leaves a history at the limit: the move that reaches it ends the game, a
//   take-back shortens the history, and an empty history was ended by no move;
// - an accepted draw is relayed as a draw answer that accepts with nothing left pending: a new
//   offer leaves its requester pending, a refusal carries the user byte 255, and the next game's
//   start package, like any accepted step, replaces the relayed step.
// Out of play (before the agreement, and after EndGame) nothing is over: a declined proposal ends
// no game in play, and after it the negotiation may go on.
inline bool GameIsOver(const KELMGame& game, const KELMStep& relayed) {
    if (game.m_bStarted != 1)
        return false;
    if (game.m_nWinner != -1 || game.m_nRequest >= REQ_RESIGN)
        return true;
    const std::size_t moves = game.m_Steps.size();
    if (moves > 0 && static_cast<long long>(moves) >= game.m_nMaxSteps)
        return true;
    // Every step passes here, most of them after a relayed move: the kind byte, which any buffer
    // holds, rules that out before the step is measured. A whole step of the request kind holds its
    // three bytes.
    const unsigned char* step = relayed.m_pBuffer;
    if (game.m_nRequester != -1 || step == nullptr || step[0] != STEP_REQUEST)
        return false;
    return relayed.GetStepLength(nullptr, 0) > 0 && step[1] == REQ_DRAW && step[2] != 0xFF;
}

}  // namespace

void KELMServer::SetClock(ClockFunction clock) {
    g_Clock.store(clock ? clock : &std::time, std::memory_order_release);
}

KELMServer::KELMServer()
    : m_nClockTime(0), m_nCurRedBet(0), m_nCurBlackBet(0), m_nStakeRate(0),
      m_nAgreedTotalTime(DEFAULT_TOTAL_TIME), m_nAgreedStepTime(DEFAULT_STEP_TIME), m_nLastMode(0) {}

KELMServer::~KELMServer() = default;

bool KELMServer::SetUserInfos(int count, const Gc_Game_User* users) {
    Gc_Game_Server::SetUserInfos(count, users);
    return true;
}

bool KELMServer::BeginGame(const Gc_Game_Ruler& ruler, int) {
    // The stake and the start of a game read both users' records.
    const auto* own = dynamic_cast<const KELMRuler*>(&ruler);
    if (own == nullptr || m_Users.size() < 2 || !m_Game._BeginGame(*own))
        return false;
    if (m_Game.m_nTurn == -1) {
        // This object's first game: draw the colours; red moves first. The generator is the one
        // the layout choice draws from, so both take the same lock.
        int r;
        {
            const std::lock_guard<std::mutex> lock(detail::LayoutMutex());
            std::srand(static_cast<unsigned>(Now()));
            r = std::rand() % 2;
        }
        m_Game.m_nTurn = static_cast<signed char>(r);
        m_Game.m_nBlackUser = detail::RedUser(r);  // the other seat
    } else {
        const bool blackWasOne = m_Game.m_nBlackUser == 1;
        m_Game.m_nBlackUser = detail::RedUser(m_Game.m_nBlackUser);
        m_Game.m_nTurn = blackWasOne ? 1 : 0;
        m_Game.m_nMode = m_nLastMode;
    }
    m_Game.m_nTotalTime[m_Game.m_nTurn] = m_nAgreedTotalTime;
    m_Game.m_nStepTime[m_Game.m_nTurn] = m_nAgreedStepTime;
    m_nClockTime = 0;
    m_nStakeRate = StakeRate(std::min(m_Users[0].nStakeBasis, m_Users[1].nStakeBasis));
    return true;
}

// Charges the user on move for the time since the last charge, unless a request is pending.
void KELMServer::ChargeClock() {
    if (!m_Game.m_bStarted)
        return;
    const int now = Now();
    // A clock that went back charges nothing rather than emptying the remaining time.
    const auto elapsed =
        now > m_nClockTime ? static_cast<std::uint32_t>(std::int64_t{now} - m_nClockTime) : 0u;
    m_nClockTime = now;
    if (m_Game.m_nRequest != 0 || !detail::IsUser(m_Game.m_nTurn))
        return;
    std::int32_t& left = m_Game.m_nTotalTime[m_Game.m_nTurn];
    left = static_cast<std::uint32_t>(left) < elapsed
               ? 0
               : static_cast<std::int32_t>(static_cast<std::uint32_t>(left) - elapsed);
}

// The start step of the game whose settings were just agreed, from a freshly chosen layout.
void KELMServer::MakeStartStep(KELMStep& step) {
    KELMIniter initer;
    for (std::size_t k = 0; k < 2; ++k) {
        const bool listed = k < m_Users.size();
        initer.SetRandSeed(listed ? m_Users[k].szName : "", listed ? m_Users[k].nSeedValue : 0);
    }
    // Choosing and reading back in one step: another table's choice cannot mix in.
    const detail::LayoutChoice layout = detail::ChooseLayout(m_Game.m_nMode);
    if (m_Game.m_nMode == MODE_LAST_SWAPPED)
        m_Game.m_nBlackUser = detail::RedUser(m_Game.m_nBlackUser);

    step.SetStepType(STEP_START, 0);
    detail::WriteStatusRecord(step.m_pPackage, m_Game);
    KELMStartPackage& pkg = *reinterpret_cast<KELMStartPackage*>(step.m_pPackage);
    const int redUser = detail::RedUser(m_Game.m_nBlackUser);
    pkg.nTurn = static_cast<signed char>(redUser ^ layout.blackFirst);
    pkg.bNormal = layout.normal;
    std::memcpy(pkg.nMap, layout.map, sizeof pkg.nMap);
    WriteLe32(pkg.nMaxSteps, layout.normal == 1 ? STANDARD_MOVE_LIMIT : LAYOUT_MOVE_LIMIT);
    WriteLe32(pkg.nStepCount, 0);

    m_nCurRedBet = layout.redBet;
    m_nCurBlackBet = layout.blackBet;
    m_nAgreedTotalTime = m_Game.m_nTotalTime[0];
    m_nAgreedStepTime = m_Game.m_nStepTime[0];
    m_nLastMode = m_Game.m_nMode;
}

Gc_Game_StepResult KELMServer::Step(int user, const unsigned char* data, unsigned int length) {
    // An ended game stays as it ended until EndGame, the clock included: what is settled is the
    // game that the game-over result reported.
    if (GameIsOver(m_Game, m_LastStep))
        return GSR_INVALID;
    if (IsUserOnStep(user))
        ChargeClock();  // before the step is examined: a refused step still costs its time
    // The host's bytes are judged in place; only an accepted step is copied, into m_LastStep.
    const int size = detail::StepLength(data, length);
    if (size < 0 || data[0] == STEP_START || detail::CheckStepBytes(m_Game, user, data, size) != 0)
        return GSR_INVALID;  // start packages come only from the server
    // Only the other user consents: the requester, on move again after a move instead of an
    // answer, may withdraw its request (a refusal) but never accept it.
    if (data[0] == STEP_REQUEST && m_Game.m_nRequester != -1 && user == m_Game.m_nRequester &&
        data[2] != 0xFF)
        return GSR_INVALID;

    const bool wasStarted = m_Game.m_bStarted != 0;
    Gc_Game_StepResult result = detail::DoStepBytes(m_Game, user, data);
    if (!wasStarted && m_Game.m_bStarted) {
        // This proposal completed the negotiation: the step to relay is the start package.
        KELMStep start;
        MakeStartStep(start);
        result = m_Game._DoStep(m_Game.m_nTurn, start);
        m_nClockTime = Now();
        if (result != GSR_INVALID)
            m_LastStep = start;
        return result;
    }
    if (result != GSR_INVALID)
        detail::Keep(m_LastStep, data, size);
    return result;
}

bool KELMServer::Reserved8(int) {
    return true;
}

void KELMServer::EndGame() {
    m_Game._EndGame();
}

int KELMServer::GetGameStatus(int user, unsigned char* buffer, unsigned int size, bool flag, int, int) {
    const std::size_t moves = m_Game.m_Steps.size();
    const std::size_t need = StartPackageSize(moves);
    if (need > static_cast<std::size_t>(INT_MAX))  // a length must fit the int it is answered in
        return -1;
    if (buffer == nullptr && size == 0)
        return static_cast<int>(need);
    if (size < need || buffer == nullptr)
        return -1;
    if (m_Game.m_bStarted == 1 && IsUserOnStep(user) && !flag) {
        // The user on move asking for the status is charged at most STATUS_CHARGE_SECONDS of the time
        // before it.
        const std::int64_t t = std::int64_t{Now()} - STATUS_CHARGE_SECONDS;
        if (t > m_nClockTime)
            m_nClockTime = static_cast<int>(t);
    }
    detail::WriteStatusRecord(buffer, m_Game);
    if (moves > 0)
        std::memcpy(buffer + START_PACKAGE_SIZE, m_Game.m_Steps.data(), MOVE_RECORD_SIZE * moves);
    return static_cast<int>(need);
}

int KELMServer::Reserved13(int, int) {
    return -1;
}

bool KELMServer::Reserved14(int, int) {
    return false;
}

bool KELMServer::IsUserOnStep(int user) {
    return detail::IsOnTurn(m_Game, user);
}

int KELMServer::GetLastStep(int, unsigned char* buffer, int size, int, int) {
    // A null buffer with a size would otherwise be answered with a length, nothing written.
    if (buffer == nullptr)
        return size == 0 ? m_LastStep.GetStepLength(nullptr, 0) : -1;
    // Package measures once and refuses a size below the length, as this answers: -1.
    return m_LastStep.Package(buffer, size < 0 ? 0u : static_cast<unsigned int>(size));
}

int KELMServer::Reserved17(int, int, int, int, int) {
    return 0;
}

}  // namespace KELM
