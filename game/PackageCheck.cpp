#include "PackageCheck.h"

#include <cstdint>
#include <cstring>

#include "../board/ByteOrder.h"
#include "../board/Seats.h"
#include "../board/StepFormats.h"
#include "KELMGame.h"
#include "Terms.h"

namespace KELM::detail {

namespace {

// Judges every recorded move with the module's own judgement, by the user who plays the moved
// piece's colour, on the board the moves before it give. The scratch game has no history and no
// check status, so the perpetual-check test, whose inputs the package does not carry, never
// fires; every other test of a move applies as it did when the move was played. With `replayed`,
// also gives what ReplayMoves gives for the history: each user's status is read on the board
// after that user's latest move that took no general, and the first move that took one is named.
bool IsPlayableHistory(const KELMStartPackage& package, const unsigned char* moves, std::int32_t count,
                       ReplayedHistory* replayed) {
    KELMGame judge;
    judge.m_bStarted = 1;
    judge.m_nBlackUser = package.nBlackUser;
    const int blackUser = package.nBlackUser;
    const int redUser = RedUser(blackUser);
    char board[10][9];
    std::memcpy(board, package.nMap, sizeof board);
    char latest[2][10][9];
    bool moved[2] = {false, false};
    std::size_t firstTaking = static_cast<std::size_t>(count);
    // The colours of the moves are not tested: runs of one colour are normal (a move instead of
    // an answer, steps relayed after the end), and take-backs can leave such a run at the start.
    for (std::int32_t i = 0; i < count; ++i) {
        KELMStepPackage move;
        std::memcpy(&move, moves + MOVE_RECORD_SIZE * static_cast<std::size_t>(i), sizeof move);
        const int user = IsBlack(move.item) ? blackUser : redUser;
        if (judge.CheckNormalStep(user, move, board) != MOVE_LEGAL)
            return false;
        const Gc_Game_StepResult result = judge.DoNormalStep(0, move, board);
        if (replayed == nullptr)
            continue;
        if (result == GSR_CONTINUE) {
            std::memcpy(latest[user], board, sizeof board);
            moved[user] = true;
        } else if (result == GSR_GAMEOVER && firstTaking == static_cast<std::size_t>(count)) {
            firstTaking = static_cast<std::size_t>(i);
        }
    }
    if (replayed != nullptr) {
        std::memcpy(replayed->board, board, sizeof board);
        replayed->firstTaking = firstTaking;
        for (int user = 0; user < 2; ++user)
            replayed->status[user] = moved[user] ? judge.GetJiangStatus(user, latest[user])
                                                 : static_cast<unsigned char>(JIANG_NONE);
    }
    return true;
}

// IsSoundStartPackage, and the replay where one is asked for.
bool IsSoundPackage(const unsigned char* package, std::size_t length, ReplayedHistory* replayed) {
    if (package == nullptr || length < START_PACKAGE_SIZE)
        return false;
    const std::int32_t count = ReadLe32(package + offsetof(KELMStartPackage, nStepCount));
    if (count < 0 || count > MAX_PACKAGE_MOVES ||
        (length - START_PACKAGE_SIZE) / MOVE_RECORD_SIZE < static_cast<std::size_t>(count))
        return false;
    const auto& fields = *reinterpret_cast<const KELMStartPackage*>(package);

    if (fields.nTurn < -1 || fields.nTurn > 1 || fields.bStarted > 1 || fields.nBlackUser > 1)
        return false;
    // Before the settings are agreed the mode is the ruler's, any byte; play knows four modes.
    if (fields.bStarted == 1 && fields.nMode > MAX_MODE)
        return false;
    // Moves are only ever made in play, and play never returns to the settings phase.
    if (fields.bStarted == 0 && count > 0)
        return false;
    const bool pendable = fields.nRequest == REQ_REGRET || fields.nRequest == REQ_DRAW;
    if (fields.nRequester < -1 || fields.nRequester > 1 || IsUser(fields.nRequester) != pendable)
        return false;
    // With nobody's request pending, only a request that ended the game stays recorded.
    if (fields.nRequester == -1 && fields.nRequest != 0 && fields.nRequest < REQ_RESIGN)
        return false;
    return IsPlayableHistory(fields, package + START_PACKAGE_SIZE, count, replayed);
}

}  // namespace

bool IsSoundStartPackage(const unsigned char* package, std::size_t length) {
    return IsSoundPackage(package, length, nullptr);
}

bool IsSoundStartPackage(const unsigned char* package, std::size_t length, ReplayedHistory& replayed) {
    return IsSoundPackage(package, length, &replayed);
}

}  // namespace KELM::detail
