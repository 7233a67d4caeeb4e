#pragma once

#include <string>
#include <string_view>

namespace quorvane::helper {

inline constexpr const char* kLogFileName = "debugLog.txt";

// Appends "hh:mm:ss" (local time), two spaces, the text and a line end to debugLog.txt
// in the working directory, one write per line under the log lock. Never fails towards
// the caller.
void OutputDebugLog(std::string_view text);

// One line on standard output, written whole.
void Console(std::string_view text);

// The same event on the console and in the log (texts may differ).
inline void Report(std::string_view console, std::string_view log) {
    Console(console);
    OutputDebugLog(log);
}
inline void Report(std::string_view text) {
    Report(text, text);
}
// A client's event: the console line names the client's end point, the log line does not.
inline void ReportFor(std::string_view remote, std::string_view text) {
    std::string console;
    console.reserve(remote.size() + text.size());
    console.append(remote).append(text);
    Report(console, text);
}

// While one is alive on a thread, that thread's log and console lines are collected and
// written when the outermost batch ends, one write each: a request's three or four lines
// cost one system call instead of one per line. Order within the thread is kept.
class LogBatch {
public:
    LogBatch();
    ~LogBatch();
    LogBatch(const LogBatch&) = delete;
    LogBatch& operator=(const LogBatch&) = delete;

private:
    bool outermost_;
};

// Writes this thread's collected lines now, inside a batch too (before the process ends
// from within one).
void FlushLogBatch();

// Deletes the log file at start; returns the error text or "" on success.
std::string DeleteDebugLog();

// "address:port" of an end point, as console texts show it.
std::string EndpointText(const std::string& address, unsigned short port);

} // namespace quorvane::helper
