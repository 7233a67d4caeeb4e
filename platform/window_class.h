#pragma once
// Single-instance detection by "window class": a process that shows a window of a class
// holds a named local socket for that class and user; another process finds it by
// connecting. The socket lives in $XDG_RUNTIME_DIR, else in /tmp with the user id in
// its name. Needs a Qt application object; the holder needs a running event loop to
// answer connections promptly (the kernel accepts probes meanwhile).
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLocalServer;

namespace quorvane {

// The socket name used for `className` by the current user.
std::string WindowClassSocketName(const std::string& className);

// True while some process of this user holds a registration for `className`.
bool WindowClassExists(const std::string& className);

// Answers one request line of another process with one line of its own.
using WindowClassAnswer = std::function<std::string(const std::string& request)>;

// Sends `request` (one line) to the holder of `className` and returns its one-line answer;
// empty when nobody holds the class or no answer came within `timeoutMs`.
std::optional<std::string> AskWindowClassHolder(const std::string& className, const std::string& request,
                                                int timeoutMs);

// Held by the window for its lifetime. A stale socket left by a crashed holder is taken
// over; a live holder elsewhere leaves this registration unregistered. With `answer`, a
// request line sent by AskWindowClassHolder is answered on the GUI thread.
class WindowClassRegistration {
public:
    explicit WindowClassRegistration(const std::string& className, WindowClassAnswer answer = {});
    ~WindowClassRegistration();
    WindowClassRegistration(const WindowClassRegistration&) = delete;
    WindowClassRegistration& operator=(const WindowClassRegistration&) = delete;

    bool registered() const;

private:
    std::unique_ptr<QLocalServer> server_;
};

} // namespace quorvane
