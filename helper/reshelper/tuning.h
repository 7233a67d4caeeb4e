#pragma once

#include <chrono>
#include <cstdint>

namespace zorhelper {

// Fixed times and the master policy port. The environment can override them, for the
// test suite only (a normal start never sets these variables):
//   ZORHELPER_TEST_MASTER_POLICY_PORT  port of the master policy listener (843)
//   ZORHELPER_TEST_IDLE_EXIT_MS        idle-exit timer interval (15000)
//   ZORHELPER_TEST_STALL_MS            download no-progress watchdog (45000)
//   ZORHELPER_TEST_SAVE_INTERVAL_MS    local list save interval (60000)
struct Tuning {
    uint16_t masterPolicyPort = 843;
    std::chrono::milliseconds idleExit{15000};
    std::chrono::milliseconds downloadStall{45000};
    std::chrono::milliseconds saveInterval{60000};

    static Tuning fromEnvironment();
};

} // namespace zorhelper
