// The texts the update worker writes while the windows read them: one owner, copies out.
#include "base/build_profile.h"
#include "base/session_state.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace quorvane {
namespace {

TEST(SessionState, VersionFallsBackToTheBuildAndResetForgetsTheRunsValues) {
    ResetSessionValues();
    EXPECT_EQ(CurrentLauncherVersion(), Profile().launcherVersion);
    SetLauncherVersion("2.1.0");
    SetManifestServerInfoUrl("http://a/%s");
    EXPECT_EQ(CurrentLauncherVersion(), "2.1.0");
    EXPECT_EQ(Profile().launcherVersion, "1.0.8.0") << "the build profile is never rewritten";
    ResetSessionValues();
    EXPECT_EQ(CurrentLauncherVersion(), "1.0.8.0");
    EXPECT_EQ(ManifestServerInfoUrl(), "");
}

// A writer thread against a reading thread, as the update worker against the login window;
// run under the tsan preset this reports any unguarded access.
TEST(SessionState, ConcurrentWritesAndReadsSeeWholeValues) {
    ResetSessionValues();
    const std::string a(200, 'a'), b(300, 'b');
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            SetLauncherVersion(i % 2 ? a : b);
            SetManifestServerInfoUrl(i % 2 ? b : a);
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        std::string v = CurrentLauncherVersion(), u = ManifestServerInfoUrl();
        torn += !(v == a || v == b || v == Profile().launcherVersion);
        torn += !(u == a || u == b || u.empty());
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    ResetSessionValues();
}

} // namespace
} // namespace quorvane
