// The game's state machine: _CheckStep judges a step without changing anything, _DoStep applies it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KELMLogic.h"
#include "support/GameFixtures.h"

namespace {

using namespace KELM;
using namespace fixtures;

// Wraps raw bytes in a WireStep and returns the verdict of _CheckStep: 0 for acceptance, otherwise
// a refusal code. The game is taken by const reference, so a test can ask for several verdicts on
// the same record without rebuilding it.
int Check(const KELMGame& g, int user, const Bytes& bytes) {
    WireStep step(bytes);
    return g._CheckStep(user, step);
}

// Applies a step without asking _CheckStep first. Tests use it to see what _DoStep itself does
// with a step that the check refuses, which Play would stop.
Gc_Game_StepResult Do(KELMGame& g, int user, const Bytes& bytes) {
    WireStep step(bytes);
    return g._DoStep(user, step);
}

// A step from the user on turn, checked and then applied as the owners do.
Gc_Game_StepResult Play(KELMGame& g, const Bytes& bytes) {
    // The sender is read before the step is applied, because _DoStep may pass the turn on. Two
    // Play calls in a row therefore usually act for the two users alternately.
    const int user = g.m_nTurn;
    WireStep step(bytes);
    const int verdict = g._CheckStep(user, step);
    // EXPECT does not stop the function, so the return below is what keeps a refused step from
    // being applied. The caller then sees GSR_INVALID.
    EXPECT_EQ(verdict, 0) << "step refused";
    if (verdict != 0)
        return GSR_INVALID;
    return g._DoStep(user, step);
}

// Writes the part of an expected record that a move leaves behind: the start square is emptied,
// the target takes the moved piece and the move joins the history. Turn, winner and m_nJiangStatus
// are left to the caller, since they differ from row to row.
void Moved(KELMGame& e, const KELMStepPackage& m) {
    e.m_nCurMap[m.from.row][m.from.col] = 0;
    e.m_nCurMap[m.to.row][m.to.col] = m.item;
    e.m_Steps.push_back(m);
}

// ---- states of a table ------------------------------------------------------------------------

KELMGame Negotiating() {
    KELMGame g;
    g._BeginGame(KELMRuler{});
    // Puts user 0 on turn explicitly, because Play and the table test take the sender from
    // m_nTurn.
    g.m_nTurn = 0;
    return g;
}

// Gives the negotiation a real board, with the cannon of MoveInSettings standing on its start
// square. The refusal of that move then comes from the phase and not from an empty square.
KELMGame NegotiatingOnOpening() {
    KELMGame g = Negotiating();
    CopyBoard(g.m_nCurMap, StandardBoard());
    CopyBoard(g.m_nStartMap, StandardBoard());
    return g;
}

// User 0 has proposed mode 0 with 1200 and 30, so user 1 is on turn and the same three values sent
// again would start the game.
KELMGame AfterProposal() {
    KELMGame g = Negotiating();
    Play(g, SettingBytes(0, 1200, 30));
    return g;
}

// The first 24 plies of a real game: enough history for draw offers and resignations.
KELMGame InPlay() {
    // 24 plies is an even number, so user 0 is on turn again. It is also above the 20 moves that
    // RequestRules shows to be the higher threshold for draw offers and resignations.
    KELMGame g = PlayingGame(StandardBoard());
    PlayIccs(g, {"h2e2", "h9g7", "h0g2", "i9h9", "g3g4", "h7i7", "b0c2", "c6c5",
                 "b2b6", "b9c7", "b6c6", "a9b9", "a0b0", "c9e7", "b0b4", "h9h5",
                 "c6g6", "b7a7", "b4b9", "c7b9", "i0i1", "b9c7", "i1b1", "c7d5"});
    return g;
}

// User 0 has asked for a take-back and user 1 is on turn to answer it. The user byte 0 in the
// request is the sender's own index, which a new request has to carry.
KELMGame RegretPending() {
    KELMGame g = InPlay();
    Play(g, RequestBytes(REQ_REGRET, 0));
    return g;
}

// As RegretPending, but with a draw offer: requester 0, user 1 on turn, allowance not yet charged.
KELMGame DrawPending() {
    KELMGame g = InPlay();
    Play(g, RequestBytes(REQ_DRAW, 0));
    return g;
}

// Red's chariot can take black's general.
const KELMStepPackage kTakeGeneral = Move(kRedChariot, 5, 4, 9, 4);
// The chariot on row 5, column 4 has rows 6 to 8 free before the black general on row 9. The red
// general stands on column 3, so the generals do not face each other whatever the chariot does.
KELMGame CaptureReady() {
    KELMGame g = PlayingGame(
        BoardWith({{0, 3, kRedGeneral}, {5, 4, kRedChariot}, {6, 0, kBlackPawn}, {9, 4, kBlackGeneral}}));
    // The capture rows do not mention this status in their expected changes, so they expect it to
    // be JIANG_CHECK still after the general is taken.
    g.m_nJiangStatus[0] = JIANG_CHECK;  // the chariot already checks
    return g;
}

KELMGame CaptureAtTheLimit() {
    KELMGame g = CaptureReady();
    // With an empty history and a limit of 1, the first move both takes the general and reaches
    // the limit. The record thus shows which of the two endings decides the winner.
    g.m_nMaxSteps = 1;
    return g;
}

// Red's chariot can give check.
const KELMStepPackage kGiveCheck = Move(kRedChariot, 5, 0, 5, 4);
// Moving the chariot from column 0 to column 4 on row 5 attacks the general on row 9 over the
// empty rows 6 to 8. It is a check and not a capture, so the game can go on.
KELMGame CheckReady() {
    return PlayingGame(BoardWith({{0, 3, kRedGeneral}, {5, 0, kRedChariot}, {9, 4, kBlackGeneral}}));
}

KELMGame CheckAtTheLimit() {
    KELMGame g = CheckReady();
    // The first move reaches the limit, so the same checking move that continues the game from
    // CheckReady ends it here.
    g.m_nMaxSteps = 1;
    g.m_nWinner = 1;  // a stale value, so that the draw's write shows
    return g;
}

KELMGame DeclineReady() {
    KELMGame g = Negotiating();
    g.m_nWinner = 0;  // a stale value, so that the write shows
    return g;
}

// Builds a start package whose allowances and times differ between the two users, so that swapped
// entries would show in the comparison. For example, user 0 gets 900 and 20 where user 1 gets 800
// and 25.
StartFields LoadedFields() {
    StartFields s;
    s.turn = 1;
    s.mode = 2;
    s.normal = 0;
    s.blackUser = 0;
    s.requestLeft[0][0] = 2;
    s.requestLeft[0][1] = 1;
    s.requestLeft[1][0] = 3;
    s.requestLeft[1][1] = 0;
    s.totalTime[0] = 900;
    s.totalTime[1] = 800;
    s.stepTime[0] = 20;
    s.stepTime[1] = 25;
    s.maxSteps = 250;
    Board b = StandardBoard();
    for (const char* text : {"h2e2", "h9g7"}) {
        s.moves.push_back(IccsMove(text, b.cells));
        // The copy of the board has to follow the moves, because IccsMove is given the current
        // cells to build the next move from.
        ApplyRaw(b, s.moves.back());
    }
    return s;
}

// ---- the state table, row by row -------------------------------------------------------------

struct MachineRow {
    const char* name;
    // State and step are functions, so each test builds its own record and bytes when it runs.
    // Lambdas without captures convert to these pointers, which is why the rows can hold them
    // inline.
    KELMGame (*state)();
    Bytes (*step)();
    int check;
    Gc_Game_StepResult result;           // of _DoStep, when the check is 0
    // Starts from a copy of the record before the step, so a field that the function does not
    // touch is expected to be unchanged. It is nullptr in the rows whose step is refused.
    void (*change)(KELMGame& expected);  // what _DoStep changes, applied to the record before it
};

const MachineRow kRows[] = {
    {"SettingsDeclined", DeclineReady, [] { return SettingBytes(255, 0, 0); }, 0, GSR_GAMEOVER,
     [](KELMGame& e) { e.m_nWinner = -1; }},
    {"SettingsNewProposal", Negotiating, [] { return SettingBytes(0, 1200, 30); }, 0, GSR_CONTINUE,
     [](KELMGame& e) {
         // One proposal sets the times of both users, not just those of the sender.
         e.m_nTotalTime[0] = e.m_nTotalTime[1] = 1200;
         e.m_nStepTime[0] = e.m_nStepTime[1] = 30;
         e.m_nMode = 0;
         e.m_nTurn = 1;
     }},
    {"SettingsRepeatedProposal", AfterProposal, [] { return SettingBytes(0, 1200, 30); }, 0, GSR_CONTINUE,
     [](KELMGame& e) {
         // The values are already stored from the first proposal, so repeating them changes only
         // the started flag and the turn. The sender is user 1, and the turn goes to user 0.
         e.m_bStarted = 1;
         e.m_nTurn = 0;
     }},
    {"SettingsModeOutOfRange", Negotiating, [] { return SettingBytes(4, 1200, 30); }, -1, GSR_INVALID,
     nullptr},
    {"SettingsTimeOutOfRange", Negotiating, [] { return SettingBytes(0, 86400, 30); }, -1, GSR_INVALID,
     nullptr},
    {"StartInSettings", Negotiating, [] { return LoadedFields().StepBytes(); }, 0, GSR_CONTINUE,
     [](KELMGame& e) { LoadInto(e, LoadedFields()); }},
    {"MoveInSettings", NegotiatingOnOpening, [] { return MoveBytes(Move(kRedCannon, 2, 7, 2, 4)); }, -1,
     GSR_INVALID, nullptr},
    {"RequestInSettings", Negotiating, [] { return RequestBytes(REQ_LOSE, 0); }, -1, GSR_INVALID, nullptr},
    {"SettingInPlay", InPlay, [] { return SettingBytes(0, 1200, 30); }, -1, GSR_INVALID, nullptr},
    {"DeclineInPlay", InPlay, [] { return SettingBytes(255, 0, 0); }, -1, GSR_INVALID, nullptr},
    {"StartInPlay", InPlay, [] { return StartFields{}.StepBytes(); }, -1, GSR_INVALID, nullptr},
    {"MoveTakingAGeneral", CaptureReady, [] { return MoveBytes(kTakeGeneral); }, 0, GSR_GAMEOVER,
     [](KELMGame& e) {
         Moved(e, kTakeGeneral);
         // The mover wins, and the turn is not passed on when the game ends: m_nTurn is expected
         // to stay 0.
         e.m_nWinner = 0;
     }},
    {"MoveReachingTheLimit", CheckAtTheLimit, [] { return MoveBytes(kGiveCheck); }, 0, GSR_GAMEOVER,
     [](KELMGame& e) {
         Moved(e, kGiveCheck);
         e.m_nJiangStatus[0] = JIANG_CHECK;
         // Reaching the limit without a capture is a draw, written as -1 over the stale 1. The
         // check status is still updated for this last move.
         e.m_nWinner = -1;
     }},
    {"MoveTakingAGeneralAtTheLimit", CaptureAtTheLimit, [] { return MoveBytes(kTakeGeneral); }, 0,
     GSR_GAMEOVER,
     [](KELMGame& e) {
         Moved(e, kTakeGeneral);
         // Both endings apply, and the capture decides: the winner is user 0 and not the -1 of a
         // draw.
         e.m_nWinner = 0;
     }},
    {"OtherLegalMove", CheckReady, [] { return MoveBytes(kGiveCheck); }, 0, GSR_CONTINUE,
     [](KELMGame& e) {
         Moved(e, kGiveCheck);
         // The status is stored under the index of the user who gives the check, here 0, not under
         // the user whose general is attacked.
         e.m_nJiangStatus[0] = JIANG_CHECK;
         e.m_nTurn = 1;
     }},
    {"IllegalMove", CheckReady, [] { return MoveBytes(Move(kRedChariot, 5, 0, 6, 1)); }, MOVE_ILLEGAL,
     GSR_INVALID, nullptr},
    {"RequestRegret", InPlay, [] { return RequestBytes(REQ_REGRET, 0); }, 0, GSR_CONTINUE,
     [](KELMGame& e) {
         e.m_nRequest = REQ_REGRET;
         // An offer records both its kind and its sender. The requester is needed later, when a
         // refusal has to be charged to the right user.
         e.m_nRequester = 0;
         e.m_nTurn = 1;
     }},
    {"RequestDraw", InPlay, [] { return RequestBytes(REQ_DRAW, 0); }, 0, GSR_CONTINUE,
     [](KELMGame& e) {
         e.m_nRequest = REQ_DRAW;
         e.m_nRequester = 0;
         e.m_nTurn = 1;
     }},
    {"RequestResign", InPlay, [] { return RequestBytes(REQ_RESIGN, 0); }, 0, GSR_GAMEOVER,
     [](KELMGame& e) {
         // A resignation stores its kind and makes the other user the winner, 1 - 0 = 1. Unlike an
         // offer it sets no requester and leaves the turn alone.
         e.m_nRequest = REQ_RESIGN;
         e.m_nWinner = 1;
     }},
    {"RequestLose", InPlay, [] { return RequestBytes(REQ_LOSE, 0); }, 0, GSR_GAMEOVER,
     [](KELMGame& e) {
         e.m_nRequest = REQ_LOSE;
         e.m_nWinner = 1;
     }},
    {"RequestKindAboveFour", InPlay, [] { return RequestBytes(9, 0); }, 0, GSR_GAMEOVER,
     [](KELMGame& e) {
         // Kinds above those with a name take the same path as a resignation: the kind is kept as
         // sent and the opponent wins.
         e.m_nRequest = 9;
         e.m_nWinner = 1;
     }},
    {"AnswerRefusingRegret", RegretPending, [] { return RequestBytes(REQ_REGRET, 0xFF); }, 0, GSR_CONTINUE,
     [](KELMGame& e) {
         // The allowance of requester 0 drops from 3 to 2, index 0 being the entry for take-backs.
         // Clearing the kind and the requester afterwards makes room for a new request.
         e.m_nRequestLeft[0][0] = 2;
         e.m_nRequest = 0;
         e.m_nRequester = -1;
         e.m_nTurn = 0;
     }},
    {"AnswerRefusingDraw", DrawPending, [] { return RequestBytes(REQ_DRAW, 0xFF); }, 0, GSR_CONTINUE,
     [](KELMGame& e) {
         // Index 1 holds the draw allowance, so a refused draw leaves the take-back allowance at
         // index 0 as it was.
         e.m_nRequestLeft[0][1] = 2;
         e.m_nRequest = 0;
         e.m_nRequester = -1;
         e.m_nTurn = 0;
     }},
    // Any user byte but 255 accepts, 0x80 (-128) included.
    {"AnswerAcceptingRegret", RegretPending, [] { return RequestBytes(REQ_REGRET, 0x80); }, 0, GSR_CONTINUE,
     [](KELMGame& e) {
         // Two moves go, one by each side, leaving 22 of the 24. The history is shortened first,
         // because the board is then replayed from what remains.
         e.m_Steps.resize(e.m_Steps.size() - 2);
         // The expected board is rebuilt from the opening and not by undoing moves: a move stores
         // the moved piece, and putting back a captured one would need more than that.
         CopyBoard(e.m_nCurMap, StandardBoard());
         for (const KELMStepPackage& m : e.m_Steps) {
             e.m_nCurMap[m.from.row][m.from.col] = 0;
             e.m_nCurMap[m.to.row][m.to.col] = m.item;
         }
         e.m_nRequest = 0;
         e.m_nRequester = -1;
         e.m_nTurn = 0;
     }},
    {"AnswerAcceptingDraw", DrawPending, [] { return RequestBytes(REQ_DRAW, 0); }, 0, GSR_GAMEOVER,
     [](KELMGame& e) {
         // An accepted draw ends the game with winner -1. The pending request is cleared, no
         // allowance is charged and the turn stays with the user who answered.
         e.m_nWinner = -1;
         e.m_nRequest = 0;
         e.m_nRequester = -1;
     }},
    {"AnswerOfAnotherKindToRegret", RegretPending, [] { return RequestBytes(REQ_DRAW, 0xFF); }, -1,
     GSR_INVALID, nullptr},
    {"AnswerOfAnotherKindToDraw", DrawPending, [] { return RequestBytes(REQ_RESIGN, 1); }, -1, GSR_INVALID,
     nullptr},
    {"MoveWhileRequestPending", DrawPending, [] { return MoveBytes(Move(kBlackPawn, 6, 8, 5, 8)); }, 0,
     GSR_CONTINUE,
     [](KELMGame& e) {
         // The move is carried out as usual and the expected record keeps the draw offer of user
         // 0, since neither m_nRequest nor m_nRequester is changed here.
         Moved(e, Move(kBlackPawn, 6, 8, 5, 8));
         e.m_nJiangStatus[1] = JIANG_NONE;
         e.m_nTurn = 0;
     }},
};

class StateTable : public ::testing::TestWithParam<MachineRow> {};

// Runs the check and the step on one WireStep, as the owners do, and compares whole records around
// each. A refused row ends after the check; an accepted one goes on to compare the record with the
// row's expected change.
TEST_P(StateTable, RowHolds) {
    const MachineRow& row = GetParam();
    KELMGame g = row.state();
    // A full copy is needed twice: to show that the check changed nothing, and as the base of the
    // expected record after the step.
    const KELMGame before = g;
    const int user = g.m_nTurn;
    WireStep step(row.step());
    EXPECT_EQ(g._CheckStep(user, step), row.check);
    EXPECT_TRUE(SameGame(before, g));
    if (row.check != 0 || row.change == nullptr)
        return;

    const Bytes sent = row.step();
    EXPECT_EQ(g._DoStep(user, step), row.result);
    KELMGame expected = before;
    row.change(expected);
    EXPECT_TRUE(SameGame(expected, g));
    Bytes after(sent.size());
    // Packing the step again after _DoStep gives its bytes back. The length is asserted first,
    // because the comparison below means little if the buffer was filled only in part.
    ASSERT_EQ(step.Package(after.data(), static_cast<unsigned>(after.size())), static_cast<int>(sent.size()));
    EXPECT_EQ(after, sent) << "_DoStep changed the step";
}

INSTANTIATE_TEST_SUITE_P(Rows, StateTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the turn ---------------------------------------------------------------------------------

// A step from anyone but the user on turn is refused by both operations and changes nothing.
TEST(Turn, StepsFromAnotherUserAreRefused) {
    struct Case {
        KELMGame (*state)();
        Bytes step;
    };
    // The steps cover settings, declines, start packages, moves, requests, answers and an unknown
    // kind. Several would be accepted from the user on turn, so there only the sender can be the
    // reason for the refusal.
    const Case cases[] = {
        {Negotiating, SettingBytes(0, 1200, 30)},
        {Negotiating, SettingBytes(255, 0, 0)},
        {Negotiating, StartFields{}.StepBytes()},
        {InPlay, MoveBytes(Move(kBlackPawn, 6, 8, 5, 8))},
        {InPlay, MoveBytes(Move(kRedPawn, 3, 8, 4, 8))},
        {InPlay, RequestBytes(REQ_LOSE, 1)},
        {InPlay, RequestBytes(REQ_DRAW, 1)},
        {RegretPending, RequestBytes(REQ_REGRET, 0)},
        {DrawPending, RequestBytes(REQ_DRAW, 0xFF)},
        {InPlay, Bytes{7}},
    };
    for (const Case& c : cases) {
        KELMGame g = c.state();
        const KELMGame before = g;
        // The last value equals the user on turn in its low 8 bits: 256 + 1 = 257 becomes 1 when
        // narrowed to a byte. It would pass if the user were cut to the type of m_nTurn before the
        // comparison.
        for (const int user : {1 - g.m_nTurn, -1, 2, 256 + g.m_nTurn}) {
            EXPECT_EQ(Check(g, user, c.step), -1) << "kind " << int{c.step[0]} << ", user " << user;
            EXPECT_EQ(Do(g, user, c.step), GSR_INVALID) << "kind " << int{c.step[0]} << ", user " << user;
            EXPECT_TRUE(SameGame(before, g));
        }
    }
}

// A record whose turn is -1 accepts a start package from user -1, but nothing that would
// index the per-user fields with -1.
TEST(Turn, UserMinusOneMaySendOnlyAStartPackage) {
    KELMGame g;
    ASSERT_EQ(g.m_nTurn, -1);
    EXPECT_EQ(Check(g, -1, SettingBytes(0, 1200, 30)), -1);
    EXPECT_EQ(Check(g, -1, SettingBytes(255, 0, 0)), -1);
    // The user byte 0xFF reads as -1 and so matches the sender. The refusal therefore cannot be
    // put down to a wrong user byte.
    EXPECT_EQ(Check(g, -1, RequestBytes(REQ_LOSE, 0xFF)), -1);
    KELMGame started = PlayingGame(StandardBoard(), 1, -1);
    EXPECT_EQ(Check(started, -1, MoveBytes(Move(kRedCannon, 2, 7, 2, 4))), -1);
    EXPECT_EQ(Check(started, -1, RequestBytes(REQ_LOSE, 0xFF)), -1);

    StartFields fields;
    // The package itself names the user on turn after loading, which is how the record leaves the
    // turn of -1.
    fields.turn = 0;
    EXPECT_EQ(Check(g, -1, fields.StepBytes()), 0);
    EXPECT_EQ(Do(g, -1, fields.StepBytes()), GSR_CONTINUE);
    EXPECT_EQ(g.m_nTurn, 0);
    EXPECT_EQ(g.m_bStarted, 1);
}

// A turn and the value expected after it passes. The sum is computed as int, so 127 + 1 = 128
// gives 0 without overflow, and -128 + 1 = -127 gives -1.
struct TurnCase {
    signed char turn;
    signed char next;
};

class TurnPassing : public ::testing::TestWithParam<TurnCase> {};

// (turn + 1) % 2 on the signed turn, the remainder taking the dividend's sign: -2 gives -1.
TEST_P(TurnPassing, UnknownKindPassesTheTurnAndNothingElse) {
    KELMGame g = InPlay();
    g.m_nTurn = GetParam().turn;
    const KELMGame before = g;
    for (const unsigned char kind : {4, 200}) {
        KELMGame h = before;
        // The two operations differ here: _CheckStep refuses the kind, while _DoStep, called
        // without the check, still passes the turn. The sender equals m_nTurn, so the turn rule is
        // not what refuses it.
        EXPECT_EQ(Check(h, GetParam().turn, Bytes{kind}), -1);
        EXPECT_EQ(Do(h, GetParam().turn, Bytes{kind}), GSR_CONTINUE);
        KELMGame expected = before;
        expected.m_nTurn = GetParam().next;
        EXPECT_TRUE(SameGame(expected, h));
    }
}

// A test name from a signed value: -1 becomes Minus1 (names take letters, digits and _ only).
std::string SignedName(int value) {
    // The value is widened before the sign is changed, because negating the smallest int would
    // overflow.
    return value < 0 ? "Minus" + std::to_string(-static_cast<long long>(value)) : std::to_string(value);
}

INSTANTIATE_TEST_SUITE_P(Turns, TurnPassing,
                         ::testing::Values(TurnCase{0, 1}, TurnCase{1, 0}, TurnCase{-1, 0}, TurnCase{-2, -1},
                                           TurnCase{-3, 0}, TurnCase{2, 1}, TurnCase{127, 0},
                                           TurnCase{-128, -1}),
                         [](const auto& info) {
                             return "Turn" + SignedName(info.param.turn) + "Next" +
                                    SignedName(info.param.next);
                         });

// Kinds 4..255 are never accepted, in either phase.
TEST(UnknownKind, IsRefusedInEveryPhase) {
    for (KELMGame (*state)() : {Negotiating, InPlay, DrawPending}) {
        const KELMGame g = state();
        for (const unsigned char kind : {4, 5, 0x7F, 0x80, 0xFF})
            EXPECT_EQ(Check(g, g.m_nTurn, Bytes{kind}), -1) << int{kind};
    }
}

// ---- settings ---------------------------------------------------------------------------------

struct SettingCase {
    unsigned char mode;
    std::uint32_t total;
    std::uint32_t perStep;
    int expected;
};

class SettingBounds : public ::testing::TestWithParam<SettingCase> {};

// The accepted ranges are modes 0 to 3, total times 120 to 86399 and step times 10 to 3599, with
// rows on both sides of the limits. Mode 255 is the decline, for which the times are not judged:
// even 0 and 0xFFFFFFFF pass.
TEST_P(SettingBounds, AcceptsExactlyTheRanges) {
    const SettingCase& c = GetParam();
    for (const int user : {0, 1}) {
        KELMGame g = Negotiating();
        g.m_nTurn = static_cast<signed char>(user);
        EXPECT_EQ(Check(g, user, SettingBytes(c.mode, c.total, c.perStep)), c.expected) << "user " << user;
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, SettingBounds,
                         ::testing::Values(SettingCase{0, 120, 10, 0}, SettingCase{0, 86399, 3599, 0},
                                           SettingCase{0, 119, 30, -1}, SettingCase{0, 86400, 30, -1},
                                           SettingCase{0, 1200, 9, -1}, SettingCase{0, 1200, 3600, -1},
                                           SettingCase{3, 1200, 30, 0}, SettingCase{4, 1200, 30, -1},
                                           SettingCase{254, 1200, 30, -1}, SettingCase{0, 0, 0, -1},
                                           SettingCase{1, 0xFFFFFFFF, 30, -1},
                                           SettingCase{2, 1200, 0x80000000, -1}, SettingCase{255, 0, 0, 0},
                                           SettingCase{255, 0xFFFFFFFF, 0xFFFFFFFF, 0},
                                           SettingCase{255, 1200, 30, 0}),
                         [](const auto& info) {
                             // All three values go into the name so that the rows get different
                             // names, for example Mode0Total120Step10Accepted. The mode is
                             // promoted to int and so appears as a number.
                             const SettingCase& c = info.param;
                             return "Mode" + std::to_string(c.mode) + "Total" + std::to_string(c.total) +
                                    "Step" + std::to_string(c.perStep) +
                                    (c.expected == 0 ? "Accepted" : "Refused");
                         });

// The game starts at the first proposal that repeats the previous one in all three values.
TEST(Negotiation, StartsWhenAProposalIsRepeated) {
    KELMGame g = Negotiating();
    EXPECT_EQ(Play(g, SettingBytes(0, 1200, 30)), GSR_CONTINUE);
    EXPECT_EQ(g.m_bStarted, 0);
    EXPECT_EQ(g.m_nTurn, 1);
    EXPECT_EQ(Play(g, SettingBytes(0, 1200, 30)), GSR_CONTINUE);
    EXPECT_EQ(g.m_bStarted, 1);
    // User 1 repeated the proposal, so the turn passes to user 0, who makes the first move. The
    // starting user follows from who repeats and is not fixed.
    EXPECT_EQ(g.m_nTurn, 0);
    EXPECT_EQ(g.m_nMode, 0);
    for (int u = 0; u < 2; ++u) {
        EXPECT_EQ(g.m_nTotalTime[u], 1200);
        EXPECT_EQ(g.m_nStepTime[u], 30);
    }
}

// A counter-proposal that differs in any one value (total time, mode, time per step) does not start
// the game, is written into both users' entries, and starts it once the other side repeats it.
struct CounterCase {
    const char* name;
    unsigned char mode;
    std::uint32_t total, perStep;
};

class CounterProposal : public ::testing::TestWithParam<CounterCase> {};

// User 0 proposes, user 1 counters with one value changed, and user 0 repeats the counter. The
// second step must be compared with the stored proposal before it overwrites it, otherwise any
// counter would look like a repetition.
TEST_P(CounterProposal, NeedsRepeatingItself) {
    const CounterCase& c = GetParam();
    KELMGame g = Negotiating();
    Play(g, SettingBytes(0, 1200, 30));
    Play(g, SettingBytes(c.mode, c.total, c.perStep));
    EXPECT_EQ(g.m_bStarted, 0);
    EXPECT_EQ(g.m_nTurn, 0);
    EXPECT_EQ(g.m_nMode, c.mode);
    for (int u = 0; u < 2; ++u) {
        EXPECT_EQ(g.m_nTotalTime[u], static_cast<std::int32_t>(c.total));
        EXPECT_EQ(g.m_nStepTime[u], static_cast<std::int32_t>(c.perStep));
    }
    Play(g, SettingBytes(c.mode, c.total, c.perStep));
    EXPECT_EQ(g.m_bStarted, 1);
    // Here the third proposal starts the game. It comes from user 0, so user 1 is on turn, the
    // reverse of a game started by the second proposal.
    EXPECT_EQ(g.m_nTurn, 1);
    EXPECT_EQ(g.m_nMode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Negotiation, CounterProposal,
                         ::testing::Values(CounterCase{"TotalTime", 0, 600, 30},
                                           CounterCase{"Mode", 2, 1200, 30},
                                           CounterCase{"StepTime", 0, 1200, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fresh from _BeginGame the times are 0, which no valid proposal repeats, even in the same mode.
TEST(Negotiation, FirstProposalNeverStarts) {
    KELMRuler ruler;
    // The mode is made equal to that of the proposal below, so only the times of 0 keep the first
    // proposal from counting as a repetition.
    ruler.m_nMode = 0;
    KELMGame g;
    g._BeginGame(ruler);
    g.m_nTurn = 1;
    ASSERT_EQ(g.m_nMode, 0);
    EXPECT_EQ(Play(g, SettingBytes(0, 1200, 30)), GSR_CONTINUE);
    EXPECT_EQ(g.m_bStarted, 0);
    EXPECT_EQ(g.m_nTurn, 0);
}

// ---- requests ---------------------------------------------------------------------------------

struct RequestCase {
    const char* name;
    unsigned char kind;
    // Selects the number of moves needed for a draw offer, a resignation or an unknown kind: 20
    // when it is 1, and 10 when it is 0.
    unsigned char normal;
    int moves;
    int user;
    unsigned char regretLeft;  // the sender's; the other user holds the opposite
    unsigned char drawLeft;
    int expected;
    // The default keeps most rows short. Rows testing the byte itself give a value, such as 0xFF,
    // which reads as -1 and matches neither user.
    int userByte = -2;  // -2: the sender's own index
};

const RequestCase kRequestCases[] = {
    {"RegretWithTwoMoves", REQ_REGRET, 1, 2, 0, 1, 0, 0},
    {"RegretWithOneMove", REQ_REGRET, 1, 1, 0, 3, 3, -1},
    {"RegretWithNoMoves", REQ_REGRET, 0, 0, 1, 3, 3, -1},
    {"RegretWithoutAllowance", REQ_REGRET, 1, 30, 0, 0, 3, -1},
    {"RegretUser1OwnAllowance", REQ_REGRET, 1, 30, 1, 1, 0, 0},
    {"RegretUser1WithoutAllowance", REQ_REGRET, 1, 30, 1, 0, 3, -1},
    {"DrawAt19Normal", REQ_DRAW, 1, 19, 0, 3, 3, -1},
    {"DrawAt20Normal", REQ_DRAW, 1, 20, 0, 0, 1, 0},
    {"DrawAt9FromFile", REQ_DRAW, 0, 9, 1, 3, 3, -1},
    {"DrawAt10FromFile", REQ_DRAW, 0, 10, 1, 3, 3, 0},
    {"DrawWithoutAllowance", REQ_DRAW, 1, 40, 0, 3, 0, -1},
    {"DrawUser1WithoutAllowance", REQ_DRAW, 0, 40, 1, 3, 0, -1},
    {"ResignAt19Normal", REQ_RESIGN, 1, 19, 0, 3, 3, -1},
    {"ResignAt20NoAllowanceNeeded", REQ_RESIGN, 1, 20, 0, 0, 0, 0},
    {"ResignAt9FromFile", REQ_RESIGN, 0, 9, 1, 3, 3, -1},
    {"ResignAt10FromFile", REQ_RESIGN, 0, 10, 1, 3, 3, 0},
    {"LoseWithNoMoves", REQ_LOSE, 1, 0, 0, 0, 0, 0},
    {"LoseWithNoMovesUser1", REQ_LOSE, 0, 0, 1, 0, 0, 0},
    {"Kind5At19Normal", 5, 1, 19, 0, 3, 3, -1},
    {"Kind5At20Normal", 5, 1, 20, 0, 0, 0, 0},
    {"Kind200At10FromFile", 200, 0, 10, 1, 3, 3, 0},
    {"Kind255At9FromFile", 255, 0, 9, 0, 3, 3, -1},
    {"KindZero", 0, 1, 40, 0, 3, 3, -1},
    {"UserByteOfTheOtherUser", REQ_DRAW, 1, 40, 0, 3, 3, -1, 1},
    {"UserByteMinusOne", REQ_LOSE, 1, 40, 1, 3, 3, -1, 0xFF},
    {"UserByteTwo", REQ_LOSE, 1, 40, 0, 3, 3, -1, 2},
};

class RequestRules : public ::testing::TestWithParam<RequestCase> {};

// Shows what each kind needs. A take-back needs two moves and allowance; a draw offer needs the
// threshold and allowance; a resignation or a kind above the named ones needs the threshold alone;
// REQ_LOSE needs neither. Kind 0 is refused even with 40 moves and full allowance.
TEST_P(RequestRules, NeedTheirMovesAndAllowance) {
    const RequestCase& c = GetParam();
    KELMGame g = PlayingGame(StandardBoard(), 1, static_cast<signed char>(c.user));
    g.m_bNormal = c.normal;
    // The same move is repeated just to give the history its length. The board is not replayed, so
    // these entries need not form a playable game.
    g.m_Steps.assign(static_cast<std::size_t>(c.moves), Move(kRedPawn, 3, 0, 4, 0));
    g.m_nRequestLeft[c.user][0] = c.regretLeft;
    g.m_nRequestLeft[c.user][1] = c.drawLeft;
    // The other user gets 0 where the sender has some, and 3 where the sender has none. A check
    // that read the wrong user's entry would thus give the opposite verdict.
    g.m_nRequestLeft[1 - c.user][0] = c.regretLeft ? 0 : 3;
    g.m_nRequestLeft[1 - c.user][1] = c.drawLeft ? 0 : 3;
    const int userByte = c.userByte == -2 ? c.user : c.userByte;
    EXPECT_EQ(Check(g, c.user, RequestBytes(c.kind, static_cast<unsigned char>(userByte))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestRules, ::testing::ValuesIn(kRequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A game ended by a request keeps its kind: no new request is taken on that record.
TEST(Requests, AnEndingRequestBlocksNewOnes) {
    KELMGame g = InPlay();
    ASSERT_EQ(Play(g, RequestBytes(REQ_RESIGN, 0)), GSR_GAMEOVER);
    EXPECT_EQ(g.m_nRequester, -1);
    EXPECT_EQ(g.m_nTurn, 0);
    EXPECT_EQ(Check(g, 0, RequestBytes(REQ_LOSE, 0)), -1);
    EXPECT_EQ(Check(g, 0, RequestBytes(REQ_DRAW, 0)), -1);
    // The record is not locked: a move from the user on turn is still judged on its merits.
    EXPECT_EQ(Check(g, 0, MoveBytes(IccsMove("b1b4", g.m_nCurMap))), 0);
}

// Only refusals use allowance: three refused offers exhaust it, accepted take-backs never do.
TEST(Requests, OnlyRefusalsUseAllowance) {
    KELMGame g = InPlay();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Play(g, RequestBytes(REQ_DRAW, 0)), GSR_CONTINUE);
        // User 1 sends this one, as the answer. The byte 0xFF refuses, and each of the three
        // rounds takes one from user 0's draw allowance: 3, 2, 1, 0.
        ASSERT_EQ(Play(g, RequestBytes(REQ_DRAW, 0xFF)), GSR_CONTINUE);
        EXPECT_EQ(g.m_nTurn, 0) << "the requester moves on";
    }
    EXPECT_EQ(g.m_nRequestLeft[0][1], 0);
    EXPECT_EQ(g.m_nRequestLeft[1][1], 3);
    EXPECT_EQ(Check(g, 0, RequestBytes(REQ_DRAW, 0)), -1);

    const std::size_t moves = g.m_Steps.size();
    for (int i = 1; i <= 4; ++i) {
        ASSERT_EQ(Play(g, RequestBytes(REQ_REGRET, 0)), GSR_CONTINUE);
        // The same bytes as the line above mean something else here. From user 0 the byte 0 named
        // the sender of a request; from user 1 it is an answer, and a value other than 255
        // accepts.
        ASSERT_EQ(Play(g, RequestBytes(REQ_REGRET, 0)), GSR_CONTINUE);
        // The history shrinks from 24 to 22, 20, 18 and 16 moves. Four rounds are one more than
        // the allowance of 3, so charging accepted take-backs would refuse the last one.
        EXPECT_EQ(g.m_Steps.size(), moves - 2 * static_cast<std::size_t>(i));
        EXPECT_EQ(g.m_nTurn, 0);
    }
    EXPECT_EQ(g.m_nRequestLeft[0][0], 3);
    ASSERT_EQ(Play(g, RequestBytes(REQ_REGRET, 0)), GSR_CONTINUE);
    ASSERT_EQ(Play(g, RequestBytes(REQ_REGRET, 0xFF)), GSR_CONTINUE);
    EXPECT_EQ(g.m_nRequestLeft[0][0], 2);
    EXPECT_EQ(g.m_nRequestLeft[1][0], 3);
}

// A refusal charges the requester, not the user who answers.
TEST(Requests, RefusalChargesTheRequester) {
    KELMGame g = InPlay();
    ASSERT_TRUE(PlayIccs(g, {"b1b4"}));
    ASSERT_EQ(g.m_nTurn, 1);
    ASSERT_EQ(Play(g, RequestBytes(REQ_DRAW, 1)), GSR_CONTINUE);
    EXPECT_EQ(g.m_nRequester, 1);
    ASSERT_EQ(Play(g, RequestBytes(REQ_DRAW, 0xFF)), GSR_CONTINUE);
    EXPECT_EQ(g.m_nRequestLeft[1][1], 2);
    EXPECT_EQ(g.m_nRequestLeft[0][1], 3);
    EXPECT_EQ(g.m_nTurn, 1);
}

// After an accepted take-back the requester, here the black user 1, is on turn again and the
// board is the one two moves back.
TEST(Requests, AcceptedTakeBackReturnsTheTurnToTheRequester) {
    KELMGame g = InPlay();
    ASSERT_TRUE(PlayIccs(g, {"b1b4", "d5c3", "g6a6"}));
    // Builds the target by playing one move from InPlay instead of three. The take-back should
    // drop d5c3 and g6a6, that is, the requester's last move and the reply to it.
    const KELMGame twoBack = [] {
        KELMGame h = InPlay();
        PlayIccs(h, {"b1b4"});
        return h;
    }();
    ASSERT_EQ(g.m_nTurn, 1);
    ASSERT_EQ(Play(g, RequestBytes(REQ_REGRET, 1)), GSR_CONTINUE);
    // User 0 answers with byte 1, which accepts just as 0 does, since only 255 refuses.
    ASSERT_EQ(Play(g, RequestBytes(REQ_REGRET, 1)), GSR_CONTINUE);
    EXPECT_EQ(g.m_nTurn, 1);
    EXPECT_EQ(g.m_Steps, twoBack.m_Steps);
    EXPECT_EQ(BoardOf(g.m_nCurMap), BoardOf(twoBack.m_nCurMap));
    EXPECT_EQ(g.m_nRequestLeft[1][0], 3);
}

// While a request is pending a move may be played instead of an answer; the request stays, and
// the requester, on turn again, can only move or send the pending kind, which is an answer.
TEST(Requests, PendingRequestSurvivesMoves) {
    KELMGame g = DrawPending();
    // User 1 may not start a different request while the draw offer is open, not even REQ_LOSE,
    // which otherwise needs neither moves nor allowance.
    EXPECT_EQ(Check(g, 1, RequestBytes(REQ_REGRET, 1)), -1);
    EXPECT_EQ(Check(g, 1, RequestBytes(REQ_LOSE, 1)), -1);
    ASSERT_EQ(Play(g, MoveBytes(Move(kBlackPawn, 6, 8, 5, 8))), GSR_CONTINUE);
    EXPECT_EQ(g.m_nRequest, REQ_DRAW);
    EXPECT_EQ(g.m_nRequester, 0);
    ASSERT_EQ(g.m_nTurn, 0);

    EXPECT_EQ(Check(g, 0, RequestBytes(REQ_REGRET, 0)), -1);
    EXPECT_EQ(Check(g, 0, RequestBytes(REQ_RESIGN, 0)), -1);
    ASSERT_EQ(Play(g, MoveBytes(IccsMove("b1b4", g.m_nCurMap))), GSR_CONTINUE);
    EXPECT_EQ(g.m_nRequest, REQ_DRAW);
    ASSERT_EQ(Play(g, MoveBytes(IccsMove("i5i4", g.m_nCurMap))), GSR_CONTINUE);

    // The pending kind from the requester answers its own offer: here a refusal.
    ASSERT_EQ(Play(g, RequestBytes(REQ_DRAW, 0xFF)), GSR_CONTINUE);
    EXPECT_EQ(g.m_nRequest, 0);
    EXPECT_EQ(g.m_nRequester, -1);
    EXPECT_EQ(g.m_nRequestLeft[0][1], 2);
    // The turn passes on from whoever answers. When the opponent answers, it reaches the requester
    // again; here the requester answered, so it goes to user 1. The charge still falls on user 0.
    EXPECT_EQ(g.m_nTurn, 1);
}

// ---- verdicts of moves ------------------------------------------------------------------------

// _CheckStep hands the move's verdict on unchanged, so the host can tell the refusals apart;
// the checks that feed the perpetual-check test are the ones _DoStep stored.
TEST(MoveVerdicts, PerpetualCheckThroughTheStateMachine) {
    KELMGame g = PlayingGame(BoardWith({{0, 5, kRedGeneral}, {8, 0, kRedChariot}, {9, 3, kBlackGeneral}}));
    const char* cycle[] = {"a8a9", "d9d8", "a9a8", "d8d9"};
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i) {
            // One move per call makes a failure name the exact move of the cycle.
            ASSERT_TRUE(PlayIccs(g, {cycle[i]})) << "round " << round << ", move " << i;
            if (i % 2 == 0) {
                EXPECT_EQ(g.m_nJiangStatus[0], JIANG_CHECK);
            }
        }
    }
    EXPECT_EQ(Check(g, 0, MoveBytes(IccsMove("a8a9", g.m_nCurMap))), MOVE_PERPETUAL_CHECK);
    // This move also gives check, from the square next to the general, yet it is legal. Giving
    // check again is therefore not enough for the refusal; the move has to continue the
    // repetition.
    EXPECT_EQ(Check(g, 0, MoveBytes(IccsMove("a8d8", g.m_nCurMap))), MOVE_LEGAL);
    EXPECT_EQ(Check(g, 0, MoveBytes(IccsMove("a8a7", g.m_nCurMap))), MOVE_LEGAL);
}

TEST(MoveVerdicts, FacingGeneralsAndIllegalMoves) {
    const KELMGame g = PlayingGame(
        BoardWith({{0, 4, kRedGeneral}, {5, 4, kRedChariot}, {9, 4, kBlackGeneral}, {9, 0, kBlackChariot}}));
    // The chariot is the only piece between the two generals on column 4, so moving it sideways
    // leaves them facing.
    EXPECT_EQ(Check(g, 0, MoveBytes(Move(kRedChariot, 5, 4, 5, 0))), MOVE_GENERALS_FACING);
    // The diagonal step would also open the column, but the verdict is MOVE_ILLEGAL: a move the
    // piece cannot make is reported as such first.
    EXPECT_EQ(Check(g, 0, MoveBytes(Move(kRedChariot, 5, 4, 6, 5))), MOVE_ILLEGAL);
    // Taking the general leaves the column too, but then only one general remains, so there is
    // nothing to face.
    EXPECT_EQ(Check(g, 0, MoveBytes(Move(kRedChariot, 5, 4, 9, 4))), MOVE_LEGAL);
}

// ---- start packages that could corrupt a later step --------------------------------------------

struct StartCase {
    const char* name;
    StartFields (*fields)();
    int expected;
};

// The moves are put into the package as given, without applying them to a board, so rows can hold
// squares that do not exist.
StartFields WithMoves(std::vector<KELMStepPackage> moves) {
    StartFields s;
    s.moves = std::move(moves);
    return s;
}

StartFields WithRequest(unsigned char request, signed char requester) {
    StartFields s;
    s.request = request;
    s.requester = requester;
    return s;
}

const KELMStepPackage kCannonCentre = Move(kRedCannon, 2, 7, 2, 4);
const KELMStepPackage kHorseOut = Move(kBlackHorse, 9, 7, 7, 6);

// The rows fix two rules. Both squares of each move must lie on the board of 10 rows and 9
// columns, and the requester must be -1, 0 or 1. A requester of 0 or 1 also needs REQ_REGRET or
// REQ_DRAW as its kind, the two that wait for an answer.
const StartCase kStartCases[] = {
    {"Plain", [] { return StartFields{}; }, 0},
    {"MovesOnTheBoard",
     [] {
         return WithMoves({kCannonCentre, kHorseOut});
     },
     0},
    {"TargetColumnNine", [] { return WithMoves({Move(kRedCannon, 2, 7, 2, 9)}); }, -1},
    {"TargetRowTen", [] { return WithMoves({Move(kRedCannon, 2, 7, 10, 7)}); }, -1},
    {"StartRowMinusOne", [] { return WithMoves({Move(kRedCannon, -1, 7, 2, 4)}); }, -1},
    {"StartColumnMinus128", [] { return WithMoves({Move(kRedCannon, 2, -128, 2, 4)}); }, -1},
    {"TargetFarAway", [] { return WithMoves({Move(kRedCannon, 2, 7, 127, 127)}); }, -1},
    {"OffBoardAmongGoodMoves",
     [] {
         // The bad move stands between two good ones, so looking at only the first or the last
         // move would miss it.
         return WithMoves({kCannonCentre, Move(kBlackHorse, 9, 7, 9, 9), kHorseOut});
     },
     -1},
    {"RequesterTwo", [] { return WithRequest(0, 2); }, -1},
    {"RequesterMinusTwo", [] { return WithRequest(0, -2); }, -1},
    {"Requester127", [] { return WithRequest(REQ_DRAW, 127); }, -1},
    {"RequesterMinus128", [] { return WithRequest(REQ_DRAW, -128); }, -1},
    {"PendingRegret", [] { return WithRequest(REQ_REGRET, 0); }, 0},
    {"PendingDraw", [] { return WithRequest(REQ_DRAW, 1); }, 0},
    {"PendingWithoutKind", [] { return WithRequest(0, 0); }, -1},
    {"PendingResign", [] { return WithRequest(REQ_RESIGN, 1); }, -1},
    {"PendingLose", [] { return WithRequest(REQ_LOSE, 0); }, -1},
    {"PendingKind200", [] { return WithRequest(200, 1); }, -1},
    // The status of a game that ended by resignation, as the server writes it.
    {"EndedByResignation", [] { return WithRequest(REQ_RESIGN, -1); }, 0},
};

class StartPackageEntry : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartPackageEntry, RefusesWhatALaterStepCouldNotHandle) {
    const StartCase& c = GetParam();
    const Bytes bytes = c.fields().StepBytes();
    // Each package is tried by user 0 in a negotiation and by user -1 on an untouched record. The
    // unary plus turns the lambda into a function pointer, without which the list would have
    // elements of two types and not compile.
    for (KELMGame (*state)() : {Negotiating, +[] { return KELMGame{}; }}) {
        KELMGame g = state();
        const int user = g.m_nTurn;
        EXPECT_EQ(Check(g, user, bytes), c.expected) << "user " << user;
        if (c.expected == 0) {
            // Only accepted packages are applied, since _DoStep relies on the check having kept
            // bad squares and requesters out.
            EXPECT_EQ(Do(g, user, bytes), GSR_CONTINUE);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Packages, StartPackageEntry, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
