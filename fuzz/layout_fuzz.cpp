// The bytes of map.kelm into a host's own KELMIniter::CreateNew(1) and into mode-1 games: the
// layout chosen, and every start package, is the standard opening or one whole record of the file,
// with its first mover, bets and move limit, and a client accepts it. An input that begins with
// "fifo" or "dir/" makes map.kelm a FIFO (no writer) or a directory instead, which must give the
// standard opening without waiting. The provider's slots for other
// hosts refuse and change nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "TableHarness.h"

using namespace harness;

namespace {

std::string g_Dir;
std::string g_Home;  // libFuzzer reads inputs by relative paths: each run returns here

// Whether the start package and the server's bets are record `i` of the file, whole.
bool IsRecord(const std::uint8_t* file, std::size_t size, std::int32_t count, const KELMStartPackage& pkg,
              int blackFirst, const KELMServer& s) {
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t at = LayoutRecordOffset(static_cast<std::size_t>(i));
        if (at + LAYOUT_RECORD_SIZE > size)
            return false;
        KELMLayoutRecord r;
        std::memcpy(&r, file + at, sizeof r);
        if (r.bBlackFirst == blackFirst && s.m_nCurRedBet == ReadLe16(r.nRedBet) &&
            s.m_nCurBlackBet == ReadLe16(r.nBlackBet) &&
            std::memcmp(pkg.nMap, r.nMap, sizeof pkg.nMap) == 0 && pkg.bNormal == 0 &&
            ReadLe32(pkg.nMaxSteps) == LAYOUT_MOVE_LIMIT)
            return true;
    }
    return false;
}

// Whether the layout KELMIniter holds is the standard opening, or (with a good header) one whole
// record of the file.
bool HoldsStandardOrRecord(const std::uint8_t* file, std::size_t size, std::int32_t count, bool headerOk) {
    if (KELMIniter::m_bNormal == 1)
        return KELMIniter::m_bBlackFirst == 0 && std::memcmp(KELMIniter::m_nMap, STANDARD_OPENING, 90) == 0 &&
               KELMIniter::m_nRedBet == STANDARD_BET && KELMIniter::m_nBlackBet == STANDARD_BET;
    for (std::int32_t i = 0; headerOk && i < count; ++i) {
        const std::size_t at = LayoutRecordOffset(static_cast<std::size_t>(i));
        if (at + LAYOUT_RECORD_SIZE > size)
            return false;
        KELMLayoutRecord r;
        std::memcpy(&r, file + at, sizeof r);
        if (KELMIniter::m_bNormal == 0 && r.bBlackFirst == KELMIniter::m_bBlackFirst &&
            ReadLe16(r.nRedBet) == KELMIniter::m_nRedBet &&
            ReadLe16(r.nBlackBet) == KELMIniter::m_nBlackBet &&
            std::memcmp(r.nMap, KELMIniter::m_nMap, sizeof r.nMap) == 0)
            return true;
    }
    return false;
}

// The scratch directory goes when the process ends, as libFuzzer and the corpus replay end it.
void RemoveScratch() {
    std::remove((g_Dir + "/" + LAYOUT_FILE_NAME).c_str());  // a file, a FIFO or a directory
    rmdir(g_Dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UseClock(1000);
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelm-layout-fuzz-XXXXXX";
    char cwd[4096];
    if (mkdtemp(pattern.data()) == nullptr || getcwd(cwd, sizeof cwd) == nullptr)
        std::abort();
    g_Dir = pattern;
    g_Home = cwd;
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (chdir(g_Dir.c_str()) != 0)
        std::abort();
    // Whatever the input before made of the name goes first: writing into a FIFO would wait.
    std::remove(LAYOUT_FILE_NAME);
    if (size >= 4 && std::memcmp(data, "fifo", 4) == 0) {
        if (mkfifo(LAYOUT_FILE_NAME, 0600) != 0)
            std::abort();
    } else if (size >= 4 && std::memcmp(data, "dir/", 4) == 0) {
        if (mkdir(LAYOUT_FILE_NAME, 0700) != 0)
            std::abort();
    } else {
        std::FILE* out = std::fopen(LAYOUT_FILE_NAME, "wb");
        if (out == nullptr)
            std::abort();
        if (size > 0)
            std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    {
        KELMIniter initer;
        KELMIniter copy(initer);
        copy = initer;
        KELMRuler ruler;
        std::stringstream stream(std::string(reinterpret_cast<const char*>(data), size));
        const char blackFirst = KELMIniter::m_bBlackFirst;
        Expect(!copy.CreateNew(ruler, 0) && !copy.Load(stream) && !copy.Save(stream) &&
                   KELMIniter::m_bBlackFirst == blackFirst,
               "a provider slot for other hosts did work");
    }
    const std::int32_t count =
        size >= LAYOUT_HEADER_SIZE ? ReadLe32(data + offsetof(KELMLayoutHeader, nCount)) : 0;
    const bool headerOk =
        size >= LAYOUT_HEADER_SIZE && std::memcmp(data, LAYOUT_MAGIC, sizeof LAYOUT_MAGIC) == 0 && count >= 1;
    // A host's own choice, outside any table: it returns (a FIFO must not hold it) and answers true.
    Expect(KELMIniter().CreateNew(MODE_LAYOUT_FILE), "CreateNew(1) answered false");
    Expect(HoldsStandardOrRecord(data, size, count, headerOk),
           "CreateNew(1) chose neither the standard opening nor one whole record of the file");

    SetClock(1000);
    Table table;
    for (int game = 0; game < 3; ++game) {
        table.Begin(1);
        for (int i = 0; i < 2 && !table.Game().m_bStarted; ++i)
            table.Send(table.Turn(), SettingStep(MODE_LAYOUT_FILE, DEFAULT_TOTAL_TIME, DEFAULT_STEP_TIME));
        Expect(table.Game().m_bStarted == 1, "mode-1 settings did not start the game");
        const Bytes start = LastStep(table.Server());
        Expect(start.size() == StepSize(STEP_START) && start[0] == STEP_START,
               "the start package is not a start step");
        const KELMStartPackage& pkg = *reinterpret_cast<const KELMStartPackage*>(start.data() + 1);
        const int redUser = pkg.nBlackUser == 0 ? 1 : 0;
        const int blackFirst = pkg.nTurn ^ redUser;
        const KELMServer& s = table.Server();
        const bool standard = pkg.bNormal == 1 && blackFirst == 0 &&
                              std::memcmp(pkg.nMap, STANDARD_OPENING, 90) == 0 &&
                              ReadLe32(pkg.nMaxSteps) == STANDARD_MOVE_LIMIT &&
                              s.m_nCurRedBet == STANDARD_BET && s.m_nCurBlackBet == STANDARD_BET;
        Expect(standard || (headerOk && IsRecord(data, size, count, pkg, blackFirst, s)),
               "a start package is neither the standard opening nor one whole record of the file");
        Expect(headerOk || standard, "a file without a good header gave a layout");
        // A declared loss ends the game; the next one reads the file again.
        table.Send(table.Turn(), RequestStep(REQ_LOSE, static_cast<unsigned char>(table.Turn())));
        table.Settle(kLose);
        table.EndGame();
    }
    if (chdir(g_Home.c_str()) != 0)
        std::abort();
    return 0;
}
