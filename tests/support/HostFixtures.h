#pragma once

// Helpers for tests that drive the module the way the host does: step bytes, status records,
// user records, a drivable wall clock, a scratch working directory for "map.kelm", the layout
// values of the provider, and a field-by-field comparison of two games.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KELMLogic.h"

namespace kelm_host {

using Bytes = std::vector<unsigned char>;

// The standard opening, row 0 red's back rank.
inline constexpr unsigned char kStandardLayout[90] = {
    0x04, 0x03, 0x05, 0x06, 0x07, 0x06, 0x05, 0x03, 0x04,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,  //
    0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x81, 0x00, 0x81, 0x00, 0x81, 0x00, 0x81, 0x00, 0x81,  //
    0x00, 0x82, 0x00, 0x00, 0x00, 0x00, 0x00, 0x82, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x84, 0x83, 0x85, 0x86, 0x87, 0x86, 0x85, 0x83, 0x84,
};

inline bool IsStandardBoard(const char board[10][9]) {
    return std::memcmp(board, kStandardLayout, 90) == 0;
}

inline void PutLe32(Bytes& out, std::size_t at, std::int32_t value) {
    KELM::WriteLe32(out.data() + at, value);
}

inline Bytes SettingStep(unsigned char mode, std::int32_t total, std::int32_t perStep) {
    Bytes step(10, 0);
    step[0] = KELM::STEP_SETTING;
    step[1] = mode;
    PutLe32(step, 2, total);
    PutLe32(step, 6, perStep);
    return step;
}

inline Bytes MoveStep(unsigned char code, int fromRow, int fromCol, int toRow, int toCol) {
    return {KELM::STEP_MOVE,
            code,
            static_cast<unsigned char>(fromRow),
            static_cast<unsigned char>(fromCol),
            static_cast<unsigned char>(toRow),
            static_cast<unsigned char>(toCol)};
}

inline Bytes RequestStep(unsigned char kind, unsigned char userByte) {
    return {KELM::STEP_REQUEST, kind, userByte};
}

inline KELM::KELMStepPackage Move(unsigned char code, int fromRow, int fromCol, int toRow, int toCol) {
    return {static_cast<char>(code),
            {static_cast<signed char>(fromRow), static_cast<signed char>(fromCol)},
            {static_cast<signed char>(toRow), static_cast<signed char>(toCol)}};
}

// The fields of a start or status record, written out in the wire layout.
struct StatusRecord {
    signed char turn = 0;
    unsigned char started = 1;
    unsigned char mode = 0;
    unsigned char normal = 1;
    unsigned char request = 0;
    signed char requester = -1;
    unsigned char blackUser = 1;
    unsigned char left[4] = {3, 3, 3, 3};
    std::int32_t total[2] = {1200, 1200};
    std::int32_t perStep[2] = {30, 30};
    char board[10][9] = {};
    std::int32_t maxSteps = 300;
    std::vector<KELM::KELMStepPackage> moves;

    StatusRecord() { std::memcpy(board, kStandardLayout, 90); }

    // The record alone, as a status package: 125 + 5n bytes.
    Bytes Record() const {
        Bytes out(125 + 5 * moves.size(), 0);
        out[0] = static_cast<unsigned char>(turn);
        out[1] = started;
        out[2] = mode;
        out[3] = normal;
        out[4] = request;
        out[5] = static_cast<unsigned char>(requester);
        out[6] = blackUser;
        std::memcpy(&out[7], left, 4);
        PutLe32(out, 11, total[0]);
        PutLe32(out, 15, total[1]);
        PutLe32(out, 19, perStep[0]);
        PutLe32(out, 23, perStep[1]);
        std::memcpy(&out[27], board, 90);
        PutLe32(out, 117, maxSteps);
        PutLe32(out, 121, static_cast<std::int32_t>(moves.size()));
        for (std::size_t i = 0; i < moves.size(); ++i)
            std::memcpy(&out[125 + 5 * i], &moves[i], 5);
        return out;
    }

