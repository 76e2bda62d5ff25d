#pragma once

// The subcommands of kelm. Each takes its own arguments (argv[0] is the subcommand's name) and
// returns the process's exit code: 0 success, 1 a failed check or refused input, 2 a usage error.
namespace kelm {

int PlayCommand(int argc, char** argv);
int ConvertCommand(int argc, char** argv);
int BoardCommand(int argc, char** argv);
int LayoutCommand(int argc, char** argv);
int DecodeCommand(int argc, char** argv);
int PerftCommand(int argc, char** argv);
int SelfplayCommand(int argc, char** argv);

}  // namespace kelm
