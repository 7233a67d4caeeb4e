#pragma once
// The person's choice of update channel, "quorvane --channel stable|beta": kept in the launcher's
// rollout record (update/rollout_place.h), where it wins over the operator configuration's
// "channel" at every later check. Answered on the terminal before anything of the launcher
// starts, with or without a display. Back on stable, the launcher waits for a stable release at
// least as new as the one it runs.
#include "app/terminal_switches.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// Empty when `args` hold no "--channel".
std::optional<TerminalAnswer> AnswerChannelChoice(const std::vector<std::string>& args);

} // namespace quorvane
