#pragma once
// The log-on autorun entry: an XDG autostart desktop entry,
// $XDG_CONFIG_HOME/autostart/<name>.desktop, that the session starts at log-on.
#include "platform/desktop_entry.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// $XDG_CONFIG_HOME/autostart/<name>.desktop (or ~/.config/autostart/...).
std::string AutostartEntryPath(const std::string& name);

// The Exec value of the existing entry (string escapes undone), nullopt when there is no
// entry or it has no Exec key.
std::optional<std::string> ReadAutostartExec(const std::string& name);

enum class AutostartResult { kUnchanged, kWritten, kFailed };

// Makes the entry `name` start `argv`. An entry whose Exec already is that command is left
// exactly as it is; any other entry is replaced as a whole. Failures (no rights, read-only
// configuration folder) are reported only through the result.
AutostartResult EnsureAutostartEntry(const std::string& name, const std::vector<std::string>& argv);

} // namespace quorvane
