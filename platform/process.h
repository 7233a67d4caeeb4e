#pragma once
#include <string>
#include <vector>

namespace quorvane {

// A descriptor of ours that the started program finds open as `childFd`.
struct InheritedDescriptor {
    int fd = -1;
    int childFd = -1;
};

// Starts `program` with exactly `args` (no shell involved) in `workingDir` (empty: the
// current one), detached in a session of its own so it outlives the launcher and never
// holds its terminal. Returns the process id, or -1 when it could not be started.
long StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDir = {}, const InheritedDescriptor* inherit = nullptr);

// Asks the process to end (SIGTERM) and waits up to `waitMs` for it to be gone. False when it
// may not be signalled (another user's) or is still there.
bool EndProcess(long pid, int waitMs);

// Ids of the running processes whose executable file name is `name` (from /proc).
std::vector<long> ProcessesNamed(const std::string& name);

// Ends the process at once, without running any exit handler.
[[noreturn]] void EndProcessNow(int code);

} // namespace quorvane
