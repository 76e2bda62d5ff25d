// The bytes of map.kelm into mode-1 games: every start package is the standard opening or one
// whole record of the file, with its first mover, bets and move limit, and a client accepts it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
            ReadLe32(pkg.nMaxSteps) == 200)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KELMServer::SetClock(&ReadClock);
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelm-layout-fuzz-XXXXXX";
    char cwd[4096];
    if (mkdtemp(pattern.data()) == nullptr || getcwd(cwd, sizeof cwd) == nullptr)
        std::abort();
    g_Dir = pattern;
    g_Home = cwd;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (chdir(g_Dir.c_str()) != 0)
        std::abort();
    std::FILE* out = std::fopen(LAYOUT_FILE_NAME, "wb");
    if (out == nullptr)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);
    const std::int32_t count =
        size >= LAYOUT_HEADER_SIZE ? ReadLe32(data + offsetof(KELMLayoutHeader, nCount)) : 0;
    const bool headerOk =
        size >= LAYOUT_HEADER_SIZE && std::memcmp(data, LAYOUT_MAGIC, sizeof LAYOUT_MAGIC) == 0 && count >= 1;

    Now() = 1000;
    Table table;
    for (int game = 0; game < 3; ++game) {
        table.Begin(1);
        for (int i = 0; i < 2 && !table.Game().m_bStarted; ++i)
            table.Send(table.Turn(), SettingStep(1, 1200, 30));
        Expect(table.Game().m_bStarted == 1, "mode-1 settings did not start the game");
        const Bytes start = LastStep(table.Server());
        Expect(start.size() == StepSize(STEP_START) && start[0] == STEP_START,
               "the start package is not a start step");
        const KELMStartPackage& pkg = *reinterpret_cast<const KELMStartPackage*>(start.data() + 1);
        const int redUser = pkg.nBlackUser == 0 ? 1 : 0;
        const int blackFirst = pkg.nTurn ^ redUser;
        const KELMServer& s = table.Server();
        const bool standard = pkg.bNormal == 1 && blackFirst == 0 &&
                              std::memcmp(pkg.nMap, kStandardBoard, 90) == 0 &&
                              ReadLe32(pkg.nMaxSteps) == 300 && s.m_nCurRedBet == 5 && s.m_nCurBlackBet == 5;
        Expect(standard || (headerOk && IsRecord(data, size, count, pkg, blackFirst, s)),
               "a start package is neither the standard opening nor one whole record of the file");
        Expect(headerOk || standard, "a file without a good header gave a layout");
        // A declared loss ends the game; the next one reads the file again.
        table.Send(table.Turn(), RequestStep(REQ_LOSE, static_cast<unsigned char>(table.Turn())));
        table.Settle(kLose);
        table.Server().EndGame();
    }
    if (chdir(g_Home.c_str()) != 0)
        std::abort();
    return 0;
}
