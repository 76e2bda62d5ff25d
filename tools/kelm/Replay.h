#pragma once

// A record's moves read into board moves by a game of the module's own, outside any table: what
// kelm convert and kelm board need. Every move is matched and judged as at a table.
#include <string>
#include <vector>

#include "KELMLogic.h"
#include "Record.h"

namespace kelm {

struct Replayed {
    KELM::KELMBoard start{};
    bool blackFirst = false;
    std::vector<KELM::KELMStepPackage> moves;
    std::vector<std::vector<char>> boards;  // the board before each move, then after the last
};

// Fails naming the file, line, token and ply of a move that is malformed, ambiguous or refused;
// readAs follows the message of a move in no notation (the encoding judged from the bytes).
Replayed ReplayRecord(const GameRecord& record, int number, const std::string& file,
                      const std::string& readAs = {});

}  // namespace kelm
