// Table snapshots from any bytes. The first byte chooses how the rest is used:
//   0 (even): a snapshot as it stands;
//   1: a body, sealed here with a right header (magic, version 1, length, checksum), so that the
//      fuzzer reaches the judgement of the fields rather than the checksum;
//   3: the same with an unknown version, which must be refused whatever the body;
//   5: steps that a table plays, moved through a snapshot into another server after every step.
// A snapshot that loads saves back to the same bytes; a refused one leaves the server as it was.
#include <cstdint>
#include <cstring>
#include <memory>

#include "TableHarness.h"
#include "harness/SnapshotHeader.h"

using namespace harness;

namespace {

Bytes Save(const KELMServer& s) {
    const Bytes out = Snapshot(s);
    Expect(out.size() >= 16, "a snapshot needs at least its header");
    return out;
}

void Seat(KELMServer& s) {
    const Gc_Game_User users[2] = {MakeUser("east", 1, 6000), MakeUser("west", 2, 40000)};
    s.SetUserInfos(2, users);
}

// A table in play: three moves, a draw offer refused, a take-back pending.
std::unique_ptr<KELMServer> MidGame() {
    auto s = std::make_unique<KELMServer>();
    Seat(*s);
    KELMRuler ruler;
    ruler.m_nMode = 0;
    Expect(s->BeginGame(ruler, 0), "BeginGame");
    const Bytes setting = SettingStep(0, 900, 25);
    for (int i = 0; i < 2; ++i) {
        const int user = s->m_Game.m_nTurn;
        Expect(s->Step(user, setting.data(), 10) == GSR_CONTINUE, "settings");
    }
    Expect(s->m_Game.m_bStarted == 1, "agreed");
    std::vector<KELMStepPackage> legal;
    for (int i = 0; i < 3; ++i) {
        const int user = s->m_Game.m_nTurn;
        Candidates(s->m_Game, user, legal, nullptr);
        const Bytes move = MoveStep(legal[legal.size() / 2]);
        Expect(s->Step(user, move.data(), 6) == GSR_CONTINUE, "a move");
    }
    const int user = s->m_Game.m_nTurn;
    const Bytes request = RequestStep(REQ_REGRET, static_cast<unsigned char>(user));
    Expect(s->Step(user, request.data(), 3) == GSR_CONTINUE, "take-back request");
    return s;
}

// A snapshot either loads, and saves back to the same bytes, or is refused with the server as it was.
void Judge(KELMServer& target, const Bytes& before, const unsigned char* data, std::size_t n) {
    const TableLoadResult r = LoadTable(target, data, static_cast<unsigned>(n));
    if (r == TABLE_LOADED) {
        const Bytes after = Save(target);
        Expect(after.size() == n && std::memcmp(after.data(), data, n) == 0,
               "a loaded snapshot saves back to other bytes");
        Expect(BoardIsReplayedHistory(target.m_Game), "a loaded board is not its history replayed");
        Expect(LoadTable(target, before.data(), static_cast<unsigned>(before.size())) == TABLE_LOADED,
               "the table's own snapshot was refused");
    } else {
        Expect(r > TABLE_LOADED && r <= TABLE_BAD_TURN_ORDER, "a result outside the enumeration");
        Expect(Save(target) == before, "a refused snapshot changed the server");
    }
}

// A table plays the steps of the input; before each step it moves into a fresh server through
// its snapshot, and a twin that never moves plays the same step: both answer alike.
void PlayAndMove(const unsigned char* data, std::size_t n) {
    auto table = std::make_unique<KELMServer>();
    KELMServer twin;
    Seat(*table);
    Seat(twin);
    KELMRuler ruler;
    ruler.m_nMode = 0;
    table->BeginGame(ruler, 0);
    twin.BeginGame(ruler, 0);
    std::size_t at = 0;
    while (at + 2 <= n) {
        const int user = static_cast<signed char>(data[at]) % 3;
        const std::size_t length = std::min<std::size_t>(1 + data[at + 1] % 12, n - at - 2);
        const unsigned char* step = data + at + 2;
        at += 2 + length;
        AdvanceClock(data[at - 1] % 17);
        const Bytes snapshot = Save(*table);
        auto moved = std::make_unique<KELMServer>();
        Expect(LoadTable(*moved, snapshot.data(), static_cast<unsigned>(snapshot.size())) == TABLE_LOADED,
               "a table's own snapshot was refused");
        table = std::move(moved);
        const Gc_Game_StepResult a = table->Step(user, step, static_cast<unsigned>(length));
        const Gc_Game_StepResult b = twin.Step(user, step, static_cast<unsigned>(length));
        Expect(a == b, "a moved table answers a step otherwise");
        Expect(Save(*table) == Save(twin), "a moved table differs after a step");
        Expect(LastStep(*table) == LastStep(twin), "a moved table relays otherwise");
        if (a == GSR_GAMEOVER) {
            Gc_Game_Score x[2], y[2];
            Expect(table->SettleGame(x, 2) == twin.SettleGame(y, 2) && std::memcmp(x, y, sizeof x) == 0,
                   "a moved table settles otherwise");
            table->EndGame();
            twin.EndGame();
            table->BeginGame(ruler, 0);
            twin.BeginGame(ruler, 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool clock = (UseClock(1000), true);
    (void)clock;
    static std::unique_ptr<KELMServer> target = MidGame();
    static const Bytes before = Save(*target);
    if (size == 0)
        return 0;
    const unsigned char mode = data[0];
    const unsigned char* rest = data + 1;
    const std::size_t n = size - 1;
    if (mode % 2 == 0) {
        Judge(*target, before, rest, n);
    } else if (mode == 1 || mode == 3) {
        const Bytes sealed = SealSnapshot(rest, n, mode == 1 ? 1 : 2);
        Judge(*target, before, sealed.data(), sealed.size());
        Expect(mode == 1 || LoadTable(*target, sealed.data(), static_cast<unsigned>(sealed.size())) ==
                                TABLE_UNKNOWN_VERSION,
               "an unknown version was not refused as one");
    } else if (mode == 5) {
        PlayAndMove(rest, n);
    }
    return 0;
}
