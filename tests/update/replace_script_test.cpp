#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "update/replace_script.h"
#include "update/rollback.h"
#include "update/update_state.h"
#include "update_test_support.h"

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

struct RecordingDialogs : Dialogs {
    std::vector<std::string> texts;
    DialogResult Ask(const std::string& text, const std::string&, DialogButtons, DialogIcon) override {
        texts.push_back(text);
        return DialogResult::kOk;
    }
};

class ReplaceCalls : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        LoadUpdateState();
        actions_.pauseBeforeStartMs = 0;
        actions_.startDetached = [this](const std::string& program, const std::vector<std::string>& args,
                                        const std::string& dir) {
            startedProgram_ = program;
            startedArgs_ = args;
            startedDir_ = dir;
            return 777L;
        };
        actions_.endProcess = [this](int code) { endCodes_.push_back(code); };
        SetReplaceActions(&actions_);
        update_ = {tmp_ + "aa_9.zor_test.fennic.tmp", 1};
    }
    void TearDown() override {
        SetDialogs(nullptr);
        UpdateFixture::TearDown();
    }
    ReplaceActions actions_;
    PendingUpdate update_;
    std::string startedProgram_, startedDir_;
    std::vector<std::string> startedArgs_;
    std::vector<int> endCodes_;
};

TEST_F(ReplaceCalls, CopyOnExitWithNothingPendingDoesNothing) {
    std::string before = LogText();
    ApplyPendingUpdateAtExit(std::nullopt);
    EXPECT_EQ(LogText(), before);
    EXPECT_TRUE(startedProgram_.empty());
}

