// The profile and the start-up values are built before the first window and only read after.
#include "base/build_profile.h"
#include "base/runtime_values.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Each case freezes in a child process of its own: the freeze holds for the rest of a run.
TEST(LaunchConfigurationDeathTest, AWriteAfterTheFreezeEndsTheProgramWithALogLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StartUpProfile().portalUrl = "http://portal.example/micro";
    EXPECT_DEATH(
        {
            FreezeLaunchConfiguration();
            StartUpProfile().portalUrl = "http://elsewhere.example/";
        },
        "program error: the build profile written after start-up");
    EXPECT_DEATH(
        {
            FreezeLaunchConfiguration();
            StartUpRuntime().gameDir = "/tmp/";
        },
        "program error: the start-up values written after start-up");
    EXPECT_FALSE(LaunchConfigurationFrozen()) << "the freeze happened in the children only";
}

TEST(LaunchConfigurationDeathTest, ReadingAfterTheFreezeSeesWhatStartUpBuilt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StartUpProfile().portalUrl = "http://portal.example/micro";
    EXPECT_EXIT(
        {
            FreezeLaunchConfiguration();
            std::exit(Profile().portalUrl == "http://portal.example/micro" && Runtime().gameDir.empty() ? 0
                                                                                                        : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace quorvane
