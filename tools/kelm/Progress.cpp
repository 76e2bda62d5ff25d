// The cores a run may use and the progress it shows.
#include "Progress.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace kelm {

Progress::Progress(std::string name, std::string unit, std::uint64_t total,
                   const std::atomic<std::uint64_t>& done)
    : m_Name(std::move(name)), m_Unit(std::move(unit)), m_nTotal(total), m_Done(done) {
    if (::isatty(STDERR_FILENO) == 0)
        return;
    m_Thread = std::thread([this] {
        std::unique_lock<std::mutex> lock(m_Lock);
        Show();  // at once, so that even a short run says what it does
        while (!m_Wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_bStop; }))
            Show();
    });
}

Progress::~Progress() {
    if (!m_Thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_bStop = true;
    }
    m_Wake.notify_one();
    m_Thread.join();
    std::fputs("\r\033[K", stderr);  // the line goes; what comes after starts clean
}

void Progress::Show() const {
    std::fprintf(stderr, "\r%s: %llu of %llu %s", m_Name.c_str(),
                 static_cast<unsigned long long>(m_Done.load()), static_cast<unsigned long long>(m_nTotal),
                 m_Unit.c_str());
}

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace kelm
