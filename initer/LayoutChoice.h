#pragma once

#include <mutex>

namespace KELM::detail {

// One layout choice as a value: what the process-wide values of KELMIniter held right after it.
struct LayoutChoice {
    char blackFirst;
    int redBet;
    int blackBet;
    unsigned char normal;
    char map[10][9];
};

// Chooses a layout as KELMIniter::CreateNew(mode) does and copies the process-wide values out,
// both under one lock, so that a table starting on another thread cannot mix its choice in.
LayoutChoice ChooseLayout(unsigned char mode);

// The process-wide lock of the layout values and of the standard library's generator, which
// choosing a layout draws from. Every table starting a game waits for it, so nothing done under it
// may wait on the outside: the layout file is opened without blocking and read only when regular.
std::mutex& LayoutMutex();

}  // namespace KELM::detail
