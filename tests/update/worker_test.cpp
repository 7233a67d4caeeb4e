/*
 * Runs the real update worker against a local web server and checks what a check leaves behind:
 * the states passed, the status text, the requests, the saved file, the rows in the INI file and
 * the log. A test serves a manifest of the form version|checksum|restart mode|address, calls Run,
 * which builds a worker from the state on disk and waits for its end, and then reads these traces.
 * State passes between runs through the INI file, the trust record under HOME, the session values
 * and the partial download, so tests with several runs reset what must not carry over, and later
 * table rows can depend on earlier ones.
 */
#include "login/server_info.h"
#include "platform/paths.h"
#include "signing/base64_text.h"
#include "signing/detached_signature.h"
#include "signing/key_listing.h"
#include "support/listing_signatures.h"
#include "support/local_http_server.h"
#include "support/random_bytes.h"
#include "update/crc32.h"
#include "update/crc32_text.h"
#include "update/signed_download.h"
#include "update/update_progress_poll.h"
#include "update/update_state.h"
#include "update/update_worker.h"
#include "update_test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// A manifest that carries this checksum describes the running test binary itself, so the worker
// finds the program current and downloads nothing. It is worked out once, as the binary does not
// change during the run.
const std::string& SelfChecksum() {
    static const std::string kSum = [] {
        std::uint32_t value = 0;
        Crc32OfFile(RunningProgramPath(), value);
        return ChecksumText(value);
    }();
    return kSum;
}

// The client's port of each request: one port, one connection.
std::vector<int> RemotePorts(const LocalHttpServer& server) {
    // The ports are in the order of the requests, so a test can compare two requests by position.
    std::vector<int> ports;
    for (const HttpRequest& request : server.Requests())
        ports.push_back(request.remotePort);
    return ports;
}

// Records what the replace step would start instead of ending the test process.
struct ReplaceRecorder {
    // The two functions below capture `this`, so a recorder must stay where it was built. Tests
    // hand out a pointer to this member, so it must also be withdrawn with
    // SetReplaceActions(nullptr) before another run could use it.
    ReplaceActions actions;
    std::vector<std::string> args;
    int started = 0;
    int ended = 0;
    ReplaceRecorder() {
        actions.pauseBeforeStartMs = 0;
        actions.startDetached = [this](const std::string& program, const std::vector<std::string>& a,
                                       const std::string&) {
            ++started;
            args = a;
            // Puts the program in front, so args[0] is what would be started and args[1] its first
            // argument.
            args.insert(args.begin(), program);
            return 4242L;
        };
        // Unlike a real end of the process this returns, so the worker runs on to its end and the
        // test can look at the result.
        actions.endProcess = [this](int) { ++ended; };
    }
};

// Holds what a run needs and what it leaves. The worker itself lives inside Run, so it is gone
// before any of these members are.
class Worker : public UpdateFixture {
protected:
    void SetUp() override {
        // Needed first: tmp_ and the session values that the lines below build on are set there.
        UpdateFixture::SetUp();
        UseLoopbackTimeouts(settings_);
        settings_.restartPauseMs = 20;
        settings_.updatePublicKey.clear(); // unsigned unless a test signs
        // These count the whole download's requests; the small update has tests of its own
        // (worker_patch_test.cpp), the whole download after it among them.
        settings_.smallUpdates = false;
        // The worker calls this while it runs on its own thread, so the list is filled under a
        // lock.
        settings_.onStateChange = [this](int s) {
            std::lock_guard<std::mutex> guard(statesLock_);
            states_.push_back(s);
        };
        tempFile_ = tmp_ + "aa_4242.zor_test.fennic.tmp";
    }
    // One run of the worker from a fresh start-up, to its end.
    // What the run left to apply is kept in `left`.
    UpdateSnapshot Run(const std::string& manifestPath, int updateMode = 1) {
        // The saved state is read here, so a test has to write its INI file before it calls Run.
        // The update mode says how the program may be replaced; mode 1 allows saving.
        UpdateWorker worker(server_.Url(manifestPath), updateMode, tempFile_, LoadUpdateState(), settings_);
        // Nothing runs before Start: the state is 0 and the text is the initial one.
        EXPECT_EQ(worker.state, 0);
        EXPECT_EQ(worker.StatusText(), "启动版本检查");
        worker.Start();
        // An upper limit for a run that hangs, not a wait: a finished run returns at once.
        EXPECT_TRUE(worker.WaitFinished(20s));
        // Overwritten by each run, also with nothing, so a test sees the pending update of its
        // last run and no older one.
        left_ = worker.TakePendingUpdate();
        EXPECT_FALSE(worker.TakePendingUpdate()); // handed over once
        return worker.Snapshot();
    }
    std::vector<int> States() {
        // Returns a copy made under the lock, so the caller can compare it without holding on to
        // the member.
        std::lock_guard<std::mutex> guard(statesLock_);
        return states_;
    }
    // The default tells a key that is absent from one that is present and empty.
    std::string Setup(const char* key) { return IniReadString(ParamPath(), "setup", key, "<none>"); }

    LocalHttpServer server_;
    UpdateSettings settings_;
    std::string tempFile_;
    std::optional<PendingUpdate> left_;
    std::mutex statesLock_;
    std::vector<int> states_;
};

TEST_F(Worker, CurrentProgramPassesAndRecordsTheCheck) {
    // The manifest carries the checksum in capitals, to show that the comparison ignores case.
    std::string upper = SelfChecksum();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    server_.Serve("/loginver.html", "9.9.9|" + upper + "|1|" + server_.Url("/new.exe"), "text/html");
    // Leaves a pending copy on record. As the program turns out to be current, the run must clear
    // it: forcecopy becomes 0 and lastupdatetmp empty.
    WriteFile(ParamPath(), "[setup]\nforcecopy=1\nlastupdatetmp=/gone\n");

    UpdateSnapshot s = Run("/loginver.html");
    EXPECT_EQ(s.state, kUpdateCurrent);
    EXPECT_EQ(s.statusText, "版本检查通过");
    // Checking, then current, with no download state between.
    EXPECT_EQ(States(), (std::vector<int>{1, 2}));
    EXPECT_EQ(server_.Hits("/new.exe"), 0);
    EXPECT_EQ(Setup("forcecopy"), "0");
    EXPECT_EQ(Setup("lastver"), "9.9.9");
    // The program's own lower-case text is stored, not the manifest's capitals.
    EXPECT_EQ(Setup("lastmd5"), SelfChecksum());
    EXPECT_EQ(Setup("lastsrcpath"), RunningProgramPath());
    EXPECT_EQ(Setup("lastupdatetmp"), "");
    EXPECT_EQ(CurrentLauncherVersion(), "9.9.9");
    std::string log = LogText();
    EXPECT_NE(log.find("启动线程"), std::string::npos);
    EXPECT_NE(log.find("启动自动升级:" + server_.Url("/loginver.html")), std::string::npos);
    // The two checksums in the log line are the manifest's and the program's, and both appear in
    // lower case.
    EXPECT_NE(log.find("版本检查通过,并且修改配置文件:" + SelfChecksum() + ":" + SelfChecksum()),
              std::string::npos);
    EXPECT_NE(log.find("版本更新结果:2:版本检查通过"), std::string::npos);
}

// A restart mode as the manifest writes it, and how a successful run ends under it.
struct ModeCase {
    std::string field;
    int finalState;
    std::string text;
};

