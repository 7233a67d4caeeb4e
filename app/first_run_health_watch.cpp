#include "app/first_run_health_watch.h"

#include "update/rollback.h"

#include <string>

namespace quorvane {
namespace {

std::string DurationText(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0)
        return std::to_string(d.count() / 1000) + " s";
    return std::to_string(d.count()) + " ms";
}

} // namespace

FirstRunHealthWatch::FirstRunHealthWatch(std::chrono::milliseconds after) {
    timer_.setSingleShot(true);
    // A timer's timeout is delivered by the event loop: it fires only if the loop kept running.
    QObject::connect(&timer_, &QTimer::timeout, [after] {
        MarkFirstRunHealthy("ran " + DurationText(after) + " with its login window up");
    });
    timer_.start(after);
}

} // namespace quorvane
