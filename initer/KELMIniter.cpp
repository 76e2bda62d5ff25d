#include "KELMIniter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../board/ByteOrder.h"
#include "../board/LayoutFile.h"
#include "../board/Pieces.h"
#include "../game/Terms.h"
#include "LayoutChoice.h"

namespace KELM {

// The first mover before any layout was chosen. A plain char, so written as one: where char is
// unsigned, a comparison with the int -1 would never hold.
constexpr char kNothingChosen = static_cast<char>(-1);

char KELMIniter::m_bBlackFirst = kNothingChosen;
int KELMIniter::m_nRedBet = STANDARD_BET;
int KELMIniter::m_nBlackBet = STANDARD_BET;
unsigned char KELMIniter::m_bNormal = 1;
char KELMIniter::m_nMap[10][9] = {};

namespace {

void ChooseStandard() {
    std::memcpy(KELMIniter::m_nMap, STANDARD_OPENING, sizeof KELMIniter::m_nMap);
    KELMIniter::m_bBlackFirst = 0;
    KELMIniter::m_nBlackBet = STANDARD_BET;
    KELMIniter::m_nRedBet = STANDARD_BET;
    KELMIniter::m_bNormal = 1;
}

// The layout file open for reading, or null when it cannot be opened or is not a regular file. It
// is read under the process-wide layout lock, which every table starting a game waits for, so the
// open must never wait: a FIFO would block it until a writer came, a device might never end. The
// file is opened without blocking and judged by fstat on that open descriptor, so nothing can be
// swapped in between a check and the open.
std::FILE* OpenLayoutFile() {
    const int fd = ::open(LAYOUT_FILE_NAME, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat info;
    std::FILE* file = nullptr;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        file = ::fdopen(fd, "rb");
    if (file == nullptr)
        ::close(fd);
    return file;
}

// A random record of the layout file; false when the file offers none that can be played (then
// the standard layout is used): missing, not a regular file, wrong magic, no records, a record cut
// short, or one whose first mover is neither side.
bool ChooseFromFile() {
    std::FILE* file = OpenLayoutFile();
    if (file == nullptr)
        return false;
    KELMLayoutHeader header = {};
    const std::size_t got = std::fread(&header, 1, sizeof header, file);
    const std::int32_t count = ReadLe32(header.nCount);
    if (got < sizeof header.szMagic || std::memcmp(header.szMagic, LAYOUT_MAGIC, sizeof LAYOUT_MAGIC) != 0 ||
        count < 1) {
        std::fclose(file);
        return false;
    }
    const int index = std::rand() % count;
    KELMLayoutRecord record = {};
    const bool whole =
        std::fseek(file, static_cast<long>(index) * static_cast<long>(LAYOUT_RECORD_SIZE), SEEK_CUR) == 0 &&
        std::fread(&record, 1, sizeof record, file) == sizeof record;
    std::fclose(file);
    if (!whole || record.bBlackFirst > 1)
        return false;
    KELMIniter::m_bNormal = 0;
    KELMIniter::m_bBlackFirst = static_cast<char>(record.bBlackFirst);
    KELMIniter::m_nRedBet = ReadLe16(record.nRedBet);
    KELMIniter::m_nBlackBet = ReadLe16(record.nBlackBet);
    std::memcpy(KELMIniter::m_nMap, record.nMap, sizeof KELMIniter::m_nMap);
    return true;
}

// The caller holds the layout lock.
void Choose(unsigned char mode) {
    if (mode >= MODE_LAST_LAYOUT && KELMIniter::m_bBlackFirst != kNothingChosen)
        return;  // the layout chosen last, by any table of the process
    if (mode != MODE_LAYOUT_FILE || !ChooseFromFile())
        ChooseStandard();
}

}  // namespace

namespace detail {

std::mutex& LayoutMutex() {
    static std::mutex mutex;
    return mutex;
}

LayoutChoice ChooseLayout(unsigned char mode) {
    const std::lock_guard<std::mutex> lock(LayoutMutex());
    Choose(mode);
    LayoutChoice choice;
    choice.blackFirst = KELMIniter::m_bBlackFirst;
    choice.redBet = KELMIniter::m_nRedBet;
    choice.blackBet = KELMIniter::m_nBlackBet;
    choice.normal = KELMIniter::m_bNormal;
    std::memcpy(choice.map, KELMIniter::m_nMap, sizeof choice.map);
    return choice;
}

}  // namespace detail

KELMIniter::KELMIniter() = default;
KELMIniter::KELMIniter(const KELMIniter& other) = default;
KELMIniter& KELMIniter::operator=(const KELMIniter& other) = default;
KELMIniter::~KELMIniter() = default;

bool KELMIniter::CreateNew(const Gc_Game_Ruler&, int) {
    return false;
}

bool KELMIniter::Load(std::istream&) {
    return false;
}

bool KELMIniter::Save(std::ostream&) const {
    return false;
}

bool KELMIniter::CreateNew(unsigned char mode) {
    const std::lock_guard<std::mutex> lock(detail::LayoutMutex());
    Choose(mode);
    return true;
}

bool KELMIniter::SetRandSeed(const char*, int) {
    return true;
}

}  // namespace KELM