    // The same record as the payload of a start step.
    Bytes StartStep() const {
        Bytes out = Record();
        out.insert(out.begin(), KELM::STEP_START);
        return out;
    }
};

inline Gc_Game_User MakeUser(const char* name, std::int32_t id, std::int32_t stakeBasis,
                             std::int32_t seed = 0) {
    Gc_Game_User user;
    std::snprintf(user.szName, sizeof user.szName, "%s", name);
    user.nUserId = id;
    user.nStakeBasis = stakeBasis;
    user.nSeedValue = seed;
    return user;
}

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

// A wall clock the test sets; installed into every server of the process while alive.
class FakeClock {
public:
    explicit FakeClock(std::time_t start) {
        Now() = start;
        KELM::KELMServer::SetClock(&Read);
    }
    ~FakeClock() { KELM::KELMServer::SetClock(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void Set(std::time_t now) { Now() = now; }
    void Advance(std::time_t seconds) { Now() += seconds; }
    std::time_t Get() const { return Now(); }

private:
    static std::time_t& Now() {
        static std::time_t now = 0;
        return now;
    }
    static std::time_t Read(std::time_t* out) {
        if (out != nullptr)
            *out = Now();
        return Now();
    }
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

// One record of "map.kelm".
struct LayoutRecord {
    unsigned char firstMover = 0;
    unsigned char reserved[3] = {};
    std::uint16_t redBet = 5;
    std::uint16_t blackBet = 5;
    char board[10][9] = {};

    Bytes Bytes98() const {
        Bytes out(98, 0);
        out[0] = firstMover;
        std::memcpy(&out[1], reserved, 3);
        out[4] = static_cast<unsigned char>(redBet);
        out[5] = static_cast<unsigned char>(redBet >> 8);
        out[6] = static_cast<unsigned char>(blackBet);
        out[7] = static_cast<unsigned char>(blackBet >> 8);
        std::memcpy(&out[8], board, 90);
        return out;
    }
};

// "KELM", the count, then the records; extra bytes may be appended by the caller.
inline Bytes LayoutFile(std::int32_t count, const std::vector<LayoutRecord>& records) {
    Bytes out = {'K', 'E', 'L', 'M', 0, 0, 0, 0};
    PutLe32(out, 4, count);
    for (const LayoutRecord& record : records) {
        Bytes bytes = record.Bytes98();
        out.insert(out.end(), bytes.begin(), bytes.end());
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

inline bool SameUsers(const std::vector<Gc_Game_User>& a, const std::vector<Gc_Game_User>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(Gc_Game_User)) != 0)
            return false;
    return true;
}

// All seventeen fields of two games; the failure message names every field that differs.
inline ::testing::AssertionResult SameGame(const KELM::KELMGame& expected, const KELM::KELMGame& actual) {
    std::ostringstream diff;
    auto scalar = [&](const char* name, long long e, long long a) {
        if (e != a)
            diff << "\n  " << name << ": expected " << e << ", actual " << a;
    };
    auto block = [&](const char* name, const void* e, const void* a, std::size_t size) {
        if (std::memcmp(e, a, size) != 0)
            diff << "\n  " << name << " differs";
    };
    scalar("m_nTurn", expected.m_nTurn, actual.m_nTurn);
    scalar("m_bStarted", expected.m_bStarted, actual.m_bStarted);
    scalar("m_nMode", expected.m_nMode, actual.m_nMode);
    scalar("m_bNormal", expected.m_bNormal, actual.m_bNormal);
    scalar("m_nRequest", expected.m_nRequest, actual.m_nRequest);
    scalar("m_nRequester", expected.m_nRequester, actual.m_nRequester);
    scalar("m_nBlackUser", expected.m_nBlackUser, actual.m_nBlackUser);
    block("m_nRequestLeft", expected.m_nRequestLeft, actual.m_nRequestLeft, 4);
    for (int u = 0; u < 2; ++u) {
        scalar(u == 0 ? "m_nTotalTime[0]" : "m_nTotalTime[1]", expected.m_nTotalTime[u],
               actual.m_nTotalTime[u]);
        scalar(u == 0 ? "m_nStepTime[0]" : "m_nStepTime[1]", expected.m_nStepTime[u], actual.m_nStepTime[u]);
    }
    block("m_nCurMap", expected.m_nCurMap, actual.m_nCurMap, 90);
    scalar("m_Ruler.m_nReserved", expected.m_Ruler.m_nReserved, actual.m_Ruler.m_nReserved);
    scalar("m_Ruler.m_nMode", expected.m_Ruler.m_nMode, actual.m_Ruler.m_nMode);
    scalar("m_Ruler.m_nUserCount", expected.m_Ruler.m_nUserCount, actual.m_Ruler.m_nUserCount);
    if (!SameUsers(expected.m_Ruler.m_Users, actual.m_Ruler.m_Users))
        diff << "\n  m_Ruler.m_Users differs";
    scalar("m_nWinner", expected.m_nWinner, actual.m_nWinner);
    scalar("m_nMaxSteps", expected.m_nMaxSteps, actual.m_nMaxSteps);
    block("m_nStartMap", expected.m_nStartMap, actual.m_nStartMap, 90);
    block("m_nJiangStatus", expected.m_nJiangStatus, actual.m_nJiangStatus, 2);
    if (expected.m_Steps.size() != actual.m_Steps.size())
        diff << "\n  m_Steps: expected " << expected.m_Steps.size() << " moves, actual "
             << actual.m_Steps.size();
    else
        for (std::size_t i = 0; i < expected.m_Steps.size(); ++i)
            if (!(expected.m_Steps[i] == actual.m_Steps[i]))
                diff << "\n  m_Steps[" << i << "] differs";
    if (diff.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "games differ:" << diff.str();
}

// One ply of a real game: board (row, col) of the from and to points.
struct Ply {
    int fromRow, fromCol, toRow, toCol;
};

// The plies of block `[letter]` of real-games.txt, given in ICCS coordinates.
inline std::vector<Ply> RealGamePlies(char letter) {
    std::ifstream in(std::string(KELM_TEST_DATA_DIR) + "/real-games.txt");
    std::vector<Ply> plies;
    std::string line;
    bool inBlock = false;
    const std::string header = std::string("[") + letter + "]";
    while (std::getline(in, line)) {
        if (line.rfind("[", 0) == 0) {
            if (inBlock)
                break;
            inBlock = line.rfind(header, 0) == 0;
            continue;
        }
        if (!inBlock || line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            if (word.size() == 4)
                plies.push_back({word[1] - '0', word[0] - 'a', word[3] - '0', word[2] - 'a'});
    }
    return plies;
}

}  // namespace kelm_host
