/*
 * Checks the generated clearing script as text, without running it: its file name, its exact
 * content, the folders it refuses and the quoting of paths. Only the quoting test starts a shell,
 * through RunSh, and compares the output with the input byte for byte.
 */
#include "support/temp_dir.h"
#include "tools/clear_cache_script.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <regex>

namespace quorvane {
namespace {

// popen starts a shell of its own, which undoes the outer quoting and hands the script to a second
// one. A text quoted inside the script thus passes through ShellQuote twice.
std::string RunSh(const std::string& script) {
    std::string out;
    FILE* p = ::popen(("/bin/sh -c " + ShellQuote(script)).c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

TEST(ClearScriptName, TickRandomAndSuffixInTheTemporaryFolder) {
    EXPECT_EQ(ClearScriptPath("/tmp/x/", 123, 45), "/tmp/x/aa_123_45_fennic_clear_cache.sh");
}

TEST(ClearScriptName, TwoClicksInOneMillisecondGetTwoNames) {
    std::regex shape(R"(/t/aa_777_\d{1,10}_fennic_clear_cache\.sh)");
    // The tick is the same, so the number after it has to make the names differ.
    std::string first = NewClearScriptPath("/t/", 777);
    std::string second = NewClearScriptPath("/t/", 777);
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    EXPECT_TRUE(std::regex_match(second, shape)) << second;
}

TEST(LinuxClearScript, BothUncheckedHoldsOnlyDnsAndSelfDeletion) {
    ClearTargets t{
        "/home/u/", {"/home/u/.cache/q/browser/cache"}, "/home/u/.macromedia/x", "/tmp/aa_s.sh", {}};
    EXPECT_EQ(LinuxClearCacheScript({false, false}, t),
              "#!/bin/sh\n"
              "exec >/dev/null 2>&1\n"
              "command -v resolvectl >/dev/null && resolvectl flush-caches\n"
              "rm -f -- '/tmp/aa_s.sh'\n");
}

TEST(LinuxClearScript, NeverDeletesTheHomeOrAboveIt) {
    for (std::string dir :
         {"/", "/home", "/home/", "/home/u", "/home/u/", "/home/u/.", "relative/cache", ""}) {
        ClearTargets t{"/home/u/", {dir}, dir, "/tmp/s.sh", {dir}};
        std::string text = LinuxClearCacheScript({true, true}, t);
        // The script's own removal uses "rm -f", which this search does not match.
        EXPECT_EQ(text.find("rm -rf"), std::string::npos) << "'" << dir << "'\n" << text;
        EXPECT_EQ(text.find("find"), std::string::npos) << "'" << dir << "'\n" << text;
    }
    // "/home/user2" begins with the letters of "/home/u" but is another folder, so it is accepted.
    // The second path loses its trailing '/' in the script.
    ClearTargets ok{"/home/u/", {"/home/user2/cache", "/home/u/.cache/"}, "", "/tmp/s.sh", {}};
    std::string text = LinuxClearCacheScript({true, false}, ok);
    EXPECT_NE(text.find("rm -rf -- '/home/user2/cache'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rm -rf -- '/home/u/.cache'\n"), std::string::npos) << text;
}

TEST(ShellQuote, ShReadsBackExactlyTheText) {
    for (std::string s :
         {"plain", "with blank", "it's", "$HOME and `id` and $(id)", "a\"b", "semi;colon|pipe&", "'", "''",
          "back\\slash", "new\nline", "*.sol", "-n", "中文 目录"}) {
        EXPECT_EQ(RunSh("printf '%s' " + ShellQuote(s)), s) << s;
    }
}

} // namespace
} // namespace quorvane