TEST_F(Worker, NewVersionIsDownloadedVerifiedSavedAndRecorded) {
    const std::string payload = RandomBytes(200000, 3);
    server_.Serve("/new.exe", payload);
    // An unknown mode such as "x" is treated like 0: the person is asked and nothing restarts by
    // itself.
    const std::vector<ModeCase> cases = {
        {"0", kUpdateAskRunNew, "新版本更新完成"},
        {"1", kUpdateAskApplyNow, "新版本更新完成,需要立即重启"},
        {"x", kUpdateAskRunNew, "新版本更新完成"},
        {"2", kUpdateRestarting, "新版本更新完成,立即重启"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("restart mode " + c.field);
        // The server stays the same for the four modes, while everything a run writes is removed,
        // or the second case would find the first one's copy pending and skip its download.
        ResetSessionValues();
        states_.clear();
        std::filesystem::remove(tempFile_);
        std::filesystem::remove(ParamPath());
        ReplaceRecorder recorder;
        // The worker uses the recorder through this pointer; it is withdrawn at the end of the
        // round, before the recorder goes out of scope.
        SetReplaceActions(&recorder.actions);
        std::string path = "/ver" + c.field + ".html";
        server_.Serve(path, "2.0.0|" + CrcText(payload) + "|" + c.field + "|" + server_.Url("/new.exe"));
        // The server's list grows over the cases, so positions are counted from here.
        const std::size_t requestsBefore = RemotePorts(server_).size();

        UpdateSnapshot s = Run(path);
        EXPECT_EQ(s.state, c.finalState);
        // The program comes over the connection the manifest came over, after the release
        // listing's request (none on this server).
        const std::vector<int> ports = RemotePorts(server_);
        ASSERT_EQ(ports.size(), requestsBefore + 3);
        // The first and the third request, manifest and program, came from the same client port
        // and so over one connection.
        EXPECT_EQ(ports[requestsBefore], ports[requestsBefore + 2]);
        EXPECT_EQ(s.statusText, c.text);
        // 1 is the check, 3 and 4 belong to the download, 5 follows once the file is saved, and
        // the last state depends on the restart mode.
        std::vector<int> expected = {1, 3, 4, 5, c.finalState};
        EXPECT_EQ(States(), expected);
        EXPECT_EQ(ReadFile(tempFile_), payload);
        struct stat st {};
        ASSERT_EQ(::stat(tempFile_.c_str(), &st), 0);
        // The file is going to be run as the user's program, so no other user may read or write
        // it.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(Setup("forcecopy"), "1");
        EXPECT_EQ(Setup("lastver"), "2.0.0");
        EXPECT_EQ(Setup("lastmd5"), CrcText(payload));
        // The program to be replaced later, which is the running one.
        EXPECT_EQ(Setup("lastsrcpath"), RunningProgramPath());
        EXPECT_EQ(Setup("lastupdatetmp"), tempFile_);
        std::string log = LogText();
        EXPECT_NE(log.find("开始下载(IdHTTPWorkBegin):200000"), std::string::npos);
        EXPECT_NE(log.find("结束下载(IdHTTPWorkEnd):200000"), std::string::npos);
        EXPECT_NE(log.find("新版本下载完成:" + CrcText(payload) + ":" + CrcText(payload)), std::string::npos);
        EXPECT_NE(log.find("getTmpFile:" + tempFile_), std::string::npos);
        if (c.finalState == kUpdateRestarting) {
            // Applied at once: the script was started with restart and the process ended.
            EXPECT_EQ(recorder.started, 1);
            EXPECT_EQ(recorder.ended, 1);
            // Nothing is left to hand over, because the run has applied the update itself.
            EXPECT_FALSE(left_);
            // The shell and its eight arguments.
            ASSERT_EQ(recorder.args.size(), 9u);
            EXPECT_EQ(recorder.args[0], "/bin/sh");
            // args[1] is the path of the written script, and its text must contain the step that
            // starts the new program.
            EXPECT_NE(ReadFile(recorder.args[1]).find("start exe"), std::string::npos);
            EXPECT_NE(log.find("restartWithBatKillCopy(1):"), std::string::npos);
        } else {
            EXPECT_EQ(recorder.started, 0);
            EXPECT_TRUE(left_);
        }
        SetReplaceActions(nullptr);
    }
}

// Restart at once, but the replace script cannot be written: the run ends as a failure,
// the progress window closes and the verified copy stays pending.
TEST_F(Worker, RestartThatCannotBePreparedFailsAndKeepsTheCopy) {
    const std::string payload = RandomBytes(3000, 9);
    server_.Serve("/new.exe", payload);
    server_.Serve("/v.html", "2.0.0|" + CrcText(payload) + "|2|" + server_.Url("/new.exe"));
    ReplaceRecorder recorder;
    SetReplaceActions(&recorder.actions);
    // A directory with something in it stands where the script belongs, so the script can be
    // neither written there nor put in its place.
    std::filesystem::create_directories(tmp_ + "aa_zor_test_update_fennic_self.sh/x");
    UpdateSnapshot s = Run("/v.html");
    EXPECT_EQ(s.state, kUpdateFailedFinished);
    // rfind with position 0 can match at the start alone, so a result of 0 means "begins with".
    // The rest of the text names a path and a system error.
    EXPECT_EQ(s.statusText.rfind("版本更新异常:不能重启:", 0), 0u) << s.statusText;
    EXPECT_NE(s.statusText.find("aa_zor_test_update_fennic_self.sh"), std::string::npos);
    // The run gets to the restart, state 8, and then passes through the failure, -1, to its
    // finished form, -2.
    EXPECT_EQ(States(), (std::vector<int>{1, 3, 4, 5, 8, -1, -2}));
    EXPECT_EQ(recorder.started, 0);
    EXPECT_EQ(recorder.ended, 0);
    // The copy was verified and recorded before the restart failed, so it remains available to
    // apply.
    EXPECT_TRUE(left_);
    EXPECT_EQ(ReadFile(tempFile_), payload);
    EXPECT_EQ(Setup("forcecopy"), "1");
    UpdateProgressView view;
    view.worker = s;
    view.loginExists = true;
    // The final snapshot goes through the function that drives the progress window, which must
    // close and stop its timer instead of waiting for a restart.
    UpdateProgressActions a = PollUpdateProgress(view);
    EXPECT_TRUE(a.close);
    EXPECT_TRUE(a.stopTimer);
}

TEST_F(Worker, ChecksumMismatchSavesNothing) {
    const std::string payload = RandomBytes(5000, 4);
    server_.Serve("/new.exe", payload);
    // The checksum belongs to other bytes, so the download completes and fails at the comparison.
    server_.Serve("/v.html", "2.0.0|" + CrcText(payload + "x") + "|1|" + server_.Url("/new.exe"));
    // An existing row of an earlier version, to show that a refused download leaves the file
    // unchanged to the byte.
    const std::string before = "[setup]\nforcecopy=0\nlastver=1.0\n";
    WriteFile(ParamPath(), before);

    UpdateSnapshot s = Run("/v.html");
    EXPECT_EQ(s.state, kUpdateFailedFinished);
    EXPECT_EQ(s.statusText, "版本更新异常:下载后文件校验失败");
    // State 5 is missing, because the comparison comes before the file is saved.
    EXPECT_EQ(States(), (std::vector<int>{1, 3, 4, -1, -2}));
    EXPECT_FALSE(Exists(tempFile_));
    EXPECT_EQ(ReadFile(ParamPath()), before);
    EXPECT_FALSE(left_);
    EXPECT_NE(LogText().find("版本更新结果:-1:版本更新异常:下载后文件校验失败"), std::string::npos);
}

// Files in the temporary directory whose names begin with that of the saved file (the
// saved file itself and anything written beside it on the way).
std::vector<std::string> SavedFileAndNeighbours(const std::string& dir, const std::string& saved) {
    // Compares whole paths by their beginning, so a temporary name formed by adding to the saved
    // name is found as well.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().string().rfind(saved, 0) == 0)
            names.push_back(entry.path().string());
    return names;
}

TEST_F(Worker, LargeDownloadsWithAndWithoutAnnouncedSizeArriveWhole) {
    // Larger than the first piece of the download buffer, so one that announces no size
    // makes it grow (and move) twice on the way.
    const std::string payload = RandomBytes((5u << 20) + 7, 11);
    // This answer announces its length, so the size is known before the first byte of the body
    // arrives.
    server_.Serve("/sized.exe", payload);
    HttpReply unsized;
    unsized.body = payload;
    // Sent in chunks, the body has no announced length. The odd chunk size keeps the chunk edges
    // away from round buffer sizes.
    unsized.chunkSize = 100003;
    server_.Reply("/unsized.exe", unsized);
    for (std::string file : {"/sized.exe", "/unsized.exe"}) {
        SCOPED_TRACE(file);
        ResetSessionValues();
        std::filesystem::remove(tempFile_);
        std::filesystem::remove(ParamPath());
        std::string path = "/v" + file.substr(1) + ".html";
        server_.Serve(path, "2.0|" + CrcText(payload) + "|0|" + server_.Url(file));
        UpdateSnapshot s = Run(path);
        EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
        // Compared inside EXPECT_TRUE, so that a failure does not print five megabytes.
        EXPECT_TRUE(ReadFile(tempFile_) == payload);
        // Exactly the saved file: whatever was written beside it on the way has to be gone.
        EXPECT_EQ(SavedFileAndNeighbours(tmp_, tempFile_), std::vector<std::string>{tempFile_});
    }
}

TEST_F(Worker, SaveThatFailsEndsTheRunAndLeavesNothingBehind) {
    const std::string payload = RandomBytes(3000, 12);
    server_.Serve("/new.exe", payload);
    server_.Serve("/v.html", "2.0|" + CrcText(payload) + "|0|" + server_.Url("/new.exe"));
    // The inner directory makes "occupied" a directory that is not empty, which a rename cannot
    // replace with a file.
    std::filesystem::create_directories(tmp_ + "occupied/by-a-directory");
    struct Case {
        std::string saveAs;
        std::string text;
    };
    // The first case fails when the new file is created, as its folder does not exist; the second
    // when the written file is moved to its final name.
    for (const Case& c : std::vector<Case>{{tmp_ + "missing-dir/aa.fennic.tmp", "版本检查异常:cannot create"},
                                           {tmp_ + "occupied", "版本检查异常:cannot replace"}}) {
        SCOPED_TRACE(c.saveAs);
        ResetSessionValues();
        states_.clear();
        // Run takes the name to save under from this member.
        tempFile_ = c.saveAs;
        UpdateSnapshot s = Run("/v.html");
        EXPECT_EQ(s.state, kUpdateFailedFinished);
        EXPECT_EQ(s.statusText.rfind(c.text, 0), 0u) << s.statusText;
        // State 5 is absent here as well, so it is reported after the save and not before it.
        EXPECT_EQ(States(), (std::vector<int>{1, 3, 4, -1, -2}));
        // The row is written after the file, so a failed save must not leave a record of a copy
        // that does not exist.
        EXPECT_FALSE(Exists(ParamPath()));
        EXPECT_FALSE(left_);
    }
    // The file written beside the occupied name is gone again.
    EXPECT_EQ(SavedFileAndNeighbours(tmp_, tmp_ + "occupied"), std::vector<std::string>{tmp_ + "occupied"});
}

// A passed check stays passed when its row cannot be kept; a saved download whose row
// cannot be kept fails the run.
TEST_F(Worker, StateFileThatCannotBeWritten) {
    // A directory under the INI file's own name makes every write to it fail, also when the tests
    // run as root.
    std::filesystem::create_directories(ParamPath() + "/in-the-way");
    server_.Serve("/v.html", "9.9.9|" + SelfChecksum() + "|0|" + server_.Url("/new.exe"));
    UpdateSnapshot s = Run("/v.html");
    // The check itself was answered, so the missing row is logged and the result stands.
    EXPECT_EQ(s.state, kUpdateCurrent);
    EXPECT_EQ(s.statusText, "版本检查通过");
    EXPECT_NE(LogText().find("版本检查通过,配置文件未修改:cannot write forcecopy to " + ParamPath()),
              std::string::npos);
    EXPECT_NE(LogText().find("INI write refused: " + ParamPath() + ": not a regular file"),
              std::string::npos);

    // The second half offers a real download. Its row is needed to find the copy again later, so
    // here the same write error fails the run.
    const std::string payload = RandomBytes(1000, 5);
    server_.Serve("/new.exe", payload);
    server_.Serve("/n.html", "9.9.9|" + CrcText(payload) + "|0|" + server_.Url("/new.exe"));
    states_.clear();
    s = Run("/n.html");
    EXPECT_EQ(s.state, kUpdateFailedFinished);
    EXPECT_EQ(s.statusText, "版本检查异常:cannot write forcecopy to " + ParamPath());
    // The worker must not clear the obstacle out of the way.
    EXPECT_TRUE(std::filesystem::is_directory(ParamPath()));
}

TEST_F(Worker, MalformedManifestFailsWithoutDownload) {
    // The surrounding quotes are dropped and the checksum field is empty. The status text shows
    // the manifest without its quotes.
    server_.Serve("/v.html", "\"1.0||x|\"");
    UpdateSnapshot s = Run("/v.html");
    EXPECT_EQ(s.state, kUpdateFailed); // a malformed manifest is no exception: it stays at -1
    EXPECT_EQ(s.statusText, "版本检查异常:参数错误:1.0||x|");
    EXPECT_FALSE(Exists(ParamPath()));
}

TEST_F(Worker, ProgramModeThatMayNotSaveFails) {
    const std::string payload = RandomBytes(1000, 5);
    server_.Serve("/new.exe", payload);
    server_.Serve("/v.html", "2.0|" + CrcText(payload) + "|1|" + server_.Url("/new.exe"));
    // Under this mode the source file may not be overwritten. The run stops at -1 without the
    // finishing -2, and neither the copy nor a row is written.
    UpdateSnapshot s = Run("/v.html", /*updateMode=*/3);
    EXPECT_EQ(s.state, kUpdateFailed);
    EXPECT_EQ(s.statusText, "版本更新异常:更新源文件不能覆盖");
    EXPECT_FALSE(Exists(tempFile_));
    EXPECT_FALSE(Exists(ParamPath()));
}

TEST_F(Worker, UnsuccessfulAnswersAndRedirectsFailEitherRequest) {
    const std::string payload = RandomBytes(1000, 6);
    server_.Serve("/new.exe", payload);
    // The redirects lead to the very bytes the manifest's checksum describes, so a worker that
    // followed them would succeed and the test would notice.
    server_.Serve("/elsewhere", payload);
    server_.Redirect("/moved.exe", server_.Url("/elsewhere"));
    server_.Redirect("/moved.html", server_.Url("/elsewhere"));
    server_.Serve("/to404.html", "2.0|" + CrcText(payload) + "|1|" + server_.Url("/missing.exe"));
    server_.Serve("/tomoved.html", "2.0|" + CrcText(payload) + "|1|" + server_.Url("/moved.exe"));
    struct Case {
        std::string manifest;
        std::string text;
    };
    // The first two cases fail on the manifest's request, the last two on the program's. Both give
    // the answer's status line as the reason.
    for (const Case& c : std::vector<Case>{{"/missing.html", "版本检查异常:HTTP/1.1 404"},
                                           {"/moved.html", "版本检查异常:HTTP/1.1 302"},
                                           {"/to404.html", "版本检查异常:HTTP/1.1 404"},
                                           {"/tomoved.html", "版本检查异常:HTTP/1.1 302"}}) {
        SCOPED_TRACE(c.manifest);
        ResetSessionValues();
        UpdateSnapshot s = Run(c.manifest);
        EXPECT_EQ(s.state, kUpdateFailedFinished);
        EXPECT_EQ(s.statusText, c.text);
        EXPECT_NE(LogText().find("版本更新结果:-1:" + c.text), std::string::npos);
    }
    // The target was never asked for, so the redirect was refused and not merely followed without
    // success.
    EXPECT_EQ(server_.Hits("/elsewhere"), 0);
    EXPECT_FALSE(Exists(tempFile_));
}

TEST_F(Worker, StalledServerFailsWithinTheTimeOut) {
    server_.Reply("/stall.html", HeadersThenSilence(100));
    server_.Reply("/stall.exe", HeadersThenSilence(100000));
    // The checksum is never compared, since the program does not arrive; any text other than the
    // running program's will do.
    server_.Serve("/v.html", "2.0|01234567|1|" + server_.Url("/stall.exe"));
    // The first manifest stalls itself; the second arrives, and the program it names stalls.
    for (std::string manifest : {"/stall.html", "/v.html"}) {
        SCOPED_TRACE(manifest);
        auto start = std::chrono::steady_clock::now();
        UpdateSnapshot s = Run(manifest);
        EXPECT_EQ(s.state, kUpdateFailedFinished);
        EXPECT_EQ(s.statusText.rfind("版本检查异常:", 0), 0u) << s.statusText;
        // The stall limit is one second, so this leaves room for repeated attempts on a slow
        // machine and still catches a run that waits without limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    }
}

TEST_F(Worker, FreeingARunningWorkerCancelsItsRequest) {
    server_.Reply("/stall.exe", HeadersThenSilence(100000));
    server_.Serve("/v.html", "2.0|01234567|1|" + server_.Url("/stall.exe"));
    // Far above the limit checked below, so a quick end can come only from the cancelling and not
    // from the stall timeout.
    settings_.stallTimeoutSeconds = 120;
    // On the heap, so that the test chooses the moment of its destruction.
    auto worker =
        std::make_unique<UpdateWorker>(server_.Url("/v.html"), 1, tempFile_, LoadUpdateState(), settings_);
    worker->Start();
    // Waits at most five seconds, 500 times 10 ms, until the worker is inside the stalled
    // download; freed earlier, it would have no open request to cancel.
    for (int i = 0; i < 500 && worker->state != kUpdateDownloading; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(worker->state, kUpdateDownloading);
    auto start = std::chrono::steady_clock::now();
    worker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // The run's closing line is in the log by the time reset returns, so the destructor waited for
    // the thread to end.
    EXPECT_NE(LogText().find("版本更新结果:-1:版本检查异常:"), std::string::npos);
}

TEST_F(Worker, ManifestForms) {
    const std::string payload = RandomBytes(3000, 7);
    server_.Serve("/new.exe", payload);
    const std::string sum = CrcText(payload);
    struct Case {
        std::string body;
        std::string serverInfo;
    };
    // The whole text may stand in quotes, and a line break separates fields just as a bar does.
    // The sixth field is the server information address, kept as written: its %s is not filled in,
    // and one of three blanks stays three blanks.
    const std::vector<Case> cases = {
        {"\"2.0|" + sum + "|0|" + server_.Url("/new.exe") + "\"", ""},
        {"2.0\r\n" + sum + "|0\r\n" + server_.Url("/new.exe") + "|reserved|http://h/si?z=%s\r\n",
         "http://h/si?z=%s"},
        {"2.0|" + sum + "|0|" + server_.Url("/new.exe") + "|r|   ", "   "},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.body);
        ResetSessionValues();
        std::filesystem::remove(ParamPath()); // no pending copy from the case before
        std::string path = "/v" + std::to_string(i) + ".html";
        server_.Serve(path, c.body);
        UpdateSnapshot s = Run(path);
        EXPECT_EQ(s.state, kUpdateAskRunNew);
        EXPECT_EQ(ReadFile(tempFile_), payload);
        // ResetSessionValues ran before this case, so the first one checks that a manifest without
        // the field leaves the address empty.
        EXPECT_EQ(ManifestServerInfoUrl(), c.serverInfo);
    }
}

TEST_F(Worker, DownloadAddressIsRequestedEncoded) {
    const std::string payload = RandomBytes(100, 8);
    // Answers anything below /d/, so the exact form of the request is checked from the server's
    // list and does not decide whether the download works.
    server_.Handle("/d/.*", [&](const HttpRequest&) {
        HttpReply reply;
        reply.body = payload;
        return reply;
    });
    // The path has letters outside ASCII, a space and a literal percent sign. The last is encoded
    // too: %20 in the manifest goes out as %2520 and is not taken for an encoded space.
    server_.Serve("/v.html", "2.0|" + CrcText(payload) + "|0|" + server_.Url("/d/新 版%20a.exe"));
    UpdateSnapshot s = Run("/v.html");
    EXPECT_EQ(s.state, kUpdateAskRunNew);
    std::vector<std::string> targets = server_.RequestedTargets();
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/d/%E6%96%B0%20%E7%89%88%2520a.exe"), targets.end());
    // The log keeps the address as the manifest wrote it.
    EXPECT_NE(LogText().find("下载结束:" + server_.Url("/d/新 版%20a.exe")), std::string::npos);
}

TEST_F(Worker, PendingCopyIsReusedWithoutDownloading) {
    const std::string payload = RandomBytes(4000, 9);
    const std::string sum = CrcText(payload);
    // A name other than tempFile_, so the test can tell the copy of the earlier run from a new
    // download.
    std::string pending = tmp_ + "aa_1111.zor_test.fennic.tmp";
    WriteFile(pending, payload);
    std::string oldProgram = root_ + "installed-program";
    // The contents differ from the payload, which means the earlier update has not been copied
    // over it yet.
    WriteFile(oldProgram, "old program");
    // The record an earlier run would have left: the manifest's checksum, the program to replace
    // and the file that waits.
    WriteFile(ParamPath(), "[setup]\nforcecopy=1\nlastver=2.0\nlastmd5=" + sum +
                               "\nlastsrcpath=" + oldProgram + "\nlastupdatetmp=" + pending + "\n");
    server_.Serve("/new.exe", payload);
    server_.Serve("/v.html", "2.0|" + sum + "|0|" + server_.Url("/new.exe"));

    UpdateSnapshot s = Run("/v.html");
    // The manifest's mode is 0, yet the person is asked to apply at once, because the update has
    // been waiting since an earlier run.
    EXPECT_EQ(s.state, kUpdateAskApplyNow);
    EXPECT_EQ(s.statusText, "新版本更新完成,需要立即重启");
    // From the check straight to the question, with no download state.
    EXPECT_EQ(States(), (std::vector<int>{1, 7}));
    EXPECT_EQ(server_.Hits("/new.exe"), 0);
    ASSERT_TRUE(left_);
    // The handover names the older file and not the name this run would have saved under.
    EXPECT_EQ(left_->file, pending);
    EXPECT_EQ(left_->updateMode, 1);
    std::string log = LogText();
    EXPECT_NE(log.find("上次还没更新:" + pending), std::string::npos);
    EXPECT_NE(log.find("上次下载的是最新版本并且文件还存在,目标程序也不是最新版本"), std::string::npos);
}

TEST_F(Worker, PendingCopyNotReusedWhenAnyTestFails) {
    const std::string payload = RandomBytes(4000, 10);
    const std::string sum = CrcText(payload);
    std::string pending = tmp_ + "aa_1111.zor_test.fennic.tmp";
    std::string oldProgram = root_ + "installed-program";
    server_.Serve("/new.exe", payload);
    server_.Serve("/v.html", "2.0|" + sum + "|0|" + server_.Url("/new.exe"));
    struct Case {
        std::string name, lastmd5, program, pendingContent;
    };
    // Each row breaks one condition for reuse: the manifest offers other bytes than those
    // recorded, the program already equals the new one, the waiting file is missing, or its
    // contents no longer give the checksum.
    for (const Case& c : std::vector<Case>{{"other manifest checksum", "0badf00d", "old", payload},
                                           {"program already copied", sum, payload, payload},
                                           {"file gone", sum, "old", ""},
                                           {"file changed", sum, "old", payload + "!"}}) {
        SCOPED_TRACE(c.name);
        ResetSessionValues();
        std::filesystem::remove(pending);
        // Empty contents stand for a missing file, which was removed just above.
        if (!c.pendingContent.empty())
            WriteFile(pending, c.pendingContent);
        WriteFile(oldProgram, c.program);
        WriteFile(ParamPath(), "[setup]\nforcecopy=1\nlastmd5=" + c.lastmd5 + "\nlastsrcpath=" + oldProgram +
                                   "\nlastupdatetmp=" + pending + "\n");
        // The rows share one server and one address, so the count is compared with its value
        // before the run.
        int before = server_.Hits("/new.exe");
        UpdateSnapshot s = Run("/v.html");
        EXPECT_EQ(s.state, kUpdateAskRunNew);
        EXPECT_EQ(server_.Hits("/new.exe"), before + 1);
    }
}

TEST_F(Worker, UpdatingOffMarksTheCheckDoneWithoutRunning) {
    UpdateWorker worker(server_.Url("/v.html"), 1, tempFile_, LoadUpdateState(), settings_);
    // Start comes after this and finds the check done, so no thread is started: the log has no
    // line of it.
    worker.MarkCheckSkipped();
    worker.Start();
    EXPECT_TRUE(worker.started);
    // The state is the same as after a passed check, so whoever waits for the check can go on.
    EXPECT_EQ(worker.state, kUpdateCurrent);
    EXPECT_EQ(worker.StatusText(), "启动版本检查");
    // No run took place, so there is no end to wait for, and the call gives up after its time.
    EXPECT_FALSE(worker.WaitFinished(100ms));
    EXPECT_EQ(LogText().find("启动线程"), std::string::npos);
    EXPECT_FALSE(Exists(ParamPath()));
}

// One signed release with at most one thing wrong, and the refusal it must lead to.
struct SignedCase {
    std::string name;
    std::string version = "2.0.0";
    // How a signature is made: properly, over changed bytes, by another key, not at all, or
    // without a release date.
    enum { kGood, kOtherBytes, kOtherKey, kMissing, kUndated } manifestSig = kGood, programSig = kGood;
    bool truncated = false;
    std::string refusal; // empty: the update applies
};

// With an update key the manifest and the program must carry its signatures, and an
// older version is never taken; every refusal saves and replaces nothing.
TEST_F(Worker, SignedUpdatesAreCheckedBeforeAnythingIsSaved) {
    auto key = signing::PrivateKey::Generate();
    auto other = signing::PrivateKey::Generate();
    ASSERT_TRUE(key && other);
    const std::string payload = RandomBytes(40000, 11);
    const std::vector<SignedCase> cases = {
        {"good", "2.0.0", SignedCase::kGood, SignedCase::kGood, false, ""},
        {"manifest signed over other bytes", "2.0.0", SignedCase::kOtherBytes, SignedCase::kGood, false,
         "manifest signature"},
        {"manifest signed with another key", "2.0.0", SignedCase::kOtherKey, SignedCase::kGood, false,
         "manifest signature"},
        {"manifest signature missing", "2.0.0", SignedCase::kMissing, SignedCase::kGood, false,
         "manifest signature"},
        {"program signed over other bytes", "2.0.0", SignedCase::kGood, SignedCase::kOtherBytes, false,
         "program signature"},
        {"program signed with another key", "2.0.0", SignedCase::kGood, SignedCase::kOtherKey, false,
         "program signature"},
        {"program signature missing", "2.0.0", SignedCase::kGood, SignedCase::kMissing, false,
         "program signature"},
        {"program truncated", "2.0.0", SignedCase::kGood, SignedCase::kGood, true, "program signature"},
        {"older version", "1.0.7.9", SignedCase::kGood, SignedCase::kGood, false, "manifest version"},
        {"manifest signature without a release date", "2.0.0", SignedCase::kUndated, SignedCase::kGood, false,
         "manifest release date"},
    };
    auto sign = [&](const std::string& bytes, int how) {
        const signing::PrivateKey& k = how == SignedCase::kOtherKey ? *other : *key;
        // For other bytes the conditional makes a new string, and binding it to this const
        // reference keeps it alive until the function returns.
        const std::string& signedBytes = how == SignedCase::kOtherBytes ? bytes + "x" : bytes;
        // This form signs the bytes alone, with neither a release date nor a valid-until.
        if (how == SignedCase::kUndated)
            return signing::SignatureText(*k.Sign(signedBytes));
        return test::LongValidListingSignature(k, signedBytes, "2024-01-01T00:00:00Z");
    };
    int n = 0;
    for (const SignedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSessionValues();
        states_.clear();
        std::filesystem::remove(tempFile_);
        std::filesystem::remove(ParamPath());
        std::filesystem::remove(Profile().updateLogPath);
        settings_.updatePublicKey = key->Public().Text();
        std::string dirPath = "/c" + std::to_string(++n);
        // The truncated program is its first 20000 of 40000 bytes.
        std::string served = c.truncated ? payload.substr(0, payload.size() / 2) : payload;
        // The checksum is that of the bytes served, so the truncated program passes it and the
        // signature, made over the whole payload, is what refuses it.
        std::string manifest = c.version + "|" + CrcText(served) + "|0|" + server_.Url(dirPath + "/new.exe");
        server_.Serve(dirPath + "/loginver.html", manifest, "text/html");
        if (c.manifestSig != SignedCase::kMissing)
            server_.Serve(dirPath + "/loginver.html.sig", sign(manifest, c.manifestSig));
        server_.Serve(dirPath + "/new.exe", served);
        if (c.programSig != SignedCase::kMissing)
            server_.Serve(dirPath + "/new.exe.sig", sign(payload, c.programSig));

        // The address carries a query, while the signature is served without one: the worker has
        // to put .sig at the end of the path, before the query.
        UpdateSnapshot s = Run(dirPath + "/loginver.html?cldver=1.0.8.0");
        std::string log = LogText();
        if (c.refusal.empty()) {
            EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
            EXPECT_EQ(ReadFile(tempFile_), payload);
            EXPECT_EQ(Setup("forcecopy"), "1");
            EXPECT_NE(log.find("program signature verified"), std::string::npos);
            // A build with a key must not also say that its updates are unsigned.
            EXPECT_EQ(log.find("updates are unsigned"), std::string::npos);
            continue;
        }
        EXPECT_EQ(s.state, kUpdateFailedFinished);
        EXPECT_EQ(s.statusText.rfind("版本更新异常:" + c.refusal + ":", 0), 0u) << s.statusText;
        EXPECT_NE(log.find("update refused: " + c.refusal + ": "), std::string::npos) << log;
        EXPECT_FALSE(Exists(tempFile_));
        EXPECT_FALSE(left_);
        // No row at all, rather than one with the value 0.
        EXPECT_EQ(Setup("forcecopy"), "<none>");
        // A refusal that concerns the manifest comes before the program is requested.
        if (c.refusal != "program signature") {
            EXPECT_EQ(server_.Hits(dirPath + "/new.exe"), 0);
        }
    }
}

// A release a rollback put aside is no update when it is offered again, the same version with the
// same checksum; anything else is offered as usual.
TEST_F(Worker, ReleaseRolledBackIsNotTakenAgain) {
    const std::string payload = RandomBytes(3000, 21);
    const std::string sum = CrcText(payload);
    // The same number in capitals, to show that the record of the rollback is compared without
    // regard to case.
    std::string upperSum = sum;
    for (char& ch : upperSum)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        std::string name;
        std::string stateFile;
        std::string version;
        std::string checksum;
        bool taken;
    };
    // What a rollback leaves in the state file: the version and the checksum it put aside.
    const std::string rolledBack = "rolledbackver=2.0.0\nrolledbackmd5=" + sum + "\n";
    // Both values must match for a release to be held back. 2.0.1 with the same bytes is taken,
    // and so is 2.0.0 with other bytes.
    const std::vector<Case> cases = {
        {"the same release again", rolledBack, "2.0.0", sum, false},
        {"the same release, its checksum in capitals", rolledBack, "2.0.0", upperSum, false},
        {"a higher version", rolledBack, "2.0.1", sum, true},
        {"the same version, other bytes", rolledBack, "2.0.0", CrcText(payload + "x"), true},
        {"a state file without the row", "lastver=1.0.8.0\n", "2.0.0", sum, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSessionValues();
        std::filesystem::remove(Profile().updateLogPath);
        std::filesystem::remove(tempFile_);
        // Written anew for each case, as a taken release changes the file.
        WriteFile(ParamPath(), "[setup]\n" + c.stateFile);
        const std::string dirPath = "/r" + std::to_string(++n);
        // The bytes served match the checksum offered, so an offered release downloads whole.
        const std::string served = c.checksum == CrcText(payload + "x") ? payload + "x" : payload;
        server_.Serve(dirPath + "/new.exe", served);
        server_.Serve(dirPath + "/v.html",
                      c.version + "|" + c.checksum + "|0|" + server_.Url(dirPath + "/new.exe"));
        UpdateSnapshot s = Run(dirPath + "/v.html");
        const std::string log = LogText();
        // Built with the lower-case sum, so for the offer in capitals the log must still show the
        // normal form.
        const std::string refusedLine =
            "update not taken: " + c.version + " (" + sum + ") was rolled back here";
        if (c.taken) {
            EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
            EXPECT_EQ(server_.Hits(dirPath + "/new.exe"), 1);
            EXPECT_EQ(log.find("update not taken"), std::string::npos);
            continue;
        }
        // A release held back counts as a passed check, not as a failure.
        EXPECT_EQ(s.state, kUpdateCurrent) << s.statusText;
        EXPECT_EQ(server_.Hits(dirPath + "/new.exe"), 0);
        EXPECT_FALSE(left_);
        EXPECT_NE(log.find(refusedLine), std::string::npos) << log;
        EXPECT_NE(CurrentLauncherVersion(), c.version) << "the version shown stays the running one's";
        EXPECT_EQ(Setup("rolledbackver"), "2.0.0") << "the record stays";
    }
}

// The floor is the higher of the program's own release and the highest one accepted before (kept
// in the user's state folder), never the temporary state file's version text; the signed release
// date bounds how old a manifest may be against the last one accepted.
TEST_F(Worker, SignedFloorAndReleaseDateHoldAcrossRuns) {
    auto key = signing::PrivateKey::Generate();
    ASSERT_TRUE(key);
    settings_.updatePublicKey = key->Public().Text();
    struct Case {
        std::string name;
        std::string stateFile; // the temporary state file's "setup" section, as anyone may write it
        std::string version;
        std::string date;
        std::string refusal; // empty: the check passes
    };
    // The rows build on one another. The fourth stores floor 3.0.0 with the date 1 February. After
    // it 2.5.0 fails on its version although it is dated in March, 3.0.0 dated 15 January fails on
    // its date, and the same 3.0.0 of 1 February passes because both values are equal to those
    // kept.
    const std::vector<Case> cases = {
        // The program's own release offered again is no update, and no refusal either.
        {"the running release offered again", "", Profile().launcherVersion, "2023-12-01T00:00:00Z", ""},
        {"non-numeric lastver does not lift the floor", "lastver=abc", "1.0.7.9", "2024-01-01T00:00:00Z",
         "manifest version"},
        {"a version that cannot be compared", "", "1.0.9-beta", "2024-01-01T00:00:00Z", "manifest version"},
        {"accepted: raises the floor", "", "3.0.0", "2024-02-01T00:00:00Z", ""},
        {"older than the accepted floor, though dated later", "lastver=0.1", "2.5.0", "2024-03-01T00:00:00Z",
         "manifest version"},
        {"replayed manifest signed before the last accepted", "", "3.0.0", "2024-01-15T00:00:00Z",
         "manifest release date"},
        {"same manifest again", "", "3.0.0", "2024-02-01T00:00:00Z", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSessionValues();
        std::filesystem::remove(Profile().updateLogPath);
        // Overwritten before each run. That the floor still holds shows it does not come from this
        // file.
        WriteFile(ParamPath(), "[setup]\n" + c.stateFile + "\n");
        const std::string path = "/f" + std::to_string(++n) + "/loginver.html";
        // The checksum is the running program's, so an accepted row ends as current and the test
        // is about the judgement alone.
        const std::string manifest = c.version + "|" + SelfChecksum() + "|0|" + server_.Url("/new.exe");
        server_.Serve(path, manifest);
        server_.Serve(path + ".sig", test::LongValidListingSignature(*key, manifest, c.date));
        UpdateSnapshot s = Run(path);
        if (c.refusal.empty()) {
            EXPECT_EQ(s.state, kUpdateCurrent) << s.statusText;
            EXPECT_EQ(server_.Hits("/new.exe"), 0);
            EXPECT_FALSE(left_);
            continue;
        }
        EXPECT_EQ(s.state, kUpdateFailedFinished);
        EXPECT_EQ(s.statusText.rfind("版本更新异常:" + c.refusal + ":", 0), 0u) << s.statusText;
    }
    // The rows refused after 3.0.0 have not changed the floor. The section is named by the
    // launcher's subject text followed by the public key.
    EXPECT_EQ(
        IniReadString(root_ + "home/.local/state/quorvane/update-trust.ini",
                      "launcher " + Profile().agentName + Profile().gameCode + " " + key->Public().Text(),
                      "floor", ""),
        "3.0.0");
}

// The operator changes the keys without a new build: release keys named by the build's key, then
// a new root with a threshold naming other release keys. Each check asks for the release-key
// listing on the condition that it changed (a 304 otherwise), walks to the root it names, and from
// then on a retired key's manifest or program is refused, as is an older listing served again.
TEST_F(Worker, ReleaseKeysRotateWithoutANewBuild) {
    const auto newKey = [] { return *signing::PrivateKey::Generate(); };
    // One key of the build, two that will form the new root, and two for signing releases, before
    // and after the second rotation.
    const signing::PrivateKey build = newKey(), first = newKey(), rootB = newKey(), rootC = newKey(),
                              second = newKey();
    settings_.updatePublicKey = build.Public().Text();
    // Makes a listing from the keys it names and the keys that sign it, which are separate sets: a
    // listing is vouched for by others than those it introduces.
    const auto listing = [](signing::KeyRole role, std::uint64_t version, std::uint64_t root,
                            const std::vector<signing::PrivateKey>& keys,
                            const std::vector<signing::PrivateKey>& signers) {
        signing::KeyListing l = test::KeyListingFromNow(role, version, 2, root, {});
        for (const signing::PrivateKey& key : keys)
            l.keys.push_back(key.Public());
        // A root's threshold is the number of its keys, so both rootB and rootC must sign what is
        // issued under root 2.
        if (role == signing::KeyRole::kRoot)
            l.threshold = static_cast<int>(keys.size());
        return *signing::SignKeyListing(l, signers);
    };
    const std::string release1 = listing(signing::KeyRole::kRelease, 1, 1, {first}, {build});
    // Signed by the build's key as well as by the two new ones: the old root hands over, and the
    // new keys prove themselves.
    const std::string root2 = listing(signing::KeyRole::kRoot, 2, 0, {rootB, rootC}, {build, rootB, rootC});
    const std::string release2 = listing(signing::KeyRole::kRelease, 2, 2, {second}, {rootB, rootC});
    // Names `first` again and retires `second`, under the same root and with a higher version.
    const std::string release3 = listing(signing::KeyRole::kRelease, 3, 2, {first}, {rootB, rootC});
    const std::string payload = RandomBytes(100000, 7);
    server_.Serve("/rot/quorvane-2", payload);
    // The handlers run while the test waits in Run, on the server's side, so what they share with
    // the test body is read and written under this lock.
    std::mutex lock;
    std::string released; // the release-key listing served ("" none: 404)
    std::string manifest; // and the manifest with its signer
    const signing::PrivateKey* manifestSigner = &build;
    const signing::PrivateKey* programSigner = &build;
    server_.Handle("/rot/keys/release.txt", [&](const HttpRequest&) {
        std::lock_guard<std::mutex> guard(lock);
        HttpReply reply;
        if (released.empty()) {
            reply.status = 404;
            return reply;
        }
        reply.body = released;
        reply.contentType = "text/plain";
        // Gives the answer an entity tag, so a later request for unchanged text can be answered
        // with a 304.
        reply.validator = HttpValidator::kEntityTag;
        return reply;
    });
    // Served from the start. The worker asks for it when a release listing names root 2.
    server_.Serve("/rot/keys/root.2.txt", root2, "text/plain");
    const auto text = [](std::string body, const char* type) {
        HttpReply reply;
        reply.body = std::move(body);
        reply.contentType = type;
        return reply;
    };
    server_.Handle("/rot/loginver.html", [&](const HttpRequest&) {
        std::lock_guard<std::mutex> guard(lock);
        return text(manifest, "text/html");
    });
    server_.Handle("/rot/loginver.html.sig", [&](const HttpRequest&) {
        std::lock_guard<std::mutex> guard(lock);
        // Signed on request, over the manifest of the moment, from a minute ago to thirty days
        // ahead; the dates therefore never decide a step.
        return text(test::ListingSignatureFromNow(*manifestSigner, manifest, -60, 30 * test::kDay),
                    "text/plain");
    });
    server_.Handle("/rot/quorvane-2.sig", [&](const HttpRequest&) {
        std::lock_guard<std::mutex> guard(lock);
        return text(signing::SignatureText(*programSigner->Sign(payload)), "text/plain");
    });

    struct Step {
        const char* name;
        std::string keys; // the release-key listing the server has
        const signing::PrivateKey* manifestSigner;
        bool download; // a new program (signed by `programSigner`) rather than the running one
        const signing::PrivateKey* programSigner;
        std::string refusal;     // "" the check passes
        std::string logged = {}; // a line of this check's log
        int notModified = 0;     // 304s to the listing's conditional request so far
    };
    // The worker keeps the keys it took from step to step. Steps three and four repeat release1
    // and bring the 304s to one and two, release2 is then new, and steps six and seven repeat it
    // for three and four. After root 2 was taken, release1 is refused as signed under root 1, and
    // the keys of release2 stay in force: `first` is refused and `second` still signs.
    const std::vector<Step> steps = {
        {"no key listings: the build's key signs", "", &build, false, &build, ""},
        {"release keys named by the build's key", release1, &first, false, &first, "",
         "release keys taken: release-key listing 1 under root 1"},
        {"the listing unchanged costs a 304", release1, &first, false, &first, "", "", 1},
        {"the build's key no longer signs releases", release1, &build, false, &build, "manifest signature",
         "", 2},
        {"a new root with its threshold names other release keys", release2, &second, true, &second, "",
         "release keys taken: release-key listing 2 under root 2"},
        {"a retired key's manifest", release2, &first, false, &first, "manifest signature", "", 3},
        {"a retired key's program", release2, &second, true, &first, "program signature", "", 4},
        {"the older listing served again", release1, &first, false, &first, "manifest signature",
         "release-key listing refused: release-key listing 1 is signed under root 1, older than the root "
         "trusted (2)"},
        {"the current key still signs", release1, &second, true, &second, ""},
        // The keys taken before vouch for the manifest, the listing this check takes no longer.
        {"a key retired by this check's listing", release3, &second, true, &second, "manifest signature",
         "release keys taken: release-key listing 3 under root 2"},
    };
    int programFetches = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ResetSessionValues();
        std::filesystem::remove(Profile().updateLogPath);
        std::filesystem::remove(ParamPath());
        std::filesystem::remove(tempFile_);
        {
            // The scope ends before Run, since a handler that waited for the lock during the run
            // would stall it.
            std::lock_guard<std::mutex> guard(lock);
            released = step.keys;
            // With the running program's checksum the step ends as current; with the payload's it
            // downloads, and mode 1 then asks to apply at once.
            manifest = "2.0.0|" + (step.download ? CrcText(payload) : SelfChecksum()) + "|1|" +
                       server_.Url("/rot/quorvane-2");
            manifestSigner = step.manifestSigner;
            programSigner = step.programSigner;
        }
        const std::size_t requestsBefore = server_.Requests().size();
        UpdateSnapshot s = Run("/rot/loginver.html");
        if (step.refusal.empty())
            EXPECT_EQ(s.state, step.download ? kUpdateAskApplyNow : kUpdateCurrent) << s.statusText;
        else
            EXPECT_EQ(s.statusText.rfind("版本更新异常:" + step.refusal + ":", 0), 0u) << s.statusText;
        // An empty text is found at position 0, so steps without an expected line pass here.
        EXPECT_NE(LogText().find(step.logged), std::string::npos) << LogText();
        // A check the keys taken before answer, offering nothing, asks for the key listing after
        // the manifest: the portal, which waits for the check, does not wait for the keys.
        if (step.refusal.empty() && !step.download && step.logged.empty()) {
            std::vector<std::string> asked;
            const std::vector<HttpRequest> requests = server_.Requests();
            for (std::size_t i = requestsBefore; i < requests.size(); ++i)
                asked.push_back(requests[i].path);
            // The position of a path among this step's requests, or their number if it was not
            // asked for.
            const auto at = [&](const std::string& path) {
                return std::find(asked.begin(), asked.end(), path) - asked.begin();
            };
            EXPECT_LT(at("/rot/loginver.html"), at("/rot/keys/release.txt")) << testing::PrintToString(asked);
            // Below the number of requests, so the key listing was in fact asked for. The
            // comparison above would also hold if it were missing.
            EXPECT_LT(at("/rot/keys/release.txt"), static_cast<long>(asked.size()));
        }
        // Here the manifest is signed by a key that this very check retires. The count from the
        // step before must not grow.
        if (step.refusal == "manifest signature" && step.download)
            EXPECT_EQ(server_.Hits("/rot/quorvane-2"), programFetches) << "nothing of the offer is fetched";
        programFetches = server_.Hits("/rot/quorvane-2");
        // The count covers the whole test so far, and 0 in a step means that it is not checked
        // there.
        if (step.notModified)
            EXPECT_EQ(server_.Answered("/rot/keys/release.txt", 304), step.notModified);
    }
    EXPECT_EQ(server_.Hits("/rot/keys/root.2.txt"), 1); // walked once, then kept
}

// A download kept from an earlier run is applied only after its signature is checked again: a file
// another user planted with a matching CRC-32 is not reused.
TEST_F(Worker, PendingCopyIsReusedOnlyWithItsSignature) {
    auto key = signing::PrivateKey::Generate();
    ASSERT_TRUE(key);
    settings_.updatePublicKey = key->Public().Text();
    const std::string payload = RandomBytes(4000, 12);
    const std::string sum = CrcText(payload);
    // The copy and its record are the same in both cases, and its checksum is right. What differs
    // is the signature the server offers.
    const std::string pending = tmp_ + "aa_1111.zor_test.fennic.tmp";
    const std::string oldProgram = root_ + "installed-program";
    WriteFile(oldProgram, "old program");
    struct Case {
        std::string name;
        std::string signedBytes; // what the served program signature covers
        int state;
    };
    int n = 0;
    for (const Case& c :
         std::vector<Case>{{"signature over other bytes", payload + "x", kUpdateFailedFinished},
                           {"good signature", payload, kUpdateAskApplyNow}}) {
        SCOPED_TRACE(c.name);
        ResetSessionValues();
        std::filesystem::remove(Profile().updateLogPath);
        // Written again for the second case, so that it does not depend on what the first run did
        // with the file.
        WriteFile(pending, payload);
        WriteFile(ParamPath(), "[setup]\nforcecopy=1\nlastver=2.0.0\nlastmd5=" + sum +
                                   "\nlastsrcpath=" + oldProgram + "\nlastupdatetmp=" + pending + "\n");
        const std::string dirPath = "/p" + std::to_string(++n);
        const std::string manifest = "2.0.0|" + sum + "|0|" + server_.Url(dirPath + "/new.exe");
        server_.Serve(dirPath + "/v.html", manifest);
        server_.Serve(dirPath + "/v.html.sig",
                      test::LongValidListingSignature(*key, manifest, "2024-01-01T00:00:00Z"));
        server_.Serve(dirPath + "/new.exe", payload);
        // The same signature judges the waiting copy and a new download. Over other bytes it fails
        // both, so the run fetches the program once and still ends as a failure.
        server_.Serve(dirPath + "/new.exe.sig", signing::SignatureText(*key->Sign(c.signedBytes)));
        UpdateSnapshot s = Run(dirPath + "/v.html");
        EXPECT_EQ(s.state, c.state) << s.statusText;
        if (c.state == kUpdateAskApplyNow) {
            EXPECT_EQ(server_.Hits(dirPath + "/new.exe"), 0);
            EXPECT_TRUE(left_);
            continue;
        }
        // The reason names the signature, so the copy was not turned down for its checksum or its
        // record.
        EXPECT_NE(LogText().find("pending copy not reused: signature: signature does not match"),
                  std::string::npos)
            << LogText();
        EXPECT_EQ(server_.Hits(dirPath + "/new.exe"), 1);
        EXPECT_FALSE(left_);
    }
}

// A connection dropped during the program's download goes on from where it stopped, on the condition
// that the file is still the one begun; the new program is verified over the whole of it.
TEST_F(Worker, DroppedDownloadResumesAndIsVerifiedWhole) {
    const std::string payload = RandomBytes(3u << 20, 21);
    // A server of its own for the program, so its requests and bytes can be counted without the
    // manifest's.
    quorvane::test::LocalHttpServer files;
    files.Reply("/file.bin", HttpReply::File(payload, "\"p1\"", ""));
    // The next three answers break off after 100000, 1048576 and 5 bytes. The last shows that even
    // very little progress is kept.
    files.CutNext("/file.bin", {100000, 1u << 20, 5});
    server_.Serve("/v.html", "2.0|" + CrcText(payload) + "|0|" + files.Url("/file.bin"));

    UpdateSnapshot s = Run("/v.html");
    EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
    EXPECT_EQ(ReadFile(tempFile_), payload);
    const auto seen = files.Requests();
    // Three broken answers and the one that finishes.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].Header("Range"), "bytes=100000-");
    // The sum of the three pieces: 100000 + 1048576 + 5 = 1148581.
    EXPECT_EQ(seen[3].Header("Range"), "bytes=" + std::to_string(100000 + (1u << 20) + 5) + "-");
    // The entity tag of the first answer goes back with the range, so the server sends the rest
    // only if the file is still the same.
    EXPECT_EQ(seen[3].Header("If-Range"), "\"p1\"");
    // As many bytes as the file has, so none was sent twice.
    EXPECT_EQ(files.BodyBytesSent(), payload.size());
    EXPECT_NE(LogText().find("download resumed: 4 requests, " + std::to_string(payload.size()) + " bytes"),
              std::string::npos)
        << LogText();
}

// Where the program's download waits between runs.
class ResumedWorker : public Worker {
protected:
    std::string Folder() const { return tmp_ + "update-download/"; }
    // The name does not carry the number found in tempFile_, so a later run that saves under
    // another name still finds the partial file.
    std::string Part() const { return Folder() + "zor_test.fennic.tmp.part"; }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // One run that the launcher's end stops once `bytes` of the program have arrived.
    void StopAfter(const std::string& manifestPath, std::size_t bytes) {
        // Not through Run, which waits for the end: this worker has to be stopped in the middle.
        UpdateWorker worker(server_.Url(manifestPath), 1, tempFile_, LoadUpdateState(), settings_);
        worker.Start();
        const auto end = std::chrono::steady_clock::now() + 20s;
        // Looks every 5 ms, well inside the one second after which a stalled download counts as
        // failed, so Stop comes first.
        while (worker.WorkPos() < static_cast<std::int64_t>(bytes) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
        // Equal, not at least: the server must have been told to stall after exactly this many
        // bytes.
        ASSERT_EQ(worker.WorkPos(), static_cast<std::int64_t>(bytes));
        worker.Stop();
        // With no time to wait, this holds because the run has already ended when Stop returns.
        EXPECT_TRUE(worker.WaitFinished(0ms));
        // With an error code a missing file gives a mismatch below instead of an exception.
        std::error_code ec;
        EXPECT_EQ(std::filesystem::file_size(Part(), ec), bytes);
    }
    // `payload` offered at "/v.html" from `files`, and one run stopped after `bytes` of it.
    void BeginAndStop(quorvane::test::LocalHttpServer& files, const std::string& payload, std::size_t bytes) {
        files.Reply("/file.bin", HttpReply::File(payload, "\"p1\"", ""));
        // Applies to the next answer alone, so the run that follows gets the rest without a stall.
        files.StallNext("/file.bin", bytes);
        server_.Serve("/v.html", "2.0|" + CrcText(payload) + "|0|" + files.Url("/file.bin"));
        StopAfter("/v.html", bytes);
    }
};

mode_t ModeOf(const std::string& path) {
    // Zeroed first, so a path that cannot be read gives mode 0. lstat looks at the name itself and
    // does not follow a link.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A launcher that ends mid-download leaves what arrived in a folder of the user's alone, under a
// name no one takes for a program; the next run asks only for the rest, on the condition that the
// file is still the one begun, and checks the whole file before it is saved.
TEST_F(ResumedWorker, DownloadStoppedInOneRunGoesOnInTheNext) {
    const std::string payload = RandomBytes(3u << 20, 31);
    quorvane::test::LocalHttpServer files;
    BeginAndStop(files, payload, 1000000);
    // The entity tag is kept beside the bytes, since the next run needs it to ask for the rest of
    // the same file.
    EXPECT_EQ(ReadFile(Part() + ".validator"), "\"p1\"");
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    EXPECT_EQ(ModeOf(Part()), 0600u);
    EXPECT_FALSE(Exists(tempFile_));
    // The partial file and its validator, and nothing more.
    EXPECT_EQ(FolderEntries().size(), 2u);

    ResetSessionValues();
    const UpdateSnapshot s = Run("/v.html");
    EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
    EXPECT_TRUE(ReadFile(tempFile_) == payload);
    EXPECT_EQ(ModeOf(tempFile_), 0600u);
    // Counted over both runs: the second fetched just what was missing.
    EXPECT_EQ(files.BodyBytesSent(), payload.size());
    const auto seen = files.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].Header("Range"), "bytes=1000000-");
    EXPECT_EQ(seen[1].Header("If-Range"), "\"p1\"");
    // One request in this run, for 3145728 - 1000000 = 2145728 bytes.
    EXPECT_NE(LogText().find("download resumed: 1 requests, " + std::to_string(payload.size() - 1000000) +
                             " bytes fetched for " + std::to_string(payload.size())),
              std::string::npos)
        << LogText();
    // Both files are gone once the program is saved.
    EXPECT_TRUE(FolderEntries().empty());
}

// Bytes kept by an earlier run are checked too: the next run reads them back, so a partial file
// changed on the disk between the runs is refused with the rest of it.
TEST_F(ResumedWorker, KeptBytesChangedOnTheDiskAreRefused) {
    const std::string payload = RandomBytes(2u << 20, 35);
    quorvane::test::LocalHttpServer files;
    BeginAndStop(files, payload, 600000);
    std::string kept = ReadFile(Part());
    // One byte within the 600000 kept ones; XOR with a nonzero value is sure to change it. The
    // length and the validator still fit, so the download goes on as usual.
    kept[1234] = static_cast<char>(kept[1234] ^ 0x5A);
    WriteFile(Part(), kept);

    ResetSessionValues();
    const UpdateSnapshot s = Run("/v.html");
    // The checksum covers the kept bytes together with the new ones, so the change is found at the
    // end.
    EXPECT_EQ(s.statusText, "版本更新异常:下载后文件校验失败");
    EXPECT_EQ(files.Requests().back().Header("Range"), "bytes=600000-");
    EXPECT_FALSE(Exists(tempFile_));
    // Removed after the refusal, or the next run would go on from the same damaged bytes.
    EXPECT_TRUE(FolderEntries().empty());
}

// A file replaced on the server between two runs comes whole again; one the checks refuse leaves
// nothing behind; a check that finds the program current throws an unfinished download away.
TEST_F(ResumedWorker, ChangedRefusedOrNoLongerWantedDownloadsStartOver) {
    const std::string first = RandomBytes(2u << 20, 32);
    const std::string second = RandomBytes((2u << 20) + 5, 33);
    quorvane::test::LocalHttpServer files;
    files.Reply("/file.bin", HttpReply::File(first, "\"p1\"", ""));
    files.StallNext("/file.bin", 700000);
    // Four manifests for one address: the first file, its replacement, a checksum that fits
    // neither, and the running program, which needs no download.
    server_.Serve("/v1.html", "2.0|" + CrcText(first) + "|0|" + files.Url("/file.bin"));
    server_.Serve("/v2.html", "2.1|" + CrcText(second) + "|0|" + files.Url("/file.bin"));
    server_.Serve("/wrong.html", "2.1|" + CrcText(second + "x") + "|0|" + files.Url("/file.bin"));
    server_.Serve("/current.html", "2.1|" + SelfChecksum() + "|0|" + files.Url("/file.bin"));
    StopAfter("/v1.html", 700000);

    // New bytes under a new tag. The next run still sends the old tag, so the server answers with
    // the whole file and not with a range.
    files.Reply("/file.bin", HttpReply::File(second, "\"p2\"", ""));
    ResetSessionValues();
    UpdateSnapshot s = Run("/v2.html");
    EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
    EXPECT_TRUE(ReadFile(tempFile_) == second);
    // The 700000 bytes of the first file are lost and the second is sent in full.
    EXPECT_EQ(files.BodyBytesSent(), 700000 + second.size());
    EXPECT_EQ(files.Requests().back().Header("If-Range"), "\"p1\"");
    EXPECT_TRUE(FolderEntries().empty());

    // Refused whole by the checksum: the partial file goes with it.
    std::filesystem::remove(tempFile_);
    std::filesystem::remove(ParamPath());
    ResetSessionValues();
    files.StallNext("/file.bin", 300000);
    // Stopping is no refusal, so the part is kept here although its checksum can never fit. That
    // comes out when the next run completes it.
    StopAfter("/wrong.html", 300000);
    ResetSessionValues();
    s = Run("/wrong.html");
    EXPECT_EQ(s.statusText, "版本更新异常:下载后文件校验失败");
    EXPECT_EQ(files.Requests().back().Header("Range"), "bytes=300000-");
    EXPECT_FALSE(Exists(tempFile_));
    EXPECT_TRUE(FolderEntries().empty());

    // Begun, then no longer wanted.
    files.StallNext("/file.bin", 300000);
    ResetSessionValues();
    // Leaves a part behind for the next check to find.
    StopAfter("/v2.html", 300000);
    ResetSessionValues();
    s = Run("/current.html");
    EXPECT_EQ(s.state, kUpdateCurrent) << s.statusText;
    // A check that offers nothing new removes the part, so it does not lie there until some later
    // release.
    EXPECT_TRUE(FolderEntries().empty());
}

// A partial file another launcher's download holds is left to it: this run downloads into memory.
TEST_F(ResumedWorker, PartialFileHeldByAnotherLauncherIsLeftAlone) {
    const std::string payload = RandomBytes(400000, 34);
    server_.Serve("/new.exe", payload);
    server_.Serve("/v.html", "2.0|" + CrcText(payload) + "|0|" + server_.Url("/new.exe"));
    std::filesystem::create_directories(Folder());
    WriteFile(Part(), "another launcher's");
    // Opened separately from the worker's own handle. flock ties the lock to this opening, so it
    // keeps the worker out even though both are in one process.
    const int held = ::open(Part().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // Taken before Run and held until the run has ended.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const UpdateSnapshot s = Run("/v.html");
    ::close(held);
    EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
    EXPECT_TRUE(ReadFile(tempFile_) == payload);
    // Neither cut short, nor added to, nor removed.
    EXPECT_EQ(ReadFile(Part()), "another launcher's");
    EXPECT_NE(LogText().find("download kept in memory: partial file"), std::string::npos) << LogText();
}

// A check whose manifest has not changed costs one conditional request and a 304: no body, no
// signature fetch. A changed manifest, or a kept answer someone altered in the shared state file,
// brings the whole manifest and its signature again.
TEST_F(Worker, UnchangedManifestCostsOneConditionalRequest) {
    auto key = signing::PrivateKey::Generate();
    ASSERT_TRUE(key);
    settings_.updatePublicKey = key->Public().Text();
    // The two ways a server can mark an answer, each with the request header that gives the mark
    // back.
    struct Validator {
        std::string name;
        std::string header;    // what the answer carries
        std::string condition; // what the next request must send back
    };
    int n = 0;
    for (const Validator& v :
         std::vector<Validator>{{"entity tag", "ETag", "If-None-Match"},
                                {"modification date", "Last-Modified", "If-Modified-Since"}}) {
        SCOPED_TRACE(v.name);
        // The answer kept in the first round lives in this file and must not be found in the
        // second.
        std::filesystem::remove(ParamPath());
        const std::string path = "/c" + std::to_string(++n) + "/loginver.html";
        std::mutex lock;
        std::string manifest;
        std::string validator;
        int notModified = 0;
        // Changes the manifest and its mark together, under the lock, so no request sees the one
        // without the other.
        auto publish = [&](const std::string& version, const std::string& tag) {
            std::lock_guard<std::mutex> guard(lock);
            manifest = version + "|" + SelfChecksum() + "|0|" + server_.Url("/new.exe");
            validator = tag;
        };
        server_.Handle(path, [&](const HttpRequest& req) {
            std::lock_guard<std::mutex> guard(lock);
            HttpReply reply;
            // A request without the condition does not match, as the mark is not empty, and gets
            // the whole body.
            if (req.Header(v.condition) == validator) {
                ++notModified;
                reply.status = 304;
                return reply;
            }
            reply.headers = {{v.header, validator}};
            reply.body = manifest;
            reply.contentType = "text/html";
            return reply;
        });
        server_.Handle(path + ".sig", [&](const HttpRequest&) {
            std::lock_guard<std::mutex> guard(lock);
            HttpReply reply;
            // Made for the manifest of the moment, so a newly fetched manifest and its signature
            // fit together.
            reply.body = test::LongValidListingSignature(*key, manifest, "2024-01-01T00:00:00Z");
            reply.contentType = "text/plain";
            return reply;
        });
        // The three numbers are totals since the round began, not the requests of this one run.
        auto check = [&](int manifestHits, int signatureHits, int answered304) {
            ResetSessionValues();
            UpdateSnapshot s = Run(path);
            EXPECT_EQ(s.state, kUpdateCurrent) << s.statusText;
            EXPECT_EQ(server_.Hits(path), manifestHits);
            EXPECT_EQ(server_.Hits(path + ".sig"), signatureHits);
            EXPECT_EQ(notModified, answered304);
        };
        const std::string first = v.header == "ETag" ? "\"5f-1\"" : "Mon, 01 Jan 2024 00:00:00 GMT";
        // For the tag this is a weak one, and it has to come back with its W/ in front.
        const std::string second = v.header == "ETag" ? "W/\"5f-2\"" : "Tue, 02 Jan 2024 00:00:00 GMT";
        // Each case's releases above the last one's: the floor accepted before stays.
        const std::string release = "2." + std::to_string(n) + ".";
        publish(release + "0", first);
        check(1, 1, 0); // nothing kept yet: the whole manifest
        check(2, 1, 1); // unchanged: a 304, the kept answer and its signature
        EXPECT_NE(LogText().find("manifest unchanged (304)"), std::string::npos);
        publish(release + "1", second);
        check(3, 2, 1); // changed: the new manifest and its signature
        // Unchanged again, so the second manifest was kept in place of the first.
        check(4, 2, 2);

        // The kept body replaced in the shared folder: the trust rule refuses it, the whole
        // manifest is asked for again.
        IniWriteString(ParamPath(), "setup", "manifestbody",
                       signing::EncodeBase64("9.9.9|" + SelfChecksum() + "|0|http://elsewhere/x"));
        // Two requests in one run, from 4 to 6: the first is answered with a 304, but the kept
        // body no longer fits its signature, so the second asks without a condition and the
        // signature is fetched again.
        check(6, 3, 3);
        EXPECT_NE(LogText().find("kept manifest refused: signature"), std::string::npos) << LogText();
        // The version written into the file, 9.9.9, has not been taken up.
        EXPECT_EQ(CurrentLauncherVersion(), release + "1");
        // Back to one request: the run before has replaced the altered answer with a good one.
        check(7, 3, 4);
    }
}

// A manifest holds only until its valid-until and from its release date on (give or take a wrong
// clock): a replayed one, one dated ahead and one signed before listings ran out are refused, the
// running program goes on, and the person is told once the refusals have lasted two days.
TEST_F(Worker, StaleManifestsAreRefusedAndToldOnceTheyPersist) {
    auto key = signing::PrivateKey::Generate();
    ASSERT_TRUE(key);
    settings_.updatePublicKey = key->Public().Text();
    const std::string record = root_ + "home/.local/state/quorvane/update-trust.ini";
    // The section name the worker builds for its launcher, needed here to set the start of the
    // spell by hand.
    const std::string section =
        "launcher " + Profile().agentName + Profile().gameCode + " " + key->Public().Text();
    // One manifest for every row. The dates in its signature are what differs.
    const std::string manifest = "3.0.0|" + SelfChecksum() + "|0|" + server_.Url("/new.exe");
    using test::kDay;
    struct Case {
        const char* name;
        std::string signature;
        std::string staleSince; // written into the record before the run ("" leaves it)
        bool refused;
        bool told;
    };
    // The real clock, because the worker judges by it. The offsets are whole days, so the seconds
    // a run takes do not matter.
    const std::int64_t now = signing::CurrentSeconds();
    // The rows share one record. The third finds a start three days back and tells; the fourth
    // leaves the record as it is and stays quiet, although it is refused for another cause, as the
    // flag belongs to the spell and not to the manifest. The last is accepted and clears the
    // start.
    const std::vector<Case> cases = {
        {"replayed past its valid-until",
         test::ListingSignatureFromNow(*key, manifest, -40 * kDay, -10 * kDay), "", true, false},
        {"still refused a day on: quiet",
         test::ListingSignatureFromNow(*key, manifest, -40 * kDay, -10 * kDay),
         signing::ReleaseDateAt(now - kDay), true, false},
        {"refused for three days: told",
         test::ListingSignatureFromNow(*key, manifest, -40 * kDay, -10 * kDay),
         signing::ReleaseDateAt(now - 3 * kDay), true, true},
        {"told once", test::ListingSignatureFromNow(*key, manifest, 3 * kDay, 30 * kDay), "", true, false},
        {"made before listings ran out",
         test::FormOneListingSignature(*key, manifest, "2024-01-01T00:00:00Z"), "", true, false},
        {"dated ahead of the clock", test::ListingSignatureFromNow(*key, manifest, 3 * kDay, 30 * kDay), "",
         true, false},
        {"valid: taken, the spell ends", test::ListingSignatureFromNow(*key, manifest, -kDay, 29 * kDay), "",
         false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSessionValues();
        std::filesystem::remove(Profile().updateLogPath);
        // Also removes the kept answer, so each row is judged on the manifest and signature it
        // serves.
        std::filesystem::remove(ParamPath());
        if (!c.staleSince.empty()) {
            // Moving the start back stands in for the days that would have to pass. The flag is
            // cleared with it, so the row decides afresh whether to tell.
            IniWriteString(record, section, "stalesince", c.staleSince);
            IniWriteString(record, section, "stalereported", "");
        }
        const std::string path = "/s" + std::to_string(++n) + "/loginver.html";
        server_.Serve(path, manifest);
        server_.Serve(path + ".sig", c.signature);
        UpdateSnapshot s = Run(path);
        EXPECT_EQ(s.staleListingNotice, c.told);
        // The notice has to get through to the progress window's actions, not just into the
        // snapshot.
        EXPECT_EQ(PollUpdateProgress({s}).notice.has_value(), c.told);
        if (!c.refused) {
            EXPECT_EQ(s.state, kUpdateCurrent) << s.statusText;
            EXPECT_EQ(IniReadString(record, section, "stalesince", ""), "");
            continue;
        }
        EXPECT_EQ(s.state, kUpdateFailedFinished);
        EXPECT_EQ(s.statusText.rfind("版本更新异常:manifest validity:", 0), 0u) << s.statusText;
        EXPECT_NE(LogText().find("update refused: manifest validity:"), std::string::npos) << LogText();
        // Compares two truth values, so the line must be there when the person was told and absent
        // otherwise.
        EXPECT_EQ(LogText().find("stale manifest told to the user") != std::string::npos, c.told);
        EXPECT_EQ(Setup("lastver"), "<none>"); // nothing of the manifest was taken
        // The spell is still on record for the next check.
        EXPECT_NE(IniReadString(record, section, "stalesince", ""), "");
    }
}

// A 304 brings back the kept answer; once its signature has run out it is not used, and the whole
// manifest with its signature is asked for: a stale one is refused, a renewed one (the same
// manifest, a new signature) is taken and kept for the next 304.
TEST_F(Worker, KeptManifestPastItsValidUntilNeedsARenewedSignature) {
    auto key = signing::PrivateKey::Generate();
    ASSERT_TRUE(key);
    settings_.updatePublicKey = key->Public().Text();
    using test::kDay;
    const std::string manifest = "3.1.0|" + SelfChecksum() + "|0|" + server_.Url("/new.exe");
    // One release, its signature renewed: the same release date throughout.
    const std::string valid = test::ListingSignatureFromNow(*key, manifest, -40 * kDay, kDay);
    // Released on the same day as the valid one, so it fails for its valid-until and not for being
    // older than the date kept.
    const std::string ranOut = test::ListingSignatureFromNow(*key, manifest, -40 * kDay, -10 * kDay);
    const std::string renewed = test::ListingSignatureFromNow(*key, manifest, -40 * kDay, 30 * kDay);
    std::mutex lock;
    // The signature the server gives out. The manifest itself stays the same for the whole test.
    std::string served = valid;
    HttpReply manifestReply;
    manifestReply.body = manifest;
    manifestReply.contentType = "text/html";
    manifestReply.validator = HttpValidator::kEntityTag;
    server_.Reply("/k/loginver.html", manifestReply);
    server_.Handle("/k/loginver.html.sig", [&](const HttpRequest&) {
        std::lock_guard<std::mutex> guard(lock);
        HttpReply reply;
        reply.body = served;
        reply.contentType = "text/plain";
        return reply;
    });
    // As totals so far: requests for the manifest, requests for its signature, and 304s.
    auto check = [&](int state, int manifestHits, int signatureHits, int answered304) {
        ResetSessionValues();
        UpdateSnapshot s = Run("/k/loginver.html");
        EXPECT_EQ(s.state, state) << s.statusText;
        EXPECT_EQ(server_.Hits("/k/loginver.html"), manifestHits);
        EXPECT_EQ(server_.Hits("/k/loginver.html.sig"), signatureHits);
        EXPECT_EQ(server_.Answered("/k/loginver.html", 304), answered304);
        return s;
    };
    // Nothing is kept yet, so this run brings the manifest and its signature.
    check(kUpdateCurrent, 1, 1, 0);
    check(kUpdateCurrent, 2, 1, 1); // the kept answer, still valid
    // Time passes: the kept signature has run out (written as a later run would find it), and the
    // server (a stale mirror, or someone on the way) has nothing newer.
    IniWriteString(ParamPath(), "setup", "manifestsig", signing::EncodeBase64(ranOut));
    served = ranOut;
    // Two more requests for the manifest: a 304 for the kept answer, which has run out, and then
    // the whole manifest. Its newly fetched signature has run out too, so the run fails.
    UpdateSnapshot s = check(kUpdateFailedFinished, 4, 2, 2);
    EXPECT_EQ(s.statusText.rfind("版本更新异常:manifest validity:", 0), 0u) << s.statusText;
    EXPECT_NE(LogText().find("kept manifest refused: validity: valid until"), std::string::npos) << LogText();
    // The refused answer has not become a valid kept one, so the same two requests are made again.
    check(kUpdateFailedFinished, 6, 3, 3); // and again: a replay is never taken
    served = renewed;
    // The kept signature is still the old one, so this run also goes by way of the 304 and the
    // whole manifest before it gets the renewed signature.
    check(kUpdateCurrent, 8, 4, 4);
    EXPECT_EQ(signing::DecodeBase64(Setup("manifestsig")), renewed);
    check(kUpdateCurrent, 9, 4, 5); // the renewed signature is kept for the next 304
}

TEST_F(Worker, UnsignedBuildSaysSoOnce) {
    server_.Serve("/v.html", "9.9.9|" + SelfChecksum() + "|0|" + server_.Url("/new.exe"));
    Run("/v.html");
    std::string log = LogText();
    std::size_t first = log.find("updates are unsigned: this build has no update key");
    ASSERT_NE(first, std::string::npos);
    // Searches on from behind the first hit, so a second notice anywhere later in the log would be
    // found.
    EXPECT_EQ(log.find("updates are unsigned", first + 1), std::string::npos);
    // The suffix belongs to the path: put after the query, it would become part of the parameter's
    // value and the request would ask for the manifest again.
    EXPECT_EQ(SignatureUrl("http://h/a/loginver.html?cldver=1.0"), "http://h/a/loginver.html.sig?cldver=1.0");
    EXPECT_EQ(SignatureUrl("http://h/a/new.exe"), "http://h/a/new.exe.sig");
}

} // namespace
} // namespace quorvane::test
