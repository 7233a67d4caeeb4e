#pragma once
// The login window's background requests run on detached threads that end by themselves:
// nothing waits for them, so they never keep the process alive at exit.
#include "base/failure_log.h"

#include <functional>
#include <thread>

namespace quorvane {

// Runs `work` on a detached thread, swallowing its failures, then `onDone` (when set).
// When no thread can be made the work is skipped.
inline void StartSelfEndingThread(std::function<void()> work, std::function<void()> onDone) {
    try {
        std::thread([work = std::move(work), onDone = std::move(onDone)] {
            try {
                work();
            } catch (...) {
                LogCurrentFailure("a background task");
            }
            if (onDone)
                onDone();
        }).detach();
    } catch (...) {
        LogCurrentFailure("starting a background task");
    }
}

} // namespace quorvane
