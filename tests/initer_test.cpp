// The start position provider: the process-wide layout values, the modes of CreateNew, and the
// layout file "map.kelm" read from the working directory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "KELMLogic.h"
#include "support/HostFixtures.h"

using namespace KELM;
using namespace fixtures;

namespace {

// Taken before main runs, so before anything in this process can have chosen a layout.
const LayoutValues kAtLoad = LayoutValues::Current();

LayoutValues Standard() {
    LayoutValues v{};
    v.blackFirst = 0;
    v.redBet = 5;
    v.blackBet = 5;
    v.normal = 1;
    std::memcpy(v.map, StandardBoard().cells, 90);
    return v;
}

// Values no rule produces, so that every value a call leaves alone is seen.
LayoutValues Junk(char blackFirst) {
    LayoutValues v{};
    v.blackFirst = blackFirst;
    v.redBet = 7;
    v.blackBet = 9;
    v.normal = 0;
    std::memset(v.map, 0x33, 90);
    return v;
}

LayoutValues FromRecord(const LayoutRecord& record) {
    LayoutValues v{};
    v.blackFirst = static_cast<char>(record.firstMover);
    v.redBet = record.redBet;
    v.blackBet = record.blackBet;
    v.normal = 0;
    std::memcpy(v.map, record.board, 90);
    return v;
}

::testing::AssertionResult Holds(const LayoutValues& expected) {
    const LayoutValues actual = LayoutValues::Current();
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "layout values: blackFirst " << int(actual.blackFirst) << " (expected "
           << int(expected.blackFirst) << "), bets " << actual.redBet << "/" << actual.blackBet
           << " (expected " << expected.redBet << "/" << expected.blackBet << "), normal "
           << int(actual.normal) << " (expected " << int(expected.normal) << "), board "
           << (std::memcmp(actual.map, expected.map, 90) == 0 ? "same" : "differs");
}

class IniterTest : public ::testing::Test {
protected:
    LayoutValuesGuard m_Guard;  // the values are process-wide: put back what a test changed
};

class IniterFileTest : public IniterTest {
protected:
    void SetUp() override { ASSERT_TRUE(m_Dir.Ready()) << "no scratch directory"; }
    void WriteMap(const Bytes& bytes) { m_Dir.Write("map.kelm", bytes); }

    ScratchWorkDir m_Dir;
};

}  // namespace

// Catches load-time values that already look like a chosen layout (mode 2 would then reuse an
// empty board instead of falling back to the standard opening).
TEST(IniterLoadTime, ClassWideValuesStartWithNoLayoutChosen) {
    EXPECT_EQ(kAtLoad.blackFirst, static_cast<char>(-1));
    EXPECT_EQ(kAtLoad.redBet, 5);
    EXPECT_EQ(kAtLoad.blackBet, 5);
    EXPECT_EQ(kAtLoad.normal, 1);
    const char empty[10][9] = {};
    EXPECT_EQ(std::memcmp(kAtLoad.map, empty, 90), 0);
}

// Catches a standard layout with a misplaced piece, or one that keeps bets or flags of the last file.
TEST_F(IniterTest, ModeZeroAlwaysSetsTheStandardLayout) {
    for (char blackFirst : {char(-1), char(0), char(1)}) {
        Junk(blackFirst).Install();
        EXPECT_TRUE(KELMIniter().CreateNew(0));
        EXPECT_TRUE(Holds(Standard()));
    }
}

// Catches a "layout chosen last" that is taken before any layout was chosen.
TEST_F(IniterTest, ModesTwoAndAboveFallBackToTheStandardLayoutWhenNothingWasChosen) {
    for (unsigned char mode : {2, 3, 4, 200, 255}) {
        SCOPED_TRACE(int(mode));
        Junk(-1).Install();
        EXPECT_TRUE(KELMIniter().CreateNew(mode));
        EXPECT_TRUE(Holds(Standard()));
    }
}

// Catches modes 2 and above rewriting any of the five values of the last choice.
TEST_F(IniterTest, ModesTwoAndAboveKeepTheLastChoice) {
    for (char blackFirst : {char(0), char(1)})
        for (unsigned char mode : {2, 3, 4, 200, 255}) {
            SCOPED_TRACE(int(mode));
            Junk(blackFirst).Install();
            EXPECT_TRUE(KELMIniter().CreateNew(mode));
            EXPECT_TRUE(Holds(Junk(blackFirst)));
        }
}

