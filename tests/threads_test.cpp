// Many tables on many threads: a layout choice and its read are one step, so no start package
// mixes a board from one choice with the first mover, layout flag, move limit or bets of another.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KELMLogic.h"
#include "support/HostFixtures.h"

namespace {

using namespace KELM;
using namespace fixtures;

// What a start package and the server's bets say about the layout they came from.
struct Seen {
    Board board;
    int blackFirst;
    int normal;
    std::int32_t maxSteps;
    int redBet;
    int blackBet;

    // Compares the board and all five other fields, so a single value taken from another layout
    // makes two records unequal.
    bool operator==(const Seen&) const = default;
};

// Settings agreed in `mode` at a table; the start package relayed, read back as a layout.
bool StartOnce(KELMServer& server, unsigned char mode, Seen& seen) {
    KELMRuler ruler;
    ruler.m_nMode = mode;
    if (!server.BeginGame(ruler, 0))
        return false;
    const Bytes proposal = SettingBytes(mode, 1200, 30);
    // Both seats must send the same settings. The turn is read from the server on each pass, so
    // the step always comes from the user it is waiting for.
    for (int i = 0; i < 2; ++i) {
        const int user = server.m_Game.m_nTurn;
        if (server.Step(user, proposal.data(), static_cast<unsigned>(proposal.size())) != GSR_CONTINUE)
            return false;
    }
    // Holds one step-type byte and then the package, which is why the package is read from start +
    // 1.
    unsigned char start[StepSize(STEP_START)];
    if (server.GetLastStep(0, start, sizeof start, 0, 0) != static_cast<int>(sizeof start) ||
        start[0] != STEP_START)
        return false;
    const KELMStartPackage& pkg = *reinterpret_cast<const KELMStartPackage*>(start + 1);
    const int redUser = pkg.nBlackUser == 0 ? 1 : 0;
    std::memcpy(seen.board.cells, pkg.nMap, 90);
    // XOR turns a seat number into a colour: 0 when red moves first, 1 when black does. With black
    // in seat 0, redUser is 1, so nTurn 0 gives 1 and nTurn 1 gives 0.
    seen.blackFirst = pkg.nTurn ^ redUser;
    seen.normal = pkg.bNormal;
    seen.maxSteps = ReadLe32(pkg.nMaxSteps);
    // The bets come from the server's own fields, not the package, and are read before EndGame
    // closes the game they belong to.
    seen.redBet = server.m_nCurRedBet;
    seen.blackBet = server.m_nCurBlackBet;
    server.EndGame();
    return true;
}

TEST(ManyTablesOnManyThreads, EveryStartPackageIsOneWholeLayout) {
    LayoutValuesGuard restoreValues;
    ScratchWorkDir dir;
    ASSERT_TRUE(dir.Ready());
    const std::vector<LayoutRecord> records = {SmallLayout(0, 2, 8, 1), SmallLayout(1, 7, 3, 4),
                                               SmallLayout(1, 65535, 0, 6)};
    dir.Write("map.kelm", LayoutFile(3, records));

    std::vector<Seen> fromFile;
    for (const LayoutRecord& r : records) {
        Seen s{};
        std::memcpy(s.board.cells, r.board, 90);
        s.blackFirst = r.firstMover;
        s.normal = 0;
        s.maxSteps = 200;
        s.redBet = r.redBet;
        s.blackBet = r.blackBet;
        fromFile.push_back(s);
    }
    const Seen standard{StandardBoard(), 0, 1, 300, 5, 5};
    // A match must be with one record as a whole. The board of the first record with the bets of
    // the second equals neither, so it counts as a fault.
    const auto isRecord = [&](const Seen& s) {
        for (const Seen& r : fromFile)
            if (s == r)
                return true;
        return false;
    };

    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    // One counter per mode, so a failure names the mode. Worker threads only count; the
    // expectations run on the main thread after the joins.
    std::array<std::atomic<int>, 4> faults{};
    std::atomic<int> failedSteps{0};
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const Gc_Game_User users[2] = {MakeUser("red", 2 * t + 1, 5000 + t),
                                           MakeUser("black", 2 * t + 2, 900)};
            // Each thread keeps its own table for all its rounds, so no table object is shared
            // between threads.
            std::unique_ptr<Gc_Game_Server> table(CreateGameServerObject());
            auto& server = dynamic_cast<KELMServer&>(*table);
            server.SetUserInfos(2, users);
            for (int round = 0; round < kRounds; ++round) {
                // The clock seam swapped while other tables read it.
                KELMServer::SetClock(round % 2 ? &std::time : nullptr);
                // Adding t staggers the modes: thread 0 runs 0, 1, 2, 3 while thread 1 runs 1, 2,
                // 3, 0, so different kinds of layout choice can overlap.
                for (unsigned char mode = 0; mode < 4; ++mode) {
                    Seen seen{};
                    if (!StartOnce(server, static_cast<unsigned char>((mode + t) % 4), seen)) {
                        ++failedSteps;
                        continue;
                    }
                    ++started;
                    const unsigned char m = static_cast<unsigned char>((mode + t) % 4);
                    // Mode 0 must give the standard layout and mode 1 a record from the file;
                    // modes 2 and 3 may give either.
                    const bool whole = m == 0   ? seen == standard
                                       : m == 1 ? isRecord(seen)
                                                : seen == standard || isRecord(seen);
                    if (!whole)
                        ++faults[m];
                }
            }
        });
    }
    // The threads hold references to this function's locals, so they must all end before the
    // counters are read or the locals go away.
    for (std::thread& thread : threads)
        thread.join();
    KELMServer::SetClock(nullptr);

    EXPECT_EQ(failedSteps.load(), 0);
    // 8 threads * 500 rounds * 4 modes = 16000 starts, which shows that the fault counts below
    // rest on a full run.
    EXPECT_EQ(started.load(), kThreads * kRounds * 4);
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ(faults[m].load(), 0) << "mode " << m << ": start packages that are not one whole layout";
}

}  // namespace