TEST_F(ReplaceCalls, CopyOnExitStartsTheScriptWithoutRestart) {
    ApplyPendingUpdateAtExit(update_);
    EXPECT_EQ(endCodes_, std::vector<int>{0});
    EXPECT_EQ(startedProgram_, "/bin/sh");
    std::string script = tmp_ + "aa_zor_test_update_fennic_self.sh";
    std::string program = RunningProgramPath();
    std::vector<std::string> expected = {script,
                                         Profile().updateLogPath,
                                         std::to_string(::getpid()),
                                         FileNameOf(program),
                                         tmp_ + "aa_9.zor_test.fennic.tmp",
                                         program,
                                         tmp_,
                                         "zor_test"};
    EXPECT_EQ(startedArgs_, expected);
    EXPECT_EQ(startedDir_, DirectoryOf(program));
    EXPECT_EQ(ReadFile(script), PosixReplaceScript(false));
    struct stat st {};
    ASSERT_EQ(::stat(script.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string args = " \"" + Profile().updateLogPath + "\" \"" + std::to_string(::getpid()) + "\" \"" +
                       FileNameOf(program) + "\" \"" + tmp_ + "aa_9.zor_test.fennic.tmp\" \"" + program +
                       "\" \"" + tmp_ + "\" \"zor_test\"";
    std::string log = LogText();
    EXPECT_NE(log.find("doCopyOnExit()\r\n"), std::string::npos);
    EXPECT_NE(log.find("restartWithBatKillCopy\r\n"), std::string::npos);
    EXPECT_NE(
        log.find("restartWithBatKillCopy(0):" + script + " :" + DirectoryOf(program) + " :param=>: " + args),
        std::string::npos);
    EXPECT_NE(log.find("run " + script + " " + args + " ==> 777"), std::string::npos);
    EXPECT_NE(log.find("getTmpFile:" + tmp_ + "aa_9.zor_test.fennic.tmp"), std::string::npos);
}

TEST_F(ReplaceCalls, ApplyNowRestartsOnlyInModesOneAndTwo) {
    update_.updateMode = 3;
    EXPECT_EQ(ApplyUpdateNow(update_, ScriptFailureReport::kDialog), "");
    EXPECT_TRUE(startedProgram_.empty());
    update_.updateMode = 2;
    EXPECT_EQ(ApplyUpdateNow(update_, ScriptFailureReport::kDialog), "");
    EXPECT_EQ(ReadFile(tmp_ + "aa_zor_test_update_fennic_self.sh"), PosixReplaceScript(true));
    EXPECT_EQ(endCodes_, std::vector<int>{0});
}

TEST_F(ReplaceCalls, ScriptThatCannotBeWrittenIsShownAndTheLauncherGoesOn) {
    RecordingDialogs recorder;
    SetDialogs(&recorder);
    // A folder where the script should go: it cannot be written.
    std::filesystem::create_directories(tmp_ + "aa_zor_test_update_fennic_self.sh/x");
    ApplyPendingUpdateAtExit(update_);
    EXPECT_TRUE(endCodes_.empty());
    EXPECT_TRUE(startedProgram_.empty());
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_NE(recorder.texts[0].find("aa_zor_test_update_fennic_self.sh"), std::string::npos);
}

// The search text for the second check includes the shell quoting, since it looks at the script's
// source and not at its output.
TEST(ReplaceScriptText, PosixFormStartsTheProgramOnlyWithRestart) {
    EXPECT_EQ(PosixReplaceScript(false).find("start exe"), std::string::npos);
    EXPECT_NE(PosixReplaceScript(true).find("echo '\"start exe\"'"), std::string::npos);
}

// The real script on a copy of a small program.
class RealScript : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        const char* bin = std::getenv("QUORVANE_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        probe_ = std::string(bin) + "/update_replace_probe";
        // Blanks, quotes and a dollar sign in the path must reach the script as data.
        appDir_ = root_ + "my app \"q\" $HOME/";
        std::filesystem::create_directories(appDir_);
        program_ = appDir_ + "quorvane-probe";
        std::filesystem::copy_file(probe_, program_);
        marker_ = root_ + "marker";
        newFile_ = tmp_ + "aa_555.zor_test.fennic.tmp";
        // A new program that begins its first run the way the start-up does, then ends.
        newText_ =
            "#!/bin/sh\n: > '" + FirstRunMarkPath(tmp_, "zor_test") + "'\necho ran >> '" + marker_ + "'\n";
        WriteFile(newFile_, newText_);
        WriteFile(tmp_ + "aa_556.zor_test.fennic.tmp", "other process's temporary file");
        WriteFile(tmp_ + "aa_557.zor_other.fennic.tmp", "another build's file");
    }
    void TearDown() override {
        for (long pid : started_)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        // What a script started lives on in its process group.
        for (pid_t group : groups_)
            ::kill(-group, SIGKILL);
        UpdateFixture::TearDown();
    }
    // Runs the restarting script over `target` to its end, the way the launcher starts it.
    void RunRestartScript(const std::string& target) {
        std::string script = tmp_ + "replace.sh";
        WriteFile(script, PosixReplaceScript(true));
        long pid = StartDetached("/bin/sh",
                                 {script, Profile().updateLogPath, "999999999", FileNameOf(target), newFile_,
                                  target, tmp_, "zor_test"},
                                 appDir_);
        ASSERT_GT(pid, 0);
        groups_.push_back(static_cast<pid_t>(pid)); // its own session, so its own group
        ASSERT_TRUE(WaitFor([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 20s)) << LogText();
    }
    static bool RunsProgram(long pid, const std::string& path) {
        char buf[4096];
        std::string link = "/proc/" + std::to_string(pid) + "/exe";
        ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
        return n > 0 && std::string(buf, static_cast<std::size_t>(n)).rfind(path, 0) == 0;
    }
    template <class Pred> static bool WaitFor(Pred pred, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (pred())
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return pred();
    }
    std::size_t StarLines() {
        std::string log = LogText(), stars(48, '*');
        std::size_t count = 0;
        for (std::size_t p = log.find(stars); p != std::string::npos; p = log.find(stars, p + 1))
            ++count;
        return count;
    }
    void RunProbe(bool restart) {
        long sleeper = StartDetached(program_, {"sleep"}, appDir_);
        ASSERT_GT(sleeper, 0);
        started_.push_back(sleeper);
        ASSERT_TRUE(WaitFor([&] { return RunsProgram(sleeper, program_); }, 5s));
        long pid = StartDetached(program_, {"replace", newFile_, restart ? "1" : "0"}, appDir_);
        ASSERT_GT(pid, 0);
        started_.push_back(pid);
        // Done when the script has written its closing separator and removed the temporary files.
        ASSERT_TRUE(
            WaitFor([&] { return StarLines() >= 2 && !Exists(tmp_ + "aa_556.zor_test.fennic.tmp"); }, 20s))
            << LogText();
        EXPECT_FALSE(RunsProgram(sleeper, program_)) << "the other copy was stopped";
    }

    std::string probe_, appDir_, program_, marker_, newFile_, newText_;
    std::vector<long> started_;
    std::vector<pid_t> groups_;
};

TEST_F(RealScript, ReplacesAndRestarts) {
    struct stat st {};
    ASSERT_EQ(::stat(program_.c_str(), &st), 0);
    mode_t before = st.st_mode & 0777;
    RunProbe(true);
    EXPECT_EQ(ReadFile(program_), newText_);
    ASSERT_EQ(::stat(program_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, before) << "mode kept";
    EXPECT_TRUE(WaitFor([&] { return Exists(marker_); }, 10s)) << "the new program ran";
    EXPECT_FALSE(Exists(newFile_));
    EXPECT_TRUE(Exists(tmp_ + "aa_557.zor_other.fennic.tmp"));
    std::string log = LogText();
    EXPECT_NE(log.find("restartWithBatKillCopy(1):"), std::string::npos);
    EXPECT_NE(log.find("\"start copy file\""), std::string::npos);
    EXPECT_NE(log.find("copied " + newFile_ + " to " + program_), std::string::npos);
    EXPECT_NE(log.find("\"end copy file\""), std::string::npos);
    EXPECT_NE(log.find("\"start exe\""), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(appDir_))
        EXPECT_TRUE(entry.path().string() == program_ || entry.path().string() == program_ + ".previous")
            << "no temporary file left beside the program: " << entry.path();
    EXPECT_EQ(ReadFile(program_ + ".previous"), ReadFile(probe_)) << "the way back is the old program";
    EXPECT_EQ(ReadFile(ReplaceResultPath(tmp_, "zor_test")), "update result: replaced " + program_ + "\n");
    LoadUpdateState();
    EXPECT_NE(LogText().find("update result: replaced " + program_), std::string::npos);
    EXPECT_FALSE(Exists(ReplaceResultPath(tmp_, "zor_test")));
}

TEST_F(RealScript, ReplacesWithoutRestart) {
    mode_t before = 0;
    struct stat st {};
    ::chmod(program_.c_str(), 0750);
    ASSERT_EQ(::stat(program_.c_str(), &st), 0);
    before = st.st_mode & 0777;
    RunProbe(false);
    EXPECT_EQ(ReadFile(program_), newText_);
    ASSERT_EQ(::stat(program_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, before);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(Exists(marker_)) << "the new program was not started";
    EXPECT_FALSE(Exists(newFile_));
    EXPECT_EQ(LogText().find("\"start exe\""), std::string::npos);
}

// After a restart the script watches the new program's first run: one that ends before its
// start-up has begun the first run is replaced by the program before it, which starts instead;
// one that has begun is left alone, also when it ends soon after (the start-up's own check
// rolls that back at the next start).
TEST_F(RealScript, RestartRollsBackANewProgramThatEndsBeforeItsFirstRunBegins) {
    const std::string target = appDir_ + "victim";
    const std::string oldText = "#!/bin/sh\necho old >> '" + marker_ + "'\n";
    struct Case {
        std::string name;
        std::string newProgram;
        bool rolledBack;
        std::string firstRun; // the state file's first-run value afterwards
    };
    const std::string begins = "#!/bin/sh\nexec '" + probe_ + "' first-run \"$0\" ";
    const std::vector<Case> cases = {
        {"ends at once", "#!/bin/sh\nexit 7\n", true, "0"},
        {"begins and keeps running", begins + "stay\n", false, "2"},
        {"begins, then ends", begins + "end\n", false, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(marker_);
        std::filesystem::remove(target + ".previous");
        WriteFile(target, oldText);
        ::chmod(target.c_str(), 0755);
        WriteFile(newFile_, c.newProgram);
        // As the launcher leaves the state file just before it starts the script.
        WriteFile(ParamPath(), "[setup]\nforcecopy=1\nlastver=2.0.0\nlastmd5=0badc0de\n");
        MarkFirstRunPending();
        RunRestartScript(target);
        const std::string result = ReadFile(ReplaceResultPath(tmp_, "zor_test"));
        EXPECT_FALSE(Exists(FirstRunMarkPath(tmp_, "zor_test"))) << "the mark is the script's to remove";
        if (!c.rolledBack) {
            EXPECT_EQ(ReadFile(target), c.newProgram);
            EXPECT_EQ(ReadFile(target + ".previous"), oldText);
            EXPECT_EQ(result, "update result: replaced " + target + "\n");
            EXPECT_EQ(IniReadString(ParamPath(), "setup", "firstrunpending", ""), c.firstRun);
            EXPECT_FALSE(Exists(marker_)) << "the old program did not start";
            continue;
        }
        EXPECT_EQ(ReadFile(target), oldText);
        EXPECT_FALSE(Exists(target + ".previous"));
        EXPECT_TRUE(WaitFor([&] { return ReadFile(marker_) == "old\n"; }, 10s)) << "the old program starts";
        EXPECT_EQ(result.rfind(std::string(kRolledBackResult) + target + ": ", 0), 0u) << result;
        EXPECT_NE(result.find("(status 7)"), std::string::npos) << result;
        EXPECT_NE(LogText().find("first run ended (status 7) before it began"), std::string::npos);
        // The next start reads the outcome: the release the row names is not taken again, and no
        // first run is pending any more.
        StoredUpdateState stored = LoadUpdateState();
        EXPECT_NE(LogText().find(result.substr(0, result.size() - 1)), std::string::npos);
        EXPECT_TRUE(stored.rolledBack.Names("2.0.0", "0badc0de"));
        EXPECT_EQ(IniReadString(ParamPath(), "setup", "firstrunpending", ""), c.firstRun);
    }
}

// Only a program this run put in place is watched: after a failed replacement the program that
// was there stays, however soon it ends, and so does the way back an earlier update kept.
TEST_F(RealScript, RestartAfterAFailedReplacementRollsNothingBack) {
    const std::string target = appDir_ + "victim";
    WriteFile(target, "#!/bin/sh\nexit 5\n");
    ::chmod(target.c_str(), 0755);
    WriteFile(target + ".previous", "kept by an earlier update");
    std::filesystem::remove(newFile_);
    RunRestartScript(target);
    EXPECT_EQ(ReadFile(target), "#!/bin/sh\nexit 5\n");
    EXPECT_EQ(ReadFile(target + ".previous"), "kept by an earlier update");
    EXPECT_EQ(ReadFile(ReplaceResultPath(tmp_, "zor_test")),
              "update result: failed: no new file " + newFile_ + "\n");
}

// Killing the script at any moment leaves the old or the new program whole and runnable.
TEST_F(RealScript, InterruptedScriptNeverLeavesAHalfProgram) {
    const std::string padding(16u << 20, '#');
    const std::string oldProgram = "#!/bin/sh\necho old\nexit 0\n" + padding;
    const std::string newProgram = "#!/bin/sh\necho new\nexit 0\n" + padding;
    std::string target = appDir_ + "victim";
    std::string script = tmp_ + "replace.sh";
    WriteFile(script, PosixReplaceScript(false));
    auto runScript = [&] {
        WriteFile(target, oldProgram);
        ::chmod(target.c_str(), 0755);
        WriteFile(newFile_, newProgram);
        return StartDetached(
            "/bin/sh",
            {script, Profile().updateLogPath, "999999999", "victim", newFile_, target, tmp_, "zor_test"},
            appDir_);
    };
    auto finished = [&](long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 || !Exists(newFile_); };

    // How long an undisturbed run takes, to spread the interruptions over it.
    auto t0 = std::chrono::steady_clock::now();
    long pid = runScript();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return finished(pid); }, 30s));
    auto full = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    ASSERT_EQ(ReadFile(target), newProgram);

    // Alive and not merely waiting to be reaped.
    auto alive = [](long id) {
        std::ifstream in("/proc/" + std::to_string(id) + "/stat");
        std::string stat;
        if (!std::getline(in, stat))
            return false;
        const std::size_t close = stat.rfind(") ");
        return close != std::string::npos && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
    };
    int sawOld = 0, sawNew = 0, midCopy = 0;
    for (int step = 1; step <= 8; ++step) {
        // Each kill must hit the script while it runs; one that comes too late proves nothing,
        // so that step is tried again sooner.
        auto delay = full * step / 9;
        bool interrupted = false;
        for (int attempt = 0; attempt < 6 && !interrupted; ++attempt, delay /= 2) {
            pid = runScript();
            ASSERT_GT(pid, 0);
            pid_t group = ::getpgid(static_cast<pid_t>(pid));
            std::this_thread::sleep_for(delay);
            ::kill(-group, SIGKILL);
            ASSERT_TRUE(WaitFor([&] { return !alive(pid); }, 10s));
            // The script's last step removes the new file: still there, the kill cut it short.
            interrupted = Exists(newFile_);
        }
        ASSERT_TRUE(interrupted) << "no kill hit a running script at step " << step;
        for (const auto& entry : std::filesystem::directory_iterator(appDir_))
            if (entry.path().filename().string().rfind("victim.update-", 0) == 0)
                ++midCopy;
        std::string now = ReadFile(target);
        ASSERT_TRUE(now == oldProgram || now == newProgram) << "size " << now.size() << " at step " << step;
        std::string out;
        if (FILE* f = ::popen(("'" + target + "'").c_str(), "r")) {
            char buf[16] = {0};
            out = std::fgets(buf, sizeof buf, f) ? buf : "";
            ::pclose(f);
        }
        EXPECT_EQ(out, now == oldProgram ? "old\n" : "new\n");
        (now == oldProgram ? sawOld : sawNew)++;
        // The next start runs the script again: it ends with the new program and cleans up
        // what the interrupted run left.
        long again = StartDetached(
            "/bin/sh",
            {script, Profile().updateLogPath, "999999999", "victim", newFile_, target, tmp_, "zor_test"},
            appDir_);
        ASSERT_GT(again, 0);
        ASSERT_TRUE(WaitFor([&] { return ::kill(static_cast<pid_t>(again), 0) != 0; }, 30s));
        EXPECT_TRUE(ReadFile(target) == newProgram) << "step " << step;
        for (const auto& entry : std::filesystem::directory_iterator(appDir_)) {
            std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "victim" || name == "victim.previous" || name == "quorvane-probe")
                << "left over: " << name;
        }
    }
    EXPECT_GT(midCopy, 0) << "no kill landed while the new program was being copied";
    RecordProperty("interrupted_old", sawOld);
    RecordProperty("interrupted_new", sawNew);
}

// A log that cannot be opened stops nothing: the program is replaced, the outcome kept.
TEST_F(RealScript, UnwritableLogStillReplaces) {
    std::string target = appDir_ + "victim";
    std::string script = tmp_ + "replace.sh";
    WriteFile(script, PosixReplaceScript(false));
    WriteFile(target, "old");
    WriteFile(target + ".update-12345", "cut short by an earlier run");
    std::string log = root_ + "no/such/dir/log.txt";
    long pid = StartDetached(
        "/bin/sh", {script, log, "999999999", "victim", newFile_, target, tmp_, "zor_test"}, appDir_);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 20s));
    EXPECT_EQ(ReadFile(target), newText_);
    EXPECT_EQ(ReadFile(target + ".previous"), "old");
    EXPECT_FALSE(Exists(target + ".update-12345"));
    EXPECT_FALSE(Exists(newFile_));
    EXPECT_FALSE(Exists(tmp_ + "aa_556.zor_test.fennic.tmp"));
    EXPECT_EQ(ReadFile(ReplaceResultPath(tmp_, "zor_test")), "update result: replaced " + target + "\n");
}

} // namespace
} // namespace quorvane::test
