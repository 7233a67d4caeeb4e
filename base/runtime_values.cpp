/*
 * Keeps one process-wide set of values: Runtime() reads it at any time, StartUpRuntime() gives
 * write access only before the freeze.
 */
#include "base/runtime_values.h"

#include "base/build_profile.h"

namespace quorvane {
namespace {

RuntimeValues& TheValues() {
    static RuntimeValues values;
    return values;
}

} // namespace

const RuntimeValues& Runtime() {
    return TheValues();
}

RuntimeValues& StartUpRuntime() {
    if (LaunchConfigurationFrozen())
        AbortOnLateConfigurationWrite("the start-up values");
    return TheValues();
}

} // namespace quorvane
