/*
 * Routes broken checks through one process-wide handler slot and throws Broken when the slot is
 * null or a handler returns.
 */
#include "Check.h"

#include <atomic>
#include <cstdlib>

namespace harness {

namespace {
std::atomic<BrokenHandler> g_Handler{nullptr};
}

void OnBroken(BrokenHandler handler) {
    g_Handler.store(handler);
}

void Fail(const std::string& what) {
    if (const BrokenHandler handler = g_Handler.load())
        handler(what);
    throw Broken(what);
}

}  // namespace harness