// Catches the generic provider slots doing work they must refuse.
TEST_F(IniterTest, GenericSlotsRefuseAndTouchNothing) {
    Junk(1).Install();
    KELMIniter initer;
    EXPECT_EQ(initer.m_cReserved, 0);
    Gc_Game_Initer& base = initer;
    KELMRuler ruler;
    EXPECT_FALSE(base.CreateNew(ruler, 0));
    std::istringstream in("KELM\x01\x00\x00\x00");
    EXPECT_FALSE(base.Load(in));
    EXPECT_EQ(in.tellg(), 0);
    std::ostringstream out;
    EXPECT_FALSE(base.Save(out));
    EXPECT_TRUE(out.str().empty());
    EXPECT_TRUE(Holds(Junk(1)));

    initer.m_cReserved = 9;
    KELMIniter copy(initer);
    KELMIniter assigned;
    assigned = initer;
    EXPECT_EQ(copy.m_cReserved, 9);
    EXPECT_EQ(assigned.m_cReserved, 9);
}

// Catches a missing file that leaves the previous (file) layout in place.
TEST_F(IniterFileTest, MissingFileGivesTheStandardLayout) {
    Junk(1).Install();
    EXPECT_TRUE(KELMIniter().CreateNew(1));
    EXPECT_TRUE(Holds(Standard()));
}

