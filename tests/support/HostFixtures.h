#pragma once

// Helpers for tests that drive the module the way the host does, on top of GameFixtures.h: user
// and settlement records, a host ruler of a foreign class, a drivable wall clock, a scratch working
// directory for "map.kelm", and the layout values of the provider.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "GameFixtures.h"
#include "KELMLogic.h"
#include "harness/Clock.h"
#include "harness/Steps.h"

namespace fixtures {

using harness::MakeUser;

// A settlement record holding the five fields the module writes, every other byte 0.
inline Gc_Game_Score ScoreRecord(std::int32_t score, std::int32_t escapes, std::int32_t games,
                                 std::int32_t wins, std::int32_t losses) {
    Gc_Game_Score record;
    std::memset(&record, 0, sizeof record);
    record.nScoreChange = score;
    record.nEscapeCount = escapes;
    record.nGameCount = games;
    record.nWinCount = wins;
    record.nLoseCount = losses;
    return record;
}

inline ::testing::AssertionResult SameScore(const Gc_Game_Score& expected, const Gc_Game_Score& actual) {
    if (std::memcmp(&expected, &actual, sizeof expected) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "score " << actual.nScoreChange << " (expected " << expected.nScoreChange << "), escapes "
           << actual.nEscapeCount << " (" << expected.nEscapeCount << "), games " << actual.nGameCount << " ("
           << expected.nGameCount << "), wins " << actual.nWinCount << " (" << expected.nWinCount
           << "), losses " << actual.nLoseCount << " (" << expected.nLoseCount
           << "), or a host byte is not 0";
}

// A host ruler of another class: must be refused, never read as a KELMRuler.
class ForeignRuler : public Gc_Game_Ruler {
public:
    bool Create(const unsigned char*, unsigned int, int) override { return true; }
    void Reset() override {}
    int Package(unsigned char*, unsigned int) const override { return 8; }
};

// The harness's wall clock (harness/Clock.h) at start, installed into every server of the
// process while alive.
class FakeClock {
public:
    explicit FakeClock(std::time_t start) { harness::UseClock(start); }
    ~FakeClock() { harness::DropClock(); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void Set(std::time_t now) { harness::SetClock(now); }
    void Advance(std::time_t seconds) { harness::AdvanceClock(seconds); }
    std::time_t Get() const { return harness::ClockNow(); }
};

// A fresh directory that the process works in while alive; the previous working directory is
// restored and the directory removed afterwards.
class ScratchWorkDir {
public:
    ScratchWorkDir() {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr)
            m_Previous = cwd;
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/kelm-host-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (mkdtemp(buffer.data()) != nullptr) {
            m_Dir = buffer.data();
            m_Entered = chdir(m_Dir.c_str()) == 0;
        }
    }
    ~ScratchWorkDir() {
        for (const std::string& name : m_Files)
            std::remove((m_Dir + "/" + name).c_str());
        if (!m_Previous.empty() && chdir(m_Previous.c_str()) != 0)
            std::abort();  // every later test would run in the wrong directory
        if (!m_Dir.empty())
            rmdir(m_Dir.c_str());
    }
    ScratchWorkDir(const ScratchWorkDir&) = delete;
    ScratchWorkDir& operator=(const ScratchWorkDir&) = delete;

    bool Ready() const { return m_Entered; }
    const std::string& Path() const { return m_Dir; }

    void Write(const std::string& name, const Bytes& bytes) {
        std::ofstream out(m_Dir + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        m_Files.push_back(name);
    }

    void Remove(const std::string& name) { std::remove((m_Dir + "/" + name).c_str()); }

private:
    std::string m_Previous;
    std::string m_Dir;
    bool m_Entered = false;
    std::vector<std::string> m_Files;
};

// One record of "map.kelm", with the defaults of a playable one.
struct LayoutRecord {
    unsigned char firstMover = 0;
    unsigned char reserved[3] = {};
    std::uint16_t redBet = 5;
    std::uint16_t blackBet = 5;
    char board[10][9] = {};

    Bytes Encoded() const {
        KELM::KELMLayoutRecord record = {};
        record.bBlackFirst = firstMover;
        std::memcpy(record.nReserved, reserved, sizeof record.nReserved);
        KELM::WriteLe16(record.nRedBet, redBet);
        KELM::WriteLe16(record.nBlackBet, blackBet);
        std::memcpy(record.nMap, board, sizeof record.nMap);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        return Bytes(bytes, bytes + sizeof record);
    }
};

// The header with any count, then the records; extra bytes may be appended by the caller.
inline Bytes LayoutFile(std::int32_t count, const std::vector<LayoutRecord>& records) {
    KELM::KELMLayoutHeader header = {};
    std::memcpy(header.szMagic, KELM::LAYOUT_MAGIC, sizeof header.szMagic);
    KELM::WriteLe32(header.nCount, count);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&header);
    Bytes out(bytes, bytes + sizeof header);
    for (const LayoutRecord& record : records) {
        const Bytes encoded = record.Encoded();
        out.insert(out.end(), encoded.begin(), encoded.end());
    }
    return out;
}

// An endgame board with both generals and a few pieces; `seed` varies it so records differ.
inline LayoutRecord SmallLayout(unsigned char firstMover, std::uint16_t redBet, std::uint16_t blackBet,
                                int seed) {
    LayoutRecord record;
    record.firstMover = firstMover;
    record.redBet = redBet;
    record.blackBet = blackBet;
    record.board[0][4] = 0x07;
    record.board[9][3] = static_cast<char>(0x87);
    record.board[2][seed % 9] = 0x04;
    record.board[7][(seed + 3) % 9] = static_cast<char>(0x84);
    record.board[4][(seed + 5) % 9] = 0x03;
    return record;
}

// The five process-wide layout values of the provider, saved and put back.
struct LayoutValues {
    char blackFirst;
    int redBet;
    int blackBet;
    unsigned char normal;
    char map[10][9];

    static LayoutValues Current() {
        LayoutValues v{};
        v.blackFirst = KELM::KELMIniter::m_bBlackFirst;
        v.redBet = KELM::KELMIniter::m_nRedBet;
        v.blackBet = KELM::KELMIniter::m_nBlackBet;
        v.normal = KELM::KELMIniter::m_bNormal;
        std::memcpy(v.map, KELM::KELMIniter::m_nMap, 90);
        return v;
    }
    void Install() const {
        KELM::KELMIniter::m_bBlackFirst = blackFirst;
        KELM::KELMIniter::m_nRedBet = redBet;
        KELM::KELMIniter::m_nBlackBet = blackBet;
        KELM::KELMIniter::m_bNormal = normal;
        std::memcpy(KELM::KELMIniter::m_nMap, map, 90);
    }
    bool operator==(const LayoutValues& o) const {
        return blackFirst == o.blackFirst && redBet == o.redBet && blackBet == o.blackBet &&
               normal == o.normal && std::memcmp(map, o.map, 90) == 0;
    }
};

class LayoutValuesGuard {
public:
    LayoutValuesGuard() : m_Saved(LayoutValues::Current()) {}
    ~LayoutValuesGuard() { m_Saved.Install(); }
    LayoutValuesGuard(const LayoutValuesGuard&) = delete;
    LayoutValuesGuard& operator=(const LayoutValuesGuard&) = delete;

private:
    LayoutValues m_Saved;
};

}  // namespace fixtures
