/*
 * Tests what the login browser does with an address it is about to open, and how helper programs
 * and the update movie get into the game directory. ClassifyLoginNavigation is run over a table
 * and returns a kind, whether to cancel, a zone and the address for the game. The deployment tests
 * share DeployFixture, whose temporary directory serves as the game directory; they call
 * DeployHelpers and then check the files on disk and activeHelperExeName, which the call updates
 * in the profile. Client mode 5 or 6 changes the outcome in both parts.
 */
#include "app/helper_deploy.h"
#include "login/login_navigation.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quorvane {
namespace {

BuildProfile Prof(int clientMode = 5) {
    BuildProfile p = MakeProfile("content.test", "portal.test");
    p.clientMode = clientMode;
    return p;
}

TEST(LoginNavigation, Classification) {
    struct Case {
        int mode;
        const char* url;
        LoginNavKind kind;
        bool cancel;
        const char* zone;
        const char* gameUrl;
    };
    // In mode 5 a game boot address with several parameters gets the two extra ones, unless it
    // already carries exeparam_showlogin; a lone zoneid=3 stays as it is. In mode 6 nothing is
    // added, and iswd=1 lets the navigation go on with no game address.
    const Case cases[] = {
        {5, "http://g/fennic_gameboot.php?zoneid=12&sign=abc", LoginNavKind::kGameBoot, true, "12",
         "http://g/fennic_gameboot.php?zoneid=12&sign=abc&exeparam_showlogin=5&g_ad_pm_id="},
        {5, "http://g/fennic_gameboot.php?zoneid=12&exeparam_showlogin=1", LoginNavKind::kGameBoot, true,
         "12", "http://g/fennic_gameboot.php?zoneid=12&exeparam_showlogin=1"},
        {5, "http://g/fennic_gameboot.php?zoneid=3", LoginNavKind::kGameBoot, true, "3",
         "http://g/fennic_gameboot.php?zoneid=3"},
        {5, "http://g/fennic_gameboot.php?sign=1&iswd=1", LoginNavKind::kGameBoot, true, "",
         "http://g/fennic_gameboot.php?sign=1&iswd=1&exeparam_showlogin=5&g_ad_pm_id="},
        {6, "http://g/fennic_gameboot.php?zoneid=4&iswd=1", LoginNavKind::kGameBoot, false, "4", ""},
        {6, "http://g/fennic_gameboot.php?zoneid=4&x=1", LoginNavKind::kGameBoot, true, "4",
         "http://g/fennic_gameboot.php?zoneid=4&x=1"},
        {5, "http://g/fennic_airgameboot.php?pid=1", LoginNavKind::kAirClient, true, "", ""},
        {5, "http://portal.test/micro/login.php", LoginNavKind::kPortalStep, false, "", ""},
        {5, "http://elsewhere/", LoginNavKind::kOther, false, "", ""},
        {5, "", LoginNavKind::kOther, false, "", ""},
        {5, "http://g/FENNIC_GAMEBOOT.PHP?zoneid=1", LoginNavKind::kOther, false, "", ""},
        // The page is the address's file name, not a text anywhere in it.
        {5, "http://g/game/fennic_gameboot.php?zoneid=7", LoginNavKind::kGameBoot, true, "7",
         "http://g/game/fennic_gameboot.php?zoneid=7"},
        {5, "https://evil.example/?fennic_gameboot.php?zoneid=1&a=b", LoginNavKind::kOther, false, "", ""},
        {5, "https://evil.example/x#fennic_gameboot.php?zoneid=1", LoginNavKind::kOther, false, "", ""},
        {5, "https://evil.example/fennic_gameboot.php.html?zoneid=1", LoginNavKind::kOther, false, "", ""},
        {5, "https://fennic_gameboot.php?zoneid=1", LoginNavKind::kOther, false, "", ""},
        {5, "http://g/fennic_gameboot.php", LoginNavKind::kOther, false, "", ""},
        {5, "http://g/?r=fennic_airgameboot.php?pid=1", LoginNavKind::kOther, false, "", ""},
    };
    for (const Case& c : cases) {
        LoginNavDecision d = ClassifyLoginNavigation(Prof(c.mode), c.url);
        EXPECT_EQ(d.kind, c.kind) << c.url;
        EXPECT_EQ(d.cancel, c.cancel) << c.url;
        // The zone is reported even when the navigation is not cancelled, as in the mode 6 row
        // with zone 4.
        EXPECT_EQ(d.zone, c.zone) << c.url;
        EXPECT_EQ(d.gameUrl, c.gameUrl) << c.url;
    }
}

TEST(LoginNavigation, GameAdPmIdIsAppended) {
    BuildProfile p = Prof();
    // With no id set, the parameter is still appended with nothing after the equals sign, as the
    // table above shows.
    p.gameAdPmId = "77";
    EXPECT_EQ(CompleteGameBootUrl(p, "http://g/fennic_gameboot.php?a=1&b=2"),
              "http://g/fennic_gameboot.php?a=1&b=2&exeparam_showlogin=5&g_ad_pm_id=77");
}

// Built anew for each test, so every one starts with an empty directory and with zorhelper.exe as
// the active name.
struct DeployFixture : ::testing::Test {
    test::TempDir dir;
    BuildProfile p = Prof();
    RuntimeValues r;
    void SetUp() override { r.gameDir = dir.Path(); }
    std::string Read(const char* name) { return test::ReadFile(dir.File(name)); }
};

TEST_F(DeployFixture, BothPayloadsWrittenAndTheRuntimeChooses) {
    DeployHelpers(p, r, {true, 2.0}, "two", "four");
    EXPECT_EQ(Read("zorhelper.exe"), "two");
    EXPECT_EQ(Read("zorhelper4.exe"), "four");
    EXPECT_EQ(p.activeHelperExeName, "zorhelper.exe");
    // Both files are written whichever runtime is found; only the active name follows the version,
    // 2.0 or 4.0.
    DeployHelpers(p, r, {true, 4.0}, "two", "four");
    EXPECT_EQ(p.activeHelperExeName, "zorhelper4.exe");
    EXPECT_NE(std::filesystem::status(dir.File("zorhelper4.exe")).permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
}

TEST_F(DeployFixture, NothingWithoutRuntimeGameDirOrBrowserClient) {
    DeployHelpers(p, r, {false, 0}, "two", "four");
    // Changes go into copies, so each of the three calls lacks just one condition. The checks at
    // the end cover all three, since a file written by any of them would still be there.
    BuildProfile noDir = p;
    noDir.useGameDir = false;
    DeployHelpers(noDir, r, {true, 4.0}, "two", "four");
    BuildProfile air = Prof(6);
    DeployHelpers(air, r, {true, 4.0}, "two", "four");
    EXPECT_FALSE(std::filesystem::exists(dir.File("zorhelper.exe")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("zorhelper4.exe")));
    EXPECT_EQ(p.activeHelperExeName, "zorhelper.exe");
}

TEST_F(DeployFixture, AFileInUseIsLeftUntouched) {
    test::WriteFile(dir.File("zorhelper4.exe"), "old");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Another process has to hold the file open. The child opens it, then writes one byte to the
    // pipe, so the parent goes on only after the open was tried.
    pid_t holder = fork();
    if (holder == 0) {
        FILE* f = fopen(dir.File("zorhelper4.exe").c_str(), "rb");
        close(fds[0]);
        (void)!write(fds[1], "x", 1);
        pause();
        if (f)
            fclose(f);
        // Leaves without running the exit handlers and test teardown copied from the parent.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early ends the read with 0 instead of
    // blocking it for good.
    close(fds[1]);
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    DeployHelpers(p, r, {true, 4.0}, "two", "four");
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(Read("zorhelper4.exe"), "old");
    EXPECT_EQ(Read("zorhelper.exe"), "two");
    EXPECT_EQ(p.activeHelperExeName, "zorhelper.exe") << "the busy step does not change the active name";
}

// The payload already in place is kept as it is; anything else there is replaced by it.
TEST_F(DeployFixture, AHelperThatIsAlreadyThePayloadIsKeptAndAnyOtherIsRewritten) {
    namespace fs = std::filesystem;
    const std::string path = dir.File("zorhelper4.exe");
    const std::string copy = dir.File("copy");
    // Left from long ago: a file written anew has a fresh time.
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    // The time is set last, because writing the content would renew it.
    auto place = [&](const std::string& at, const std::string& content, fs::perms perms) {
        test::WriteFile(at, content);
        fs::permissions(at, perms);
        fs::last_write_time(at, longAgo);
    };
    struct Case {
        const char* what;
        std::function<void()> place;
        // Whether the old time survives, which tells a kept file from one rewritten with the same
        // content.
        bool kept;
    };
    const std::vector<Case> cases = {
        {"the payload, executable", [&] { place(path, "four", fs::perms(0755)); }, true},
        {"the payload, not executable", [&] { place(path, "four", fs::perms(0644)); }, false},
        {"another program of the same size", [&] { place(path, "fouR", fs::perms(0755)); }, false},
        {"a longer file that begins with the payload", [&] { place(path, "fourx", fs::perms(0755)); }, false},
        {"a shorter one", [&] { place(path, "fou", fs::perms(0755)); }, false},
        {"a link to a copy of the payload",
         [&] {
             // The copy has the right content, mode and age, so being a link is all that sets this
             // row apart from the first.
             place(copy, "four", fs::perms(0755));
             fs::create_symlink(copy, path);
         },
         false},
    };
    for (const Case& c : cases) {
        // Removes a link itself and not its target, and does nothing when the path is absent, as
        // on the first pass.
        fs::remove(path);
        c.place();
        // The pass before left zorhelper4.exe here; without the reset the last check would hold
        // even if the call set nothing.
        p.activeHelperExeName = "zorhelper.exe";
        DeployHelpers(p, r, {true, 4.0}, "two", "four");
        EXPECT_EQ(Read("zorhelper4.exe"), "four") << c.what;
        // symlink_status does not follow links, so a link left in place would fail here although
        // its content reads correctly.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << c.what;
        EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none) << c.what;
        EXPECT_EQ(fs::last_write_time(path) == longAgo, c.kept) << c.what;
        EXPECT_EQ(p.activeHelperExeName, "zorhelper4.exe") << c.what;
    }
}

TEST_F(DeployFixture, UpdateMovieOnlyForTheAirClient) {
    // Mode 5 must come first: both calls use one directory, and the mode 6 call leaves the file
    // there.
    DeployUpdateMovie(p, dir.Path(), std::string("movie"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("update.swf")));
    BuildProfile air = Prof(6);
    DeployUpdateMovie(air, dir.Path(), std::string("movie"));
    EXPECT_EQ(Read("update.swf"), "movie");
}

} // namespace
} // namespace quorvane