// Catches a header test that accepts a wrong magic or a count below 1.
TEST_F(IniterFileTest, BadHeaderGivesTheStandardLayout) {
    const Bytes record = SmallLayout(1, 12, 34, 2).Encoded();
    auto withRecord = [&](Bytes header) {
        header.insert(header.end(), record.begin(), record.end());
        return header;
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    const std::vector<Case> cases = {
        {"empty file", {}},
        {"three bytes of magic", {'K', 'E', 'L'}},
        {"magic only", {'K', 'E', 'L', 'M'}},
        {"wrong magic", withRecord({'K', 'E', 'L', 'N', 1, 0, 0, 0})},
        {"lower-case magic", withRecord({'k', 'e', 'l', 'm', 1, 0, 0, 0})},
        {"count 0", withRecord({'K', 'E', 'L', 'M', 0, 0, 0, 0})},
        {"count -1", withRecord({'K', 'E', 'L', 'M', 0xFF, 0xFF, 0xFF, 0xFF})},
        {"count INT_MIN", withRecord({'K', 'E', 'L', 'M', 0, 0, 0, 0x80})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMap(c.file);
        Junk(1).Install();
        EXPECT_TRUE(KELMIniter().CreateNew(1));
        EXPECT_TRUE(Holds(Standard()));
    }
}

// Catches a layout file that is not a regular file blocking the open inside the process-wide lock
// (a FIFO without a writer waits for one forever, and every table starting a game waits with it),
// or read as a layout; and a regular file reached through a link no longer read.
TEST_F(IniterFileTest, ALayoutFileThatIsNotARegularFileGivesTheStandardLayout) {
    const LayoutRecord record = SmallLayout(1, 12, 34, 4);
    const std::string regular = m_Dir.Path() + "/layouts.kelm";
    struct Case {
        const char* name;
        std::function<bool()> make;  // makes map.kelm; false when it could not
        bool standard;
    };
    const std::vector<Case> cases = {
        {"a FIFO without a writer", [] { return mkfifo("map.kelm", 0600) == 0; }, true},
        {"a directory", [] { return mkdir("map.kelm", 0700) == 0; }, true},
        {"a link to a character device", [] { return symlink("/dev/zero", "map.kelm") == 0; }, true},
        {"a link to a regular layout file",
         [&] {
             m_Dir.Write("layouts.kelm", LayoutFile(1, {record}));
             return symlink(regular.c_str(), "map.kelm") == 0;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make()) << "cannot make map.kelm";
        Junk(0).Install();
        // On a thread with a deadline: a blocked open is a failure, not a hung test.
        std::packaged_task<bool()> choose([] { return KELMIniter().CreateNew(1); });
        std::future<bool> answer = choose.get_future();
        std::thread worker(std::move(choose));
        const bool blocked = answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
        if (blocked) {
            // A writer lets the reader's open return, so that the test can end.
            const int fd = open("map.kelm", O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
        }
        worker.join();
        EXPECT_FALSE(blocked) << "CreateNew(1) waited on map.kelm";
        EXPECT_TRUE(answer.get());
        EXPECT_TRUE(Holds(c.standard ? Standard() : FromRecord(record)));
        if (rmdir("map.kelm") != 0)
            unlink("map.kelm");
    }
}

// Catches a record read at the wrong offset, a lost field, or a layout that mode 2 and 3 then forget.
TEST_F(IniterFileTest, OneRecordIsChosenEveryTimeAndReusedByLaterModes) {
    const LayoutRecord record = SmallLayout(1, 12, 34, 4);
    WriteMap(LayoutFile(1, {record}));
    for (int i = 0; i < 3; ++i) {
        Junk(0).Install();
        EXPECT_TRUE(KELMIniter().CreateNew(1));
        EXPECT_TRUE(Holds(FromRecord(record)));
    }
    EXPECT_TRUE(KELMIniter().CreateNew(2));
    EXPECT_TRUE(Holds(FromRecord(record)));
    EXPECT_TRUE(KELMIniter().CreateNew(3));
    EXPECT_TRUE(Holds(FromRecord(record)));
    EXPECT_TRUE(KELMIniter().CreateNew(0));
    EXPECT_TRUE(Holds(Standard()));
}

// Catches a record index that is not rand() % count, a seek that is not 98 bytes per record, and
// a draw of more than one number.
TEST_F(IniterFileTest, RecordIsPickedByOneDrawOfTheGenerator) {
    const std::vector<LayoutRecord> records = {SmallLayout(0, 1, 2, 0), SmallLayout(1, 3, 4, 1),
                                               SmallLayout(0, 5, 6, 2)};
    WriteMap(LayoutFile(3, records));
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        const int index = std::rand() % 3;
        const int next = std::rand();
        std::srand(seed);
        EXPECT_TRUE(KELMIniter().CreateNew(1));
        EXPECT_TRUE(Holds(FromRecord(records[index])));
        EXPECT_EQ(std::rand(), next);
    }
}

// Catches a record the file does not supply in full being used as an empty board with zero bets.
TEST_F(IniterFileTest, IncompleteRecordGivesTheStandardLayout) {
    const Bytes full = LayoutFile(1, {SmallLayout(1, 12, 34, 3)});
    for (std::size_t cut : {std::size_t{98}, std::size_t{97}, std::size_t{48}, std::size_t{1}}) {
        SCOPED_TRACE(cut);
        WriteMap(Bytes(full.begin(), full.end() - static_cast<std::ptrdiff_t>(cut)));
        Junk(1).Install();
        EXPECT_TRUE(KELMIniter().CreateNew(1));
        EXPECT_TRUE(Holds(Standard()));
    }

    // A count beyond the records present: the index decides which case applies.
    const std::vector<LayoutRecord> records = {SmallLayout(0, 1, 2, 5), SmallLayout(1, 3, 4, 6)};
    WriteMap(LayoutFile(3, records));
    bool sawRecord = false, sawMissing = false;
    for (unsigned seed = 1; seed <= 40 && !(sawRecord && sawMissing); ++seed) {
        std::srand(seed);
        const int index = std::rand() % 3;
        std::srand(seed);
        Junk(1).Install();
        EXPECT_TRUE(KELMIniter().CreateNew(1));
        EXPECT_TRUE(Holds(index < 2 ? FromRecord(records[index]) : Standard())) << "seed " << seed;
        (index < 2 ? sawRecord : sawMissing) = true;
    }
    EXPECT_TRUE(sawRecord && sawMissing);
}

// Catches a first-mover byte other than red or black reaching the server, which makes the start
// turn belong to nobody.
TEST_F(IniterFileTest, FirstMoverOtherThanRedOrBlackGivesTheStandardLayout) {
    for (unsigned char firstMover : {2, 0x7F, 0x80, 0xFF}) {
        SCOPED_TRACE(int(firstMover));
        WriteMap(LayoutFile(1, {SmallLayout(firstMover, 12, 34, 1)}));
        Junk(1).Install();
        EXPECT_TRUE(KELMIniter().CreateNew(1));
        EXPECT_TRUE(Holds(Standard()));
    }
    for (unsigned char firstMover : {0, 1}) {
        const LayoutRecord record = SmallLayout(firstMover, 12, 34, 1);
        WriteMap(LayoutFile(1, {record}));
        EXPECT_TRUE(KELMIniter().CreateNew(1));
        EXPECT_TRUE(Holds(FromRecord(record)));
    }
}

// Catches bets read as signed 16-bit values, or with their bytes swapped.
TEST_F(IniterFileTest, BetsAreZeroExtended16BitValues) {
    struct Case {
        std::uint16_t red, black;
    };
    for (const Case c : {Case{65535, 65535}, Case{0x8000, 0x00FF}, Case{0x0102, 0x7FFF}, Case{0, 1}}) {
        WriteMap(LayoutFile(1, {SmallLayout(0, c.red, c.black, 0)}));
        EXPECT_TRUE(KELMIniter().CreateNew(1));
        EXPECT_EQ(KELMIniter::m_nRedBet, int{c.red});
        EXPECT_EQ(KELMIniter::m_nBlackBet, int{c.black});
    }
}

// Catches the reserved bytes 1..3 of a record leaking into the first mover or the bets.
TEST_F(IniterFileTest, ReservedRecordBytesHaveNoEffect) {
    LayoutRecord plain = SmallLayout(1, 300, 400, 7);
    WriteMap(LayoutFile(1, {plain}));
    ASSERT_TRUE(KELMIniter().CreateNew(1));
    const LayoutValues expected = LayoutValues::Current();
    EXPECT_TRUE(Holds(FromRecord(plain)));

    LayoutRecord noisy = plain;
    noisy.reserved[0] = 0xFF;
    noisy.reserved[1] = 0x12;
    noisy.reserved[2] = 0x80;
    WriteMap(LayoutFile(1, {noisy}));
    Junk(0).Install();
    EXPECT_TRUE(KELMIniter().CreateNew(1));
    EXPECT_TRUE(Holds(expected));
}

// Catches a provider that caches the file between calls.
TEST_F(IniterFileTest, FileIsReadAgainOnEveryCall) {
    const LayoutRecord first = SmallLayout(0, 10, 20, 1);
    const LayoutRecord second = SmallLayout(1, 30, 40, 2);
    WriteMap(LayoutFile(1, {first}));
    EXPECT_TRUE(KELMIniter().CreateNew(1));
    EXPECT_TRUE(Holds(FromRecord(first)));
    WriteMap(LayoutFile(1, {second}));
    EXPECT_TRUE(KELMIniter().CreateNew(1));
    EXPECT_TRUE(Holds(FromRecord(second)));
    m_Dir.Remove("map.kelm");
    EXPECT_TRUE(KELMIniter().CreateNew(1));
    EXPECT_TRUE(Holds(Standard()));
}

// Catches a SetRandSeed that seeds the generator or changes the layout values.
TEST_F(IniterFileTest, SetRandSeedAnswersTrueAndLeavesTheChoiceAlone) {
    const std::vector<LayoutRecord> records = {SmallLayout(0, 1, 2, 0), SmallLayout(1, 3, 4, 1),
                                               SmallLayout(0, 5, 6, 2), SmallLayout(1, 7, 8, 3)};
    WriteMap(LayoutFile(4, records));
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        const int index = std::rand() % 4;

        Junk(1).Install();
        std::srand(seed);
        KELMIniter initer;
        EXPECT_TRUE(initer.SetRandSeed("alice", 7));
        EXPECT_TRUE(initer.SetRandSeed(nullptr, 0));
        EXPECT_TRUE(initer.SetRandSeed("", INT_MIN));
        EXPECT_TRUE(Holds(Junk(1)));
        EXPECT_TRUE(initer.CreateNew(1));
        EXPECT_TRUE(Holds(FromRecord(records[index])));
    }
}
