#pragma once

// Move-sequence counting with every move judged by the module itself.
//
// Standard rules: a move is legal when CheckNormalStep answers MOVE_LEGAL and, on the board after
// it, the opponent's GetJiangStatus is JIANG_NONE (the mover's general is not left attacked).
// Module rules: MOVE_LEGAL alone, as the host plays. Under both a capture of a general ends the
// line (standard rules never reach one from a legal position).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Fen.h"
#include "KELMLogic.h"

namespace KELM {

enum class PerftRules { Standard, Module };

struct PerftMove {
    KELMStepPackage step;
    bool takesGeneral;
};

// The users of a counter's game: red 0, black 1.
constexpr int PERFT_RED_USER = 0;
constexpr int PERFT_BLACK_USER = 1;

constexpr int PerftUser(bool blackToMove) {
    return blackToMove ? PERFT_BLACK_USER : PERFT_RED_USER;
}

// The points a piece code may reach from each point, from the module's own geometry
// (KELMStep::IsNormalAvailable) for every byte and point pair, built once per process: a piece's
// candidates are then a short list instead of 90 points. The exhaustive table offers every other
// point, so that CheckNormalStep alone decides, to show the geometry table misses no move.
class PerftTargets {
public:
    static const PerftTargets& Geometric();
    static const PerftTargets& Exhaustive();

    const std::uint8_t* Begin(char code, int from) const {
        return m_Points.data() + m_Offset[Index(code, from)];
    }
    const std::uint8_t* End(char code, int from) const {
        return m_Points.data() + m_Offset[Index(code, from) + 1];
    }

private:
    explicit PerftTargets(bool exhaustive);
    static std::size_t Index(char code, int from) {
        return static_cast<std::size_t>(static_cast<unsigned char>(code)) * BOARD_POINTS +
               static_cast<std::size_t>(from);
    }

    std::vector<std::uint32_t> m_Offset;  // per code and point, into m_Points; one more at the end
    std::vector<std::uint8_t> m_Points;   // point indexes, row * 9 + col, ascending
};

// One counter per thread: it owns its game and the one board it makes and unmakes moves on.
class PerftCounter {
public:
    // exhaustive tries all 90 points as targets instead of those a piece of the kind can reach.
    PerftCounter(PerftRules rules, bool exhaustive = false);

    // The moves of user that the rules allow on board, in board scan order.
    void Generate(const KELMBoard& board, int user, std::vector<PerftMove>& out) const;
    // Whether the rules allow the move; takesGeneral tells a move that ends the game.
    bool IsLegal(const KELMBoard& board, int user, const KELMStepPackage& step, bool& takesGeneral) const;
    // Leaves of the move tree of this depth below board, user to move.
    std::uint64_t Count(const KELMBoard& board, int user, int depth);
    // Plays ICCS moves on pos, each judged by the rules; false with a message in error at the
    // first move that is malformed or refused, pos then holding the position before it.
    bool Play(std::string_view moves, FenPosition& pos, std::string& error) const;

    const KELMGame& Game() const { return m_Game; }

private:
    std::uint64_t CountHere(int user, int depth);
    std::uint64_t CountLeavesHere(int user);

    KELMGame m_Game;
    PerftRules m_Rules;
    const PerftTargets* m_pTargets;
    KELMBoard m_Board;  // Count's position; every move is made on it and taken back
};

}  // namespace KELM
