/*
 * Starts from the built-in tuning values and replaces those for which the environment holds a
 * usable number.
 */
#include "helper/reshelper/tuning.h"

#include "helper/reshelper/command_line.h"

#include <cstdlib>

namespace zorhelper {

namespace {

void overrideMs(const char* name, std::chrono::milliseconds& target) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    // The whole text must be a number above 0: "250" is taken, "250ms" and "0" leave the target as
    // it was.
    if (*end == '\0' && value > 0)
        target = std::chrono::milliseconds(value);
}

} // namespace

Tuning Tuning::fromEnvironment() {
    Tuning t;
    uint16_t port;
    // An unset variable gives null, which parsePort refuses, so port is read only after it was
    // set.
    if (parsePort(std::getenv("ZORHELPER_TEST_MASTER_POLICY_PORT"), port))
        t.masterPolicyPort = port;
    overrideMs("ZORHELPER_TEST_IDLE_EXIT_MS", t.idleExit);
    overrideMs("ZORHELPER_TEST_STALL_MS", t.downloadStall);
    overrideMs("ZORHELPER_TEST_SAVE_INTERVAL_MS", t.saveInterval);
    return t;
}

} // namespace zorhelper
