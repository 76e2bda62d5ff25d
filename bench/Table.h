#pragma once

// One table as a host runs it, for the benchmarks of bench/*_bench.cpp: a server and two clients,
// the settings negotiated, the start package relayed; the real games of tests/data and a
// 300-move game; positions to play from. Only the exported interface and tools/kelm/Fen.h and Perft.h.
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Fen.h"
#include "KELMLogic.h"
#include "Perft.h"

namespace bench {

using namespace KELM;
using namespace kelm;

// The two users every benchmark table seats.
inline void SeatUsers(Gc_Game_User (&users)[2]) {
    std::strcpy(users[0].szName, "red");
    std::strcpy(users[1].szName, "black");
    users[0].nUserId = 1;
    users[1].nUserId = 2;
}

struct Table {
    std::unique_ptr<Gc_Game_Server> server{CreateGameServerObject()};
    std::unique_ptr<KELMClient> clients[2]{std::make_unique<KELMClient>(), std::make_unique<KELMClient>()};

    Table() {
        Gc_Game_User users[2];
        SeatUsers(users);
        server->SetUserInfos(2, users);
        for (auto& client : clients)
            client->SetUserInfos(2, users);
    }

    KELMServer& Server() { return static_cast<KELMServer&>(*server); }
    KELMGame& Game() { return Server().m_Game; }
    int RedUser() { return Game().m_nBlackUser == 0 ? 1 : 0; }

    // A new game from the standard opening (settings 0/1200/30), the start package relayed.
    bool Start() {
        KELMRuler ruler;
        if (!server->BeginGame(ruler, 0))
            return false;
        for (auto& client : clients)
            client->BeginGame(ruler);
        unsigned char settings[10] = {STEP_SETTING, 0};
        WriteLe32(settings + 2, 1200);
        WriteLe32(settings + 6, 30);
        const int red = RedUser();
        if (server->Step(red, settings, sizeof settings) != GSR_CONTINUE ||
            server->Step(1 - red, settings, sizeof settings) != GSR_CONTINUE || !Game().m_bStarted)
            return false;
        std::vector<unsigned char> start(static_cast<std::size_t>(server->GetLastStep(0, nullptr, 0, 0, 0)));
        server->GetLastStep(0, start.data(), static_cast<int>(start.size()), 0, 0);
        for (auto& client : clients)
            if (client->Step(client->m_Game.m_nTurn, start.data(), static_cast<unsigned>(start.size())) ==
                GSR_INVALID)
                return false;
        return true;
    }

    // One move by the user on turn: the server judges it, the host fetches it and both clients
    // follow. The server's result.
    Gc_Game_StepResult Move(const KELMStepPackage& move) {
        unsigned char bytes[6] = {STEP_MOVE};
        std::memcpy(bytes + 1, &move, sizeof move);
        const int user = Game().m_nTurn;
        const Gc_Game_StepResult result = server->Step(user, bytes, sizeof bytes);
        if (result == GSR_INVALID)
            return result;
        unsigned char relay[16];
        const int length = server->GetLastStep(0, relay, sizeof relay, 0, 0);
        for (auto& client : clients)
            if (client->Step(user, relay, static_cast<unsigned>(length)) != result)
                return GSR_INVALID;
        return result;
    }

    // Puts a position on the running game of every seat: board, side to move, no history.
    void Place(const FenPosition& pos) {
        const int turn = pos.blackToMove ? 1 - RedUser() : RedUser();
        KELMGame* games[3] = {&Game(), &clients[0]->m_Game, &clients[1]->m_Game};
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
