#pragma once
// The diagnostic log: one time-stamped line per event, appended to a file shared by all
// launcher processes of the same build and user.
#include <string>
#include <string_view>

namespace quorvane {

// Appends "yyyy-mm-dd hh:mm:ss " + message + CR LF to `path`, creating the file when needed.
// Opens and closes the file for every line (other processes share it) and never fails
// towards its caller: a line that cannot be written is lost silently.
void WriteLog(const std::string& path, std::string_view message);

// WriteLog to the program's current `updateLogPath`.
void Log(std::string_view message);

// The platform's debugger output channel (standard error here).
void DebugOutput(std::string_view text);

} // namespace quorvane
