// The state machine of one table: which step may come now, and what it does.
#include <cstring>

#include "../board/ByteOrder.h"
#include "../board/Seats.h"
#include "KELMGame.h"
#include "PackageCheck.h"
#include "StepBytes.h"
#include "Terms.h"

namespace KELM {

namespace {

using detail::IsUser;

// Kinds whose handling indexes the per-user fields by the sender.
constexpr bool IsPerUserKind(unsigned char kind) {
    // A start step is left out because it indexes nothing by the sender: while m_nTurn is -1, user
    // -1 counts as on turn and may send one.
    return kind == STEP_SETTING || kind == STEP_MOVE || kind == STEP_REQUEST;
}

KELMStepPackage MoveOf(const unsigned char* payload) {
    KELMStepPackage move;
    // Copied rather than cast, since the payload begins one byte into the step and need not be
    // aligned for the type.
    std::memcpy(&move, payload, sizeof move);
    return move;
}

std::int32_t TotalTimeOf(const unsigned char* payload) {
    return ReadLe32(payload + offsetof(KELMSettingPackage, nTotalTime));
}

std::int32_t StepTimeOf(const unsigned char* payload) {
    return ReadLe32(payload + offsetof(KELMSettingPackage, nStepTime));
}

void PassTurn(KELMGame& game) {
    // Swaps 0 and 1, and takes -1 to 0, since (-1 + 1) % 2 is 0.
    game.m_nTurn = static_cast<signed char>((game.m_nTurn + 1) % 2);
}

// The moves a draw offer or a resignation needs in the history.
std::size_t RequestMoves(const KELMGame& game) {
    return game.m_bNormal == 1 ? STANDARD_REQUEST_MOVES : LAYOUT_REQUEST_MOVES;
}

int CheckSetting(const KELMGame& game, const unsigned char* payload) {
    if (game.m_bStarted)
        return -1;
    const unsigned char mode = payload[0];
    // Declining passes before the times are read, so a decline may carry any times.
    if (mode == MODE_DECLINE)
        return 0;
    // Unsigned, so that a negative time turns into a huge one and fails the upper bound: -1
    // becomes 4294967295.
    const auto total = static_cast<std::uint32_t>(TotalTimeOf(payload));
    const auto perStep = static_cast<std::uint32_t>(StepTimeOf(payload));
    return mode <= MAX_MODE && total >= MIN_TOTAL_TIME && total <= MAX_TOTAL_TIME &&
                   perStep >= MIN_STEP_TIME && perStep <= MAX_STEP_TIME
               ? 0
               : -1;
}

int CheckStart(const KELMGame& game, const unsigned char* payload, int length) {
    if (game.m_bStarted)
        return -1;
    // The step's length counts the kind byte and the package's does not. A step of length 1 gives
    // 0, which is too short for any package.
    return detail::IsSoundStartPackage(payload, static_cast<std::size_t>(length) - 1) ? 0 : -1;
}

int CheckRequest(const KELMGame& game, int user, const unsigned char* payload) {
    const unsigned char request = payload[0];
    if (!game.m_bStarted || request == 0)
        return -1;
    // With a request pending, the step is an answer and must name the same kind. Its user byte is
    // not compared with the sender, because there it carries the reply: -1 refuses.
    if (game.m_nRequester != -1)
        return request == game.m_nRequest ? 0 : -1;  // the answer
    // A kind still recorded with no requester is left from a request that ended the game, so no
    // new one is taken. The user byte must be the sender's, as DoNewRequest derives the winner
    // from it.
    if (game.m_nRequest != 0 || static_cast<signed char>(payload[1]) != user)
        return -1;
    const std::size_t moves = game.m_Steps.size();
    switch (request) {
    case REQ_REGRET: return moves >= TAKE_BACK_MOVES && game.m_nRequestLeft[user][0] >= 1 ? 0 : -1;
    case REQ_DRAW: return moves >= RequestMoves(game) && game.m_nRequestLeft[user][1] >= 1 ? 0 : -1;
    case REQ_LOSE: return 0;
    default: return moves >= RequestMoves(game) ? 0 : -1;  // resignation, and every kind above it
    }
}

Gc_Game_StepResult DoSetting(KELMGame& game, int user, const unsigned char* payload) {
    const unsigned char mode = payload[0];
    if (mode == MODE_DECLINE) {
        game.m_nWinner = -1;
        return GSR_GAMEOVER;
    }
    const std::int32_t total = TotalTimeOf(payload);
    const std::int32_t perStep = StepTimeOf(payload);
    game.m_nTotalTime[user] = total;
    game.m_nStepTime[user] = perStep;
    // Saved before it is overwritten, because the mode must also match for play to begin. If user
    // 0 proposes 600 and 30, both entries hold them; user 1 answering 600 and 30 in the same mode
    // starts the game, while 300 and 30 differs from user 0's entry and becomes the new proposal.
    const unsigned char previousMode = game.m_nMode;
    game.m_nMode = mode;
    // Each proposal fills both users' entries, so this compares it with the one before.
    if (game.m_nTotalTime[0] == game.m_nTotalTime[1] && game.m_nStepTime[0] == game.m_nStepTime[1] &&
        previousMode == mode)
        game.m_bStarted = 1;
    // Must follow the comparison: filled in earlier, the two entries would be equal for every
    // proposal and the times would no longer count.
    game.m_nTotalTime[1 - user] = total;
    game.m_nStepTime[1 - user] = perStep;
    PassTurn(game);
    return GSR_CONTINUE;
}

Gc_Game_StepResult DoMove(KELMGame& game, int user, const unsigned char* payload) {
    const KELMStepPackage move = MoveOf(payload);
    const Gc_Game_StepResult result = game.DoNormalStep(user, move, game.m_nCurMap);
    if (result == GSR_INVALID)
        return result;
    // Recorded before the result is looked at, so the history also holds the move that took the
    // general. Such a move returns before the check status is set, and ReplayMoves passes over it
    // in the same way.
    game.m_Steps.push_back(move);
    if (result == GSR_GAMEOVER) {
        game.m_nWinner = user;
        return GSR_GAMEOVER;
    }
    game.m_nJiangStatus[user] = game.GetJiangStatus(user, game.m_nCurMap);
    // Compared as signed numbers, after the capture test. With a limit of 100 the hundredth move
    // draws, unless it took a general, which has already won.
    if (static_cast<long long>(game.m_Steps.size()) >= game.m_nMaxSteps) {
        game.m_nWinner = -1;
        return GSR_GAMEOVER;
    }
    PassTurn(game);
    return GSR_CONTINUE;
}

Gc_Game_StepResult DoNewRequest(KELMGame& game, unsigned char request, signed char userByte) {
    if (request >= REQ_RESIGN) {
        game.m_nRequest = request;
        // The sender loses: user 0 gives winner 1. m_nRequester stays -1 while the kind stays
        // recorded, the one such pairing that IsSoundStartPackage accepts.
        game.m_nWinner = 1 - userByte;
        return GSR_GAMEOVER;
    }
    if (request == 0)
        return GSR_INVALID;
    game.m_nRequest = request;
    game.m_nRequester = userByte;
    // The turn goes to the opponent, who has to answer; DoAnswer passes it back.
    PassTurn(game);
    return GSR_CONTINUE;
}

Gc_Game_StepResult DoAnswer(KELMGame& game, signed char userByte) {
    Gc_Game_StepResult result = GSR_CONTINUE;
    if (userByte == -1) {
        // A refusal uses up one of the requester's allowances of that kind.
        if (IsUser(game.m_nRequester) && (game.m_nRequest == REQ_REGRET || game.m_nRequest == REQ_DRAW) &&
            game.m_nRequestLeft[game.m_nRequester][game.m_nRequest - 1] > 0)  // a package may hold none left
            --game.m_nRequestLeft[game.m_nRequester][game.m_nRequest - 1];
    } else if (game.m_nRequest == REQ_REGRET) {
        game.DoRegret(game.m_nRequester);
    } else if (game.m_nRequest == REQ_DRAW) {
        game.m_nWinner = -1;
        result = GSR_GAMEOVER;
    }
    // Cleared only now, since the branches above still read both fields, and before the game-over
    // return, so that an agreed draw leaves no request recorded without a requester.
    game.m_nRequester = -1;
    game.m_nRequest = 0;
    if (result == GSR_GAMEOVER)
        return result;
    PassTurn(game);
    return GSR_CONTINUE;
}

Gc_Game_StepResult DoRequest(KELMGame& game, const unsigned char* payload) {
    const unsigned char request = payload[0];
    const auto userByte = static_cast<signed char>(payload[1]);
    return game.m_nRequester == -1 ? DoNewRequest(game, request, userByte) : DoAnswer(game, userByte);
}

}  // namespace

int detail::CheckStepBytes(const KELMGame& game, int user, const unsigned char* step, int length) {
    if (!IsOnTurn(game, user))
        return -1;
    const unsigned char kind = step[0];
    if (IsPerUserKind(kind) && !IsUser(user))
        return -1;
    const unsigned char* payload = step + 1;
    switch (kind) {
    case STEP_SETTING: return CheckSetting(game, payload);
    case STEP_START: return CheckStart(game, payload, length);
    case STEP_MOVE: return game.CheckNormalStep(user, MoveOf(payload), game.m_nCurMap);
    case STEP_REQUEST: return CheckRequest(game, user, payload);
    default: return -1;
    }
}

Gc_Game_StepResult detail::DoStepBytes(KELMGame& game, int user, const unsigned char* step) {
    if (!IsOnTurn(game, user))
        return GSR_INVALID;
    const unsigned char kind = step[0];
    if (IsPerUserKind(kind) && !IsUser(user))
        return GSR_INVALID;
    const unsigned char* payload = step + 1;
    switch (kind) {
    case STEP_SETTING: return DoSetting(game, user, payload);
    // Used in place because DoInitStep reads the moves from the bytes right after the package; a
    // copy of the struct alone would lose them.
    case STEP_START: return game.DoInitStep(user, *reinterpret_cast<const KELMStartPackage*>(payload));
    case STEP_MOVE: return DoMove(game, user, payload);
    case STEP_REQUEST: return DoRequest(game, payload);
    default: PassTurn(game); return GSR_CONTINUE;
    }
}

int KELMGame::_CheckStep(int user, const KELMStep& step) const {
    const int length = step.GetStepLength(nullptr, 0);
    if (length < 0)
        return -1;
    return detail::CheckStepBytes(*this, user, step.m_pBuffer, length);
}

Gc_Game_StepResult KELMGame::_DoStep(int user, KELMStep& step) {
    // An empty or corrupt step has no kind byte to act on.
    if (step.GetStepLength(nullptr, 0) < 0)
        return GSR_INVALID;
    return detail::DoStepBytes(*this, user, step.m_pBuffer);
}

}  // namespace KELM
