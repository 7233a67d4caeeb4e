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

// StartDetached with `input` waiting in a pipe that the program finds open as `childFd`.
// The input must fit the pipe's buffer (64 KiB): it is written, and the writing end closed,
// before the program starts.
struct StartWithInput {
    long pid = -1;         // -1 when not started
    std::string pipeError; // set when no pipe could be made (the program is not started)
    bool inputWritten = false;
};
StartWithInput StartDetachedWithInput(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& workingDir, const std::string& input, int childFd);

// This process's id.
long CurrentProcessId();

// Replaces this process with `program`, handing it `argv` (null-terminated, as main got it).
// Returns only on failure, with the reason.
std::string ReplaceProcess(const std::string& program, char** argv);

// Gives the calling thread the lowest scheduling priority (nice 19); other threads keep theirs.
void LowerCurrentThreadPriority();

// Asks the process to end (SIGTERM) and waits up to `waitMs` for it to be gone. False when it
// may not be signalled (another user's) or is still there.
bool EndProcess(long pid, int waitMs);

// Ids of this user's running processes whose executable file name is `name` (from /proc).
std::vector<long> ProcessesNamed(const std::string& name);

// Ends the process at once, without running any exit handler.
[[noreturn]] void EndProcessNow(int code);

} // namespace quorvane
