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

// Runs one command line (args without the program name, as the bytes argv holds). Results go to
// `out` (or the named files), errors to `err`; progress too when `showProgress` (a terminal).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool showProgress = false);

}  // namespace zv
