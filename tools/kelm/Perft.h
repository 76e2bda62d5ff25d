#pragma once

// Move-sequence counting with the module's own legal moves (KELMGame::GetLegalSteps).
//
// Standard rules: GetLegalSteps with safeOnly, the moves CheckNormalStep answers MOVE_LEGAL for
// that leave the mover's general unattacked. Module rules: every MOVE_LEGAL move, as the host
// plays. Under both a capture of a general ends the line (standard rules never reach one from a
// legal position).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Fen.h"
#include "KELMLogic.h"

namespace kelm {

enum class PerftRules { Standard, Module };

struct PerftMove {
    KELM::KELMStepPackage step;
    bool takesGeneral;
};

// The users of a counter's game: red 0, black 1.
constexpr int PERFT_RED_USER = 0;
constexpr int PERFT_BLACK_USER = 1;

constexpr int PerftUser(bool blackToMove) {
    return blackToMove ? PERFT_BLACK_USER : PERFT_RED_USER;
}

// One counter per thread: it owns its game and the one board it makes and unmakes moves on.
class PerftCounter {
public:
    // exhaustive asks CheckNormalStep about every piece to every point instead of taking
    // GetLegalSteps' moves, so that a count shows the two agree.
    PerftCounter(PerftRules rules, bool exhaustive = false);

    // The moves of user that the rules allow on board, ordered by start point, then target.
    void Generate(const KELM::KELMBoard& board, int user, std::vector<PerftMove>& out) const;
    // Whether the rules allow the move; takesGeneral tells a move that ends the game.
    bool IsLegal(const KELM::KELMBoard& board, int user, const KELM::KELMStepPackage& step,
                 bool& takesGeneral) const;
    // Leaves of the move tree of this depth below board, user to move.
    std::uint64_t Count(const KELM::KELMBoard& board, int user, int depth);
    // Plays ICCS moves on pos, each judged by the rules; false with a message in error at the
    // first move that is malformed or refused, pos then holding the position before it.
    bool Play(std::string_view moves, FenPosition& pos, std::string& error) const;

    const KELM::KELMGame& Game() const { return m_Game; }

private:
    // The moves on board into moves, which grows as needed; returns their number.
    int Moves(const KELM::KELMBoard& board, int user, std::vector<KELM::KELMStepPackage>& moves) const;
    std::uint64_t CountHere(int user, int depth);

    KELM::KELMGame m_Game;
    bool m_bSafeOnly;
    bool m_bExhaustive;
    KELM::KELMBoard m_Board;  // Count's position; every move is made on it and taken back
    std::vector<std::vector<KELM::KELMStepPackage>> m_Moves;  // per remaining depth, kept between nodes
};

}  // namespace kelm
