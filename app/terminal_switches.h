#pragma once
// What the launcher answers on a terminal before any Qt object exists: the help and version
// switches, an unknown switch, and a start with no display to show windows on.
#include "app/display_environment.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// What to print and the exit code, when the run ends before the launcher starts.
struct TerminalAnswer {
    std::string out; // for standard output
    std::string err; // for standard error
    int exitCode = 0;
};

// `args` without the program name. Empty when the launcher is to start.
std::optional<TerminalAnswer> AnswerTerminal(const std::vector<std::string>& args,
                                             const DisplayEnvironment& env);

// The help text; `version` goes into its first line.
std::string HelpText(const std::string& version);

} // namespace quorvane
