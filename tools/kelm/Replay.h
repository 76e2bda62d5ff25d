#pragma once

// A record's moves read into board moves by a game of the module's own, outside any table: what
// kelm convert and kelm board need. Every move is matched and judged as at a table.
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "Record.h"

namespace kelm {

// The moves alone, five bytes each: a board per move would cost eighteen times the record.
struct Replayed {
    KELM::KELMBoard start{};
    bool blackFirst = false;
    std::vector<KELM::KELMStepPackage> moves;

    // The board after the first plies moves.
    void BoardAfter(std::size_t plies, KELM::KELMBoard& board) const;
};

// Moves board on by one of the replayed moves, as the module does.
void PlayOn(KELM::KELMBoard& board, const KELM::KELMStepPackage& move);

// Fails naming the file, line, token and ply of a move that is malformed, ambiguous or refused;
// readAs follows the message of a move in no notation (the encoding judged from the bytes).
Replayed ReplayRecord(const GameRecord& record, int number, const std::string& file,
                      const std::string& readAs = {});

}  // namespace kelm
