// The state machine of one table: which step may come now, and what it does.
#include <cstring>

#include "../board/ByteOrder.h"
#include "KELMGame.h"
#include "PackageCheck.h"

namespace KELM {

namespace {

constexpr bool IsUser(int user) {
    return user == 0 || user == 1;
}

// Kinds whose handling indexes the per-user fields by the sender.
constexpr bool IsPerUserKind(unsigned char kind) {
    return kind == STEP_SETTING || kind == STEP_MOVE || kind == STEP_REQUEST;
}

constexpr unsigned char kDecline = 255;

KELMStepPackage MoveOf(const KELMStep& step) {
    KELMStepPackage move;
    std::memcpy(&move, step.m_pPackage, sizeof move);
    return move;
}

}  // namespace

void KELMGame::PassTurn() {
    m_nTurn = static_cast<signed char>((m_nTurn + 1) % 2);
}

int KELMGame::_CheckStep(int user, const KELMStep& step) const {
    if (!_IsUserOnStep(user))
        return -1;
    const int length = step.GetStepLength(nullptr, 0);
    if (length < 0)
        return -1;
    const unsigned char kind = step.m_pBuffer[0];
    if (IsPerUserKind(kind) && !IsUser(user))
        return -1;
    const unsigned char* payload = step.m_pPackage;

    switch (kind) {
    case STEP_SETTING: {
        if (m_bStarted)
            return -1;
        if (payload[0] == kDecline)
            return 0;
        const auto total = static_cast<std::uint32_t>(ReadLe32(payload + 1));
        const auto perStep = static_cast<std::uint32_t>(ReadLe32(payload + 5));
        return payload[0] <= 3 && total >= 120 && total <= 86399 && perStep >= 10 && perStep <= 3599 ? 0 : -1;
    }
    case STEP_START:
        if (m_bStarted)
            return -1;
        return detail::IsSoundStartPackage(payload, static_cast<std::size_t>(length) - 1) ? 0 : -1;
    case STEP_MOVE: return CheckNormalStep(user, MoveOf(step), m_nCurMap);
    case STEP_REQUEST: {
        const unsigned char request = payload[0];
        if (!m_bStarted || request == 0)
            return -1;
        if (m_nRequester != -1)
            return request == m_nRequest ? 0 : -1;  // the answer
        if (m_nRequest != 0 || static_cast<signed char>(payload[1]) != user)
            return -1;
        const std::size_t moves = m_Steps.size();
        const std::size_t threshold = m_bNormal == 1 ? 20 : 10;
        switch (request) {
        case REQ_REGRET: return moves >= 2 && m_nRequestLeft[user][0] >= 1 ? 0 : -1;
        case REQ_DRAW: return moves >= threshold && m_nRequestLeft[user][1] >= 1 ? 0 : -1;
        case REQ_LOSE: return 0;
        default: return moves >= threshold ? 0 : -1;  // resignation, and every kind above it
        }
    }
    default: return -1;
    }
}

Gc_Game_StepResult KELMGame::_DoStep(int user, KELMStep& step) {
    if (!_IsUserOnStep(user) || step.GetStepLength(nullptr, 0) < 0)
        return GSR_INVALID;
    const unsigned char kind = step.m_pBuffer[0];
    if (IsPerUserKind(kind) && !IsUser(user))
        return GSR_INVALID;
    const unsigned char* payload = step.m_pPackage;

    switch (kind) {
    case STEP_SETTING: {
        const unsigned char mode = payload[0];
        if (mode == kDecline) {
            m_nWinner = -1;
            return GSR_GAMEOVER;
        }
        const std::int32_t total = ReadLe32(payload + 1);
        const std::int32_t perStep = ReadLe32(payload + 5);
        m_nTotalTime[user] = total;
        m_nStepTime[user] = perStep;
        const unsigned char previousMode = m_nMode;
        m_nMode = mode;
        // Each proposal fills both users' entries, so this compares it with the one before.
        if (m_nTotalTime[0] == m_nTotalTime[1] && m_nStepTime[0] == m_nStepTime[1] && previousMode == mode)
            m_bStarted = 1;
        m_nTotalTime[1 - user] = total;
        m_nStepTime[1 - user] = perStep;
        PassTurn();
        return GSR_CONTINUE;
    }
    case STEP_START: return DoInitStep(user, *reinterpret_cast<const KELMStartPackage*>(payload));
    case STEP_MOVE: {
        const KELMStepPackage move = MoveOf(step);
        const Gc_Game_StepResult result = DoNormalStep(user, move, m_nCurMap);
        if (result == GSR_INVALID)
            return result;
        m_Steps.push_back(move);
        if (result == GSR_GAMEOVER) {
            m_nWinner = user;
            return GSR_GAMEOVER;
        }
        m_nJiangStatus[user] = GetJiangStatus(user, m_nCurMap);
        if (static_cast<long long>(m_Steps.size()) >= m_nMaxSteps) {
            m_nWinner = -1;
            return GSR_GAMEOVER;
        }
        PassTurn();
        return GSR_CONTINUE;
    }
    case STEP_REQUEST: {
        const unsigned char request = payload[0];
        const auto userByte = static_cast<signed char>(payload[1]);
        if (m_nRequester == -1) {
            if (request >= REQ_RESIGN) {
                m_nRequest = request;
                m_nWinner = 1 - userByte;
                return GSR_GAMEOVER;
            }
            if (request == 0)
                return GSR_INVALID;
            m_nRequest = request;
            m_nRequester = userByte;
            PassTurn();
            return GSR_CONTINUE;
        }
        Gc_Game_StepResult result = GSR_CONTINUE;
        if (userByte == -1) {
            // A refusal uses up one of the requester's allowances of that kind.
            if (IsUser(m_nRequester) && (m_nRequest == REQ_REGRET || m_nRequest == REQ_DRAW) &&
                m_nRequestLeft[m_nRequester][m_nRequest - 1] > 0)  // a package may hold none left
                --m_nRequestLeft[m_nRequester][m_nRequest - 1];
        } else if (m_nRequest == REQ_REGRET) {
            DoRegret(m_nRequester);
        } else if (m_nRequest == REQ_DRAW) {
            m_nWinner = -1;
            result = GSR_GAMEOVER;
        }
        m_nRequester = -1;
        m_nRequest = 0;
        if (result == GSR_GAMEOVER)
            return result;
        PassTurn();
        return GSR_CONTINUE;
    }
    default: PassTurn(); return GSR_CONTINUE;
    }
}

}  // namespace KELM
