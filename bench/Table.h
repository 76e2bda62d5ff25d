#pragma once

// The benchmarks' table is the harness's (harness/Table.h) with its checks off, so that a move step
// costs what it costs a host and allocates nothing; the real games of tests/data and a 300-move
// game; positions to play from. Only the exported interface, the harness and tools/kelm/Fen.h and
// Perft.h.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Fen.h"
#include "KELMLogic.h"
#include "Perft.h"
#include "harness/Table.h"

namespace bench {

using namespace KELM;
using namespace kelm;

// The two users every benchmark table seats.
inline const Gc_Game_User kUsers[2] = {harness::MakeUser("red", 1, 0), harness::MakeUser("black", 2, 0)};
inline void SeatUsers(Gc_Game_User (&users)[2]) {
    std::copy(kUsers, kUsers + 2, users);
}

// The clients learn each game from its start package, as most hosts seat them.
inline harness::TableOptions Unchecked() {
    harness::TableOptions options;
    options.checks = false;
    options.clientsLoadStatus = false;
    return options;
}

class Table : public harness::Table {
public:
    Table() : harness::Table(kUsers, Unchecked()) {}

    // A new game from the standard opening (settings 0/1200/30), the start package relayed.
    bool Start() {
        try {
            Begin();
            return Agree(harness::SettingStep(MODE_STANDARD, 1200, 30)) == GSR_CONTINUE && Game().m_bStarted;
        } catch (const harness::Broken&) {
            return false;
        }
    }

    // One move by the user on turn: the server judges it, the host fetches it and both clients
    // follow. The server's result, GSR_INVALID also when a client does not follow.
    Gc_Game_StepResult Move(const KELMStepPackage& move) {
        unsigned char bytes[StepSize(STEP_MOVE)] = {STEP_MOVE};
        std::memcpy(bytes + 1, &move, sizeof move);
        try {
            return Send(Turn(), bytes, sizeof bytes);
        } catch (const harness::Broken&) {
            return GSR_INVALID;
        }
    }

    // Puts a position on the running game of every seat: board, side to move, no history.
    void Place(const FenPosition& pos) {
        const int turn = pos.blackToMove ? Black() : Red();
        KELMGame* games[3] = {&Game(), &Client(0).m_Game, &Client(1).m_Game};
        for (KELMGame* game : games) {
            std::memcpy(game->m_nCurMap, pos.board, sizeof game->m_nCurMap);
            game->m_nTurn = static_cast<signed char>(turn);
            game->m_Steps.clear();
            game->m_nJiangStatus[0] = game->m_nJiangStatus[1] = JIANG_NONE;
        }
    }
};

inline FenPosition Position(const std::string& fen) {
    FenPosition pos;
    ParseFen(fen, pos);
    return pos;
}

// The moves of one real game of tests/data/real-games.txt, oldest first; empty when they do not parse.
inline std::vector<KELMStepPackage> RealGameMoves(char label) {
    std::ifstream in(KELM_DATA_DIR "/real-games.txt");
    std::vector<std::string> texts;
    bool inGame = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
            inGame = line.size() > 1 && line[1] == label;
            continue;
        }
        if (!inGame || line.empty() || line[0] == '#')
            continue;
        for (std::size_t at = 0; (at = line.find_first_not_of(' ', at)) != std::string::npos;) {
            const std::size_t end = line.find(' ', at);
            texts.push_back(line.substr(at, end - at));
            at = end;
        }
    }
    FenPosition pos = Position(std::string(STANDARD_FEN));
    KELMGame game;
    std::vector<KELMStepPackage> moves;
    for (const std::string& text : texts) {
        KELMStepPackage move{};
        if (!ParseIccs(text, pos.board, move))
            return {};
        moves.push_back(move);
        game.DoNormalStep(0, move, pos.board);
    }
    return moves;
}

// A 300-move game from the opening, which the move limit ends as a draw: at each ply a
// pseudo-random move that standard rules allow and the table accepts (never a capture of a
// general). The same moves on every build, since the judgement's answers are the same.
inline const std::vector<KELMStepPackage>& LongGame() {
    static const std::vector<KELMStepPackage> moves = [] {
        std::vector<KELMStepPackage> played;
        for (std::uint32_t seed = 1; seed < 100 && played.size() < 300; ++seed) {
            played.clear();
            Table table;
            if (!table.Start())
                break;
            PerftCounter rules(PerftRules::Standard);
            std::vector<PerftMove> legal;
            std::uint32_t state = seed;
            for (bool blackToMove = false; played.size() < 300; blackToMove = !blackToMove) {
                rules.Generate(table.Game().m_nCurMap, PerftUser(blackToMove), legal);
                Gc_Game_StepResult result = GSR_INVALID;
                for (std::size_t tries = 0; tries < legal.size() && result == GSR_INVALID; ++tries) {
                    state = state * 1664525u + 1013904223u;
                    const PerftMove& pick = legal[(state >> 8) % legal.size()];
                    if (pick.takesGeneral)
                        continue;
                    result = table.Move(pick.step);
                    if (result != GSR_INVALID)
                        played.push_back(pick.step);
                }
                if (result == GSR_INVALID || (result == GSR_GAMEOVER && played.size() < 300))
                    break;  // no move, or an early end: another seed
            }
        }
        return played.size() == 300 ? played : std::vector<KELMStepPackage>{};
    }();
    return moves;
}

}  // namespace bench
