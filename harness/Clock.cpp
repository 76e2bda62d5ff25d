/*
 * Holds one atomic time for the process and gives KELMServer a function that reads it, so setting
 * or advancing that time reaches the servers without touching them.
 */
#include "Clock.h"

#include <atomic>

#include "KELMLogic.h"

namespace harness {

namespace {

std::atomic<std::time_t> g_Now{0};

std::time_t Read(std::time_t* out) {
    const std::time_t now = g_Now.load(std::memory_order_relaxed);
    if (out != nullptr)
        *out = now;
    return now;
}

}  // namespace

void UseClock(std::time_t now) {
    // Set before Read is installed, so no server reads the earlier value.
    SetClock(now);
    KELM::KELMServer::SetClock(&Read);
}

void DropClock() {
    KELM::KELMServer::SetClock(nullptr);
}

void SetClock(std::time_t now) {
    g_Now.store(now, std::memory_order_relaxed);
}

void AdvanceClock(std::time_t seconds) {
    g_Now.fetch_add(seconds, std::memory_order_relaxed);
}

std::time_t ClockNow() {
    return g_Now.load(std::memory_order_relaxed);
}

}  // namespace harness
