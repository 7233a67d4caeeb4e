#pragma once
// Single-instance detection by "window class": a process that shows a window of a class
// holds a named local socket for that class and user; another process finds it by
// connecting. The socket and its lock live in a folder of the user's alone
// (platform/window_class_folder), and only a process of the same user counts at either end
// of a connection: a holder of another user is not believed (the class counts as free), a
// caller of another user gets no answer. Needs a Qt application object; the holder needs a
// running event loop to answer connections promptly (the kernel accepts probes meanwhile).
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLocalServer;

namespace quorvane {

// The socket name used for `className` by the current user; empty when there is no private
// folder for it (then no class is ever found or registered).
std::string WindowClassSocketName(const std::string& className);

// True while some process of this user holds a registration for `className`.
bool WindowClassExists(const std::string& className);

// Answers one request line of another process with one line of its own.
using WindowClassAnswer = std::function<std::string(const std::string& request)>;

// Sends `request` (one line) to the holder of `className` and returns its one-line answer;
// empty when nobody of this user holds the class or no answer came within `timeoutMs`.
std::optional<std::string> AskWindowClassHolder(const std::string& className, const std::string& request,
                                                int timeoutMs);

// Held by the window for its lifetime. A stale socket left by a crashed holder (or one of
// another user's) is taken over; a live holder of this user elsewhere leaves this registration
// unregistered. With `answer`, a request line sent by AskWindowClassHolder is answered on the
// GUI thread.
class WindowClassRegistration {
public:
    explicit WindowClassRegistration(const std::string& className, WindowClassAnswer answer = {});
    ~WindowClassRegistration();
    WindowClassRegistration(const WindowClassRegistration&) = delete;
    WindowClassRegistration& operator=(const WindowClassRegistration&) = delete;

    bool Registered() const;

private:
    std::unique_ptr<QLocalServer> server_;
};

} // namespace quorvane
