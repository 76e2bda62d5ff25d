// Records replayed on a game of the module's own.
#include "Replay.h"

#include <cstring>
#include <utility>

#include "Cli.h"
#include "Fen.h"
#include "Notation.h"

using namespace KELM;

namespace kelm {

namespace {

constexpr int RED_USER = 0, BLACK_USER = 1;

}  // namespace

// The caller's board is the only position that changes. One const game, built at the first call,
// serves all later calls, so replaying a long record builds no KELMGame per move.
void PlayOn(KELMBoard& board, const KELMStepPackage& move) {
    static const KELMGame game;
    game.DoNormalStep(IsBlack(move.item) ? BLACK_USER : RED_USER, move, board);
}

void Replayed::BoardAfter(std::size_t plies, KELMBoard& board) const {
    // board is a reference to an array, so sizeof gives the whole board and not the size of a
    // pointer.
    std::memcpy(board, start, sizeof board);
    // A plies beyond the history stops at the last move: asking for 50 of 40 moves gives the final
    // board, and 0 gives the start.
    for (std::size_t i = 0; i < plies && i < moves.size(); ++i)
        PlayOn(board, moves[i]);
}

Replayed ReplayRecord(const GameRecord& record, int number, const std::string& file,
                      const std::string& readAs) {
    Replayed out;
    FenPosition start;
    const std::string fen = record.startFen.empty() ? std::string(STANDARD_FEN) : record.startFen;
    // A FEN that stops after the piece placement names no side to move, so the second try adds
    // red's "w". Only text that fails both ways is refused.
    if (!ParseFen(fen, start) && !ParseFen(fen + " w", start))
        Fail(EXIT_REFUSED, Where(file, record.startFenLine, fen) + "not a Xiangqi FEN");
    std::memcpy(out.start, start.board, sizeof out.start);
    out.blackFirst = start.blackToMove;

    // A game in play from the start position, red user 0 and black user 1, with no move limit.
    std::vector<unsigned char> package(START_PACKAGE_SIZE, 0);
    // p is a view into package, zeroed above, so a field not set below goes to the game as 0.
    auto& p = *reinterpret_cast<KELMStartPackage*>(package.data());
    p.nTurn = static_cast<signed char>(start.blackToMove ? BLACK_USER : RED_USER);
    p.bStarted = 1;
    p.bNormal = 1;
    p.nRequester = -1;
    p.nBlackUser = BLACK_USER;
    std::memset(p.nRequestLeft, REQUEST_ALLOWANCE, sizeof p.nRequestLeft);
    std::memcpy(p.nMap, start.board, sizeof p.nMap);
    WriteLe32(p.nMaxSteps, NO_MOVE_LIMIT);
    KELMGame game;
    game.DoInitStep(p.nTurn, p);

    bool over = false;
    MoveForms forms = FormsOf(record.moves);
    std::size_t ply = 0;
    for (auto at = record.moves.begin(); at != record.moves.end(); ++at) {
        const MoveToken token = *at;
        // Made only for a message: the file name and the token are escaped letter by letter.
        const auto where = [&] {
            return Where(file, token.line, token.text) + "game " + std::to_string(number) + ", ply " +
                   std::to_string(ply + 1);
        };
        // Tested when a further token turns up, so a last move that ends the game passes and only
        // a move after it fails.
        if (over)
            Fail(EXIT_REFUSED, where() + ": the game is already over");
        const int mover = game.m_nTurn;
        const ReadMove read = ReadRecordMove(at, record.moves.end(), game, mover, forms);
        // A token that failed with a rule refusal, not MOVE_LEGAL, gets past this test, so that
        // _CheckStep below can name the verdict.
        if (read.status != ReadMove::Ok && read.refusal == MOVE_LEGAL)
            Fail(EXIT_REFUSED,
                 where() + ": " + read.detail + (read.status == ReadMove::Malformed ? readAs : ""));
        const auto bytes = MoveStepBytes(read.move);
        KELMStep step;
        step.Create(bytes.data(), static_cast<unsigned>(bytes.size()));
        // The step is judged before _DoStep applies it; 0 means accepted.
        if (const int verdict = game._CheckStep(mover, step); verdict != 0)
            Fail(EXIT_REFUSED,
                 where() + ": the module refuses " + FormatIccs(read.move) + ": " + VerdictName(verdict));
        over = game._DoStep(mover, step) == GSR_GAMEOVER;
        ++ply;
    }
    // The game's history is the moves as played: no take-back happens here.
    out.moves = std::move(game.m_Steps);
    return out;
}

}  // namespace kelm
