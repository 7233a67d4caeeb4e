// The engine's renderer switches join what the user set for the engine, and leave a limit of theirs.
#include "browser/renderer_processes.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace quorvane {
namespace {

TEST(GiveEachSiteOneRendererProcess, AddsTheSwitchesToTheUsersEngineFlags) {
    constexpr char kOurs[] = "--site-per-process --process-per-site --renderer-process-limit=1";
    struct Case {
        const char* name;
        // No value means that the variable is not set at all, a different start from an empty
        // string.
        std::optional<std::string> before;
        std::string after;
    };
    // The user's flags come first and ours follow. A limit of 4 stays and our limit of 1 is left
    // out; a switch that is already there is not added a second time.
    const Case cases[] = {
        {"none set", std::nullopt, kOurs},
        {"empty", std::string(), kOurs},
        {"other flags kept", std::string("--disable-gpu --v=1"), std::string("--disable-gpu --v=1 ") + kOurs},
        {"the user's own limit", std::string("--renderer-process-limit=4"),
         "--renderer-process-limit=4 --site-per-process --process-per-site"},
        {"a switch the user gave too", std::string("--site-per-process"),
         "--site-per-process --process-per-site --renderer-process-limit=1"},
    };
    // The value is copied because the pointer from getenv may not survive the setenv calls in the
    // loop. An unset variable is remembered as such, so that it can be removed again at the end
    // instead of being left empty.
    const char* outside = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const std::optional<std::string> kept = outside ? std::optional<std::string>(outside) : std::nullopt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", c.before->c_str(), 1);
        else
            ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        GiveEachSiteOneRendererProcess();
        const char* now = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
        ASSERT_NE(now, nullptr);
        // The whole string is compared, so order and spacing count too.
        EXPECT_EQ(std::string(now), c.after);
    }
    if (kept)
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", kept->c_str(), 1);
    else
        ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}

} // namespace
} // namespace quorvane
