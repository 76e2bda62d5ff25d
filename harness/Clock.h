#pragma once

// A wall clock the harness sets, for every server of the process (KELMServer::SetClock): a run
// that drives it repeats, and nothing is charged while it stands still. Safe to read from many
// threads.
#include <ctime>

namespace harness {

// Installs the clock into every server of the process, standing at now.
void UseClock(std::time_t now);
// The servers' own clock again.
void DropClock();

void SetClock(std::time_t now);
void AdvanceClock(std::time_t seconds);
std::time_t ClockNow();

}  // namespace harness
