// The batch tool: the engine without a window, for scripts and checks.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zv {

// Exit codes.
inline constexpr int CliDone = 0;
inline constexpr int CliBadUsage = 2;
inline constexpr int CliRefused = 3;
inline constexpr int CliUnreadable = 4;

// Runs one command line (args without the program name). Results go to `out` (or the named
// files), progress and errors to `err`.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zv
