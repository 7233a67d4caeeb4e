#pragma once
// The new program after an update judges its own first run: once its login window is up and the
// event loop has gone on for a while, it works, whatever the portal answers. A first run that
// crashes, is killed or ends before then stays begun, and the next start rolls it back.
#include <QTimer>
#include <chrono>

namespace quorvane {

class FirstRunHealthWatch {
public:
    // Made once the login window has been shown; the event loop must run `after` from then on
    // (kFirstRunWorkingAfter in the launcher).
    explicit FirstRunHealthWatch(std::chrono::milliseconds after);
    FirstRunHealthWatch(const FirstRunHealthWatch&) = delete;
    FirstRunHealthWatch& operator=(const FirstRunHealthWatch&) = delete;

private:
    QTimer timer_;
};

} // namespace quorvane
