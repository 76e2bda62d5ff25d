#pragma once

// Long runs on many threads: the cores they may use, and progress a person can see.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace kelm {

// The cores this process may run on: its affinity mask (taskset, a container's cpuset), not the
// machine's count.
unsigned UsableCores();

// "NAME: DONE of TOTAL UNIT" on standard error a few times a second while the work runs, when
// standard error is a terminal; the line is cleared when the progress ends. Nothing at all when
// standard error is a file or a pipe, so that logs stay as they were.
class Progress {
public:
    Progress(std::string name, std::string unit, std::uint64_t total, const std::atomic<std::uint64_t>& done);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    void Show() const;

    std::string m_Name, m_Unit;
    std::uint64_t m_nTotal;
    const std::atomic<std::uint64_t>& m_Done;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_bStop = false;
    std::thread m_Thread;
};

}  // namespace kelm
