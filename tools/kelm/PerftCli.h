#pragma once

namespace kelm {

// The whole perft command: options in argv[1..], name for messages ("kelm-perft", "kelm perft").
// Returns the exit code: 0 success, 1 a count that differs from --expect, 2 a usage error.
int RunPerft(int argc, char** argv, const char* name);

}  // namespace kelm
