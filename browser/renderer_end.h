#pragma once
// How a page's renderer process ended, as the windows and the session core name it.
#include <string>

namespace quorvane {

enum class RendererEnd {
    // Ended by itself with a failing status.
    kAbnormal,
    // A fault ended it (a signal such as SIGSEGV or SIGABRT).
    kCrashed,
    // Ended from outside: SIGKILL or SIGTERM, as the kernel's out-of-memory killer or a person
    // does.
    kKilled,
    // Ended with no failure while its page still needed it.
    kNormal,
};

// The reason for the log and the launcher's own page, e.g. "killed (signal 9)".
std::string RendererEndReason(RendererEnd end, int exitCode);

} // namespace quorvane
