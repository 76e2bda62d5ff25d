// Records replayed on a game of the module's own.
#include "Replay.h"

#include <cstring>

#include "Cli.h"
#include "Fen.h"
#include "Notation.h"

using namespace KELM;

namespace kelm {

namespace {

constexpr int RED_USER = 0, BLACK_USER = 1;

std::vector<char> Copy(const KELMBoard& board) {
    return std::vector<char>(&board[0][0], &board[0][0] + BOARD_POINTS);
}

}  // namespace

Replayed ReplayRecord(const GameRecord& record, int number, const std::string& file) {
    Replayed out;
    FenPosition start;
    const std::string fen = record.startFen.empty() ? std::string(STANDARD_FEN) : record.startFen;
    if (!ParseFen(fen, start) && !ParseFen(fen + " w", start))
        Fail(EXIT_REFUSED, Where(file, record.startFenLine, fen) + "not a Xiangqi FEN");
    std::memcpy(out.start, start.board, sizeof out.start);
    out.blackFirst = start.blackToMove;

    // A game in play from the start position, red user 0 and black user 1, with no move limit.
    std::vector<unsigned char> package(START_PACKAGE_SIZE, 0);
    auto& p = *reinterpret_cast<KELMStartPackage*>(package.data());
    p.nTurn = static_cast<signed char>(start.blackToMove ? BLACK_USER : RED_USER);
    p.bStarted = 1;
    p.bNormal = 1;
    p.nRequester = -1;
    p.nBlackUser = BLACK_USER;
    std::memset(p.nRequestLeft, 3, sizeof p.nRequestLeft);
    std::memcpy(p.nMap, start.board, sizeof p.nMap);
    WriteLe32(p.nMaxSteps, 0x7FFFFFFF);
    KELMGame game;
    game.DoInitStep(p.nTurn, p);

    bool over = false;
    for (std::size_t ply = 0; ply < record.moves.size(); ++ply) {
        const MoveToken& token = record.moves[ply];
        const std::string where = Where(file, token.line, token.text) + "game " + std::to_string(number) +
                                  ", ply " + std::to_string(ply + 1);
        if (over)
            Fail(EXIT_REFUSED, where + ": the game is already over");
        const int mover = game.m_nTurn;
        const ReadMove read = ReadMoveText(token.text, game, mover);
        if (read.status != ReadMove::Ok && read.refusal == MOVE_LEGAL)
            Fail(EXIT_REFUSED, where + ": " + read.detail);
        const auto bytes = MoveStepBytes(read.move);
        KELMStep step;
        step.Create(bytes.data(), static_cast<unsigned>(bytes.size()));
        if (const int verdict = game._CheckStep(mover, step); verdict != 0)
            Fail(EXIT_REFUSED,
                 where + ": the module refuses " + FormatIccs(read.move) + ": " + VerdictName(verdict));
        out.boards.push_back(Copy(game.m_nCurMap));
        out.moves.push_back(read.move);
        over = game._DoStep(mover, step) == GSR_GAMEOVER;
    }
    out.boards.push_back(Copy(game.m_nCurMap));
    return out;
}

}  // namespace kelm
