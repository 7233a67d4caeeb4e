/*
 * Checks the choices made at start-up: what the arguments switch on, which names count as a debug
 * build, how temporary names and request addresses are put together, and which way the program
 * runs. These call functions on values set by the test. The last test goes further and starts a
 * real shell script in a temporary folder, then reads the file that the script leaves there.
 */
#include "app/startup.h"
#include "base/ini_file.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace quorvane {
namespace {

TEST(CommandLine, OnlyAnExactOneCounts) {
    struct Case {
        std::vector<std::string> args;
        bool update, ani, autorun;
    };
    // Only the first argument is read, split at "&": "noupdate=1" as a second argument leaves
    // updates on. The value must be exactly "1", so "true" and "01" change nothing.
    const Case cases[] = {
        {{}, true, false, false},
        {{"noupdate=1"}, false, false, false},
        {{"noupdate=true"}, true, false, false},
        {{"noupdate=01"}, true, false, false},
        {{"startani=1&noupdate=1"}, false, true, false},
        {{"autorun=1&noupdate=1&startani=1"}, false, true, true},
        {{"x=1", "noupdate=1"}, true, false, false},
        {{std::string(100000, 'a') + "&noupdate=1"}, false, false, false},
    };
    for (const Case& c : cases) {
        RuntimeValues r;
        ApplyCommandLine(r, c.args);
        EXPECT_EQ(r.autoUpdateEnabled, c.update);
        EXPECT_EQ(r.startAniRequested, c.ani);
        EXPECT_EQ(r.autorunRequested, c.autorun);
    }
}

TEST(DebugBuild, NamesAreCaseSensitive) {
    EXPECT_TRUE(IsDebugBuildName("kvtlogin_upx.exe"));
    EXPECT_FALSE(IsDebugBuildName("KVTLOGIN_UPX.EXE"));
    EXPECT_TRUE(IsDebugBuildName("quorvane.exe"));
    EXPECT_FALSE(IsDebugBuildName("quorvane"));
    // Other text may stand around the two lower-case parts, but upper case in one of them, or one
    // part alone, is not enough.
    EXPECT_TRUE(IsDebugBuildName("x_upx_kvtlogin_2015.exe"));
    EXPECT_FALSE(IsDebugBuildName("x_UPX_kvtlogin_2015.exe"));
    EXPECT_FALSE(IsDebugBuildName("x_upx_.exe"));
    BuildProfile p = MakeProfile("c", "p");
    p.titleFormat = "苇舟星砂录";
    EXPECT_EQ(DebugPromptText(p), "苇舟(苇舟星砂录:http://p/micro)调试版：是否关闭自动更新??");
}

TEST(TempNames, Formats) {
    BuildProfile p = MakeProfile("c", "p");
    EXPECT_EQ(MakeTempTag(p), "zor_苇舟");
    EXPECT_EQ(MakeProcessTempName("/tmp/", 4242, "zor_苇舟"), "/tmp/aa_4242.zor_苇舟.fennic.tmp");
    p.versionManifestUrl = "http://c/zorloginexeweb/苇舟/loginver.html";
    EXPECT_EQ(MakeManifestRequestUrl(ManifestRequestBase(p), 123, 456),
              "http://c/zorloginexeweb/苇舟/loginver.html?cldver=123_456");
}

TEST(RunWay, Decisions) {
    BuildProfile p = MakeProfile("c", "p");
    RuntimeValues r;
    EXPECT_EQ(DecideRunWay(p, r, false), RunWay::kNormal);
    r.startAniRequested = true;
    EXPECT_EQ(DecideRunWay(p, r, false), RunWay::kNormal) << "startani without the build switch";
    p.desktopAniEnabled = true;
    EXPECT_EQ(DecideRunWay(p, r, false), RunWay::kAnimationOnly);
    EXPECT_EQ(DecideRunWay(p, r, true), RunWay::kAnimationDuplicate);
    EXPECT_FALSE(ShouldStartDesktopAni(p, true));
    EXPECT_TRUE(ShouldStartDesktopAni(p, false));
    // The animation is still requested and enabled here, yet these update modes win and no window
    // opens.
    for (int mode : {0, 3, -1}) {
        p.updateMode = mode;
        EXPECT_EQ(DecideRunWay(p, r, false), RunWay::kNoWindow);
    }
    p.updateMode = 2;
    EXPECT_EQ(DecideRunWay(p, r, true), RunWay::kAnimationDuplicate);
    p.clientMode = 6;
    EXPECT_FALSE(UsesGlobalHotKey(p));
}

TEST(StartDesktopAni, CopiesRecordsAndStarts) {
    test::TempDir dir;
    // A stand-in program that records its arguments and working directory.
    std::string program = dir.File("launcher.sh");
    test::WriteFile(program, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args.txt\"\npwd >> "
                             "\"$(dirname \"$0\")/args.txt\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    BuildProfile p = MakeProfile("c", "p");
    StartDesktopAni(p, dir.Path(), program);
    // The program is copied under this name before it runs, and the .ini beside the copy records
    // where the original was.
    std::string copy = dir.File("fennic_ZorDesktopAniS5.exe");
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(IniReadString(copy + ".ini", "setup", "srcpath", ""), program);
    std::string args;
    // The script runs as a process of its own, so its file is polled for up to 100 × 20 ms, about
    // two seconds. The first newline comes from pwd, the script's last write, so finding it means
    // both parts are there.
    for (int i = 0; i < 100 && args.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        args = test::ReadFile(dir.File("args.txt"));
    }
    // The folder's path ends in a slash, which pwd does not print.
    std::string expectedDir = dir.Path().substr(0, dir.Path().size() - 1);
    EXPECT_EQ(args, "startani=1&noupdate=1|" + expectedDir + "\n");
}

} // namespace
} // namespace quorvane
