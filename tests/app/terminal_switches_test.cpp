// The launcher program itself on a terminal: each run gets an environment of its own (a home and
// cache in a fresh folder) and must end at once, before anything of the launcher starts.
#include "app/terminal_switches.h"
#include "publish/run_program.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace quorvane {
namespace {

class LauncherOnATerminal : public testing::Test {
protected:
    test::TempDir dir_;

    std::vector<std::string> BaseEnv() const {
        return {"HOME=" + dir_.Path() + "home", "XDG_CACHE_HOME=" + dir_.Path() + "cache",
                "XDG_RUNTIME_DIR=" + dir_.Path() + "run", "TMPDIR=" + dir_.Path() + "tmp",
                "PATH=/usr/bin:/bin"};
    }
    test::ProgramRun Run(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
        std::vector<std::string> env = BaseEnv();
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return test::RunProgram(test::BuildBinDir() + "/quorvane", std::move(args), dir_.Path(), &env);
    }
    // Nothing of the launcher ran: no folder of its own was made.
    void ExpectNothingStarted() {
        for (const char* sub : {"home", "cache", "run", "tmp"})
            EXPECT_FALSE(std::filesystem::exists(dir_.Path() + sub)) << sub;
    }
};

TEST_F(LauncherOnATerminal, HelpAndVersionWithAndWithoutADisplay) {
    const std::vector<std::vector<std::string>> environments = {
        {}, {"QT_QPA_PLATFORM=offscreen"}, {"DISPLAY=:9876"}, {"WAYLAND_DISPLAY=wayland-9876"}};
    for (const auto& env : environments) {
        SCOPED_TRACE(env.empty() ? "no display" : env.front());
        test::ProgramRun help = Run({"--help"}, env);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        for (const char* item :
             {"--help", "--version", "--rollback", "noupdate=1", "startani=1", "autorun=1"})
            EXPECT_NE(help.out.find(item), std::string::npos) << item;
        EXPECT_EQ(Run({"-h"}, env).out, help.out);

        test::ProgramRun version = Run({"--version"}, env);
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_TRUE(std::regex_match(version.out, std::regex("quorvane [0-9]+(\\.[0-9]+)+\n")))
            << version.out;
        EXPECT_EQ(version.err, "");
        // A switch anywhere counts, as terminals expect.
        EXPECT_EQ(Run({"noupdate=1", "--version"}, env).out, version.out);
    }
    ExpectNothingStarted();
}

TEST_F(LauncherOnATerminal, NoDisplayIsOneLineOnStandardErrorAndAFailure) {
    const std::vector<std::vector<std::string>> environments = {
        {}, {"DISPLAY=:9876"}, {"WAYLAND_DISPLAY=wayland-9876"}, {"QT_QPA_PLATFORM=xcb"}};
    for (const auto& env : environments) {
        SCOPED_TRACE(env.empty() ? "nothing set" : env.front());
        test::ProgramRun run = Run({"noupdate=1"}, env);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
    }
    ExpectNothingStarted();
}

TEST_F(LauncherOnATerminal, UnknownSwitchIsAUsageError) {
    test::ProgramRun run = Run({"--frobnicate"}, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--frobnicate"), std::string::npos);
    ExpectNothingStarted();
}

// Every switch and key the help names is in the man page too.
TEST(ManPage, ListsEverySwitchTheHelpNames) {
    const std::string man = test::ReadFile(test::SourcePath("packaging/quorvane.1"));
    ASSERT_FALSE(man.empty());
    const std::string help = HelpText("0");
    std::regex item("(--[a-z]+|-[a-z]\\b|[a-z]+=1)");
    int found = 0;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), item); it != std::sregex_iterator(); ++it) {
        std::string name = it->str();
        // roff writes a dash in an option as "\-".
        std::string roff = std::regex_replace(name, std::regex("-"), "\\-");
        EXPECT_NE(man.find(roff), std::string::npos) << name;
        ++found;
    }
    EXPECT_GE(found, 6);
}

} // namespace
} // namespace quorvane
