#pragma once

// Runs the real zorhelper binary in a fresh game directory and talks to it over TCP on
// 127.0.0.1, with an in-process content server that can 404, stall and drip.

#include "support/local_http_server.h"
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace quorvane::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh directory under the build's temporary area; TMPDIR and HOME point there.
class HelperHome {
public:
    HelperHome();
    ~HelperHome();
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// A port below the kernel's ephemeral range that binds now (see the definition for why).
uint16_t FreePortBelowEphemeral();

struct Reply {
    std::string key;
    std::string data;
    bool IsFailureMarker() const { return data == std::string(1, '\xFF'); }
};

// True when the tests run as root (needed to act as another user).
bool RunningAsRoot();

// Runs `body` in a forked child that has dropped to user and group 65534 ("nobody"); the
// child's exit code is `body`'s result. Returns that code (-1 when the child failed).
int RunAsOtherUser(const std::function<int()>& body);

// A blocking client connection with time limits on every wait.
class WireClient {
public:
    explicit WireClient(uint16_t port);
    ~WireClient();
    WireClient(const WireClient&) = delete;

    void SendRaw(std::string_view bytes);
    void SendFrame(std::string_view text);
    // Reads exactly n bytes; nullopt on timeout or close.
    std::optional<std::string> ReadExact(std::size_t n, std::chrono::milliseconds timeout = 10s);
    std::optional<Reply> ReadReply(std::chrono::milliseconds timeout = 10s);
    // True when the helper closes the connection (EOF or reset) within the time.
    bool ClosedByPeer(std::chrono::milliseconds timeout = 5s);
    // True when nothing at all arrives within the time.
    bool SilentFor(std::chrono::milliseconds time);
    void Close();
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

std::string Frame(std::string_view text);
std::string PolicyText();

// Content server on 127.0.0.1 with a table of files. Paths starting with "/stall/"
// answer only when released (or the server stops); "/drip/<n>/<ms>/..." sends n bytes,
// one every ms milliseconds.
class ContentServer {
public:
    ContentServer();
    ~ContentServer();

    std::string Base() const; // "http://127.0.0.1:<port>/"
    std::string Host() const; // "127.0.0.1:<port>", for the helper's --content-host
    void Put(const std::string& path, std::string body);
    int Hits(const std::string& path) const;
    // Requests for `path` answered 304 (their If-None-Match named the file as it is).
    int NotModified(const std::string& path) const;
    void ReleaseStalls();
    // The first `n` requests for `path` answer 500.
    void FailFirst(const std::string& path, int n);

private:
    quorvane::test::LocalHttpServer server_;
};

struct HelperOptions {
    std::vector<std::string> args; // empty: ports chosen by the fixture
    // "--test-..." switches by name (without the leading dashes), e.g. {"test-stall-ms", "1500"}
    std::map<std::string, std::string> switches;
    std::string exeName; // empty: a unique name per start (no single-instance clash)
    int fdLimit = 0;     // >0: soft and hard RLIMIT_NOFILE of the helper
    // Written to a pipe that the helper inherits as descriptor 9 ("--ws-secret-fd=9" is
    // passed when set); `extraArgs` follow the ports and switches.
    std::optional<std::string> wsSecretPipe;
    std::vector<std::string> extraArgs;
    // Passed as "--content-host=..." (downloads are refused without one).
    std::vector<std::string> contentHosts;
    // >=0: the helper runs as this user (and its group); needs root.
    int uid = -1;
};

inline HelperOptions WithSwitches(std::map<std::string, std::string> switches) {
    HelperOptions o;
    o.switches = std::move(switches);
    return o;
}
inline HelperOptions WithArgs(std::vector<std::string> args) {
    HelperOptions o;
    o.args = std::move(args);
    return o;
}
inline HelperOptions WithName(std::string name) {
    HelperOptions o;
    o.exeName = std::move(name);
    return o;
}

// The real binary, started in `dir` (its game directory).
class HelperProcess {
public:
    HelperProcess(const fs::path& dir, HelperOptions options = {});
    ~HelperProcess();

    uint16_t ClientPort() const { return clientPort_; }
    uint16_t PolicyPort() const { return policyPort_; }
    uint16_t MasterPort() const { return masterPort_; }
    pid_t Pid() const { return pid_; }

    // Waits until the client port accepts connections.
    bool WaitListening(std::chrono::milliseconds timeout = 5s);
    // Waits for the process to end; its exit code, or nullopt on timeout.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    bool Running();
    void Kill();

    std::string Log() const;
    std::string Console() const;
    std::string StderrText() const;
    // Waits until the log holds `text`.
    bool WaitLog(const std::string& text, std::chrono::milliseconds timeout = 5s) const;
    // Waits until the log holds `text` at least `count` times (the helper writes in batches).
    bool WaitLogCount(const std::string& text, std::size_t count,
                      std::chrono::milliseconds timeout = 10s) const;
    std::size_t LogCount(const std::string& text) const;

private:
    fs::path dir_;
    fs::path exe_;
    fs::path outDir_;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    uint16_t clientPort_ = 0, policyPort_ = 0, masterPort_ = 0;
};

// Path of the binary under test.
fs::path HelperBinary();

// Made with the folders it is in.
void WriteFileMakingFolders(const fs::path& p, std::string_view data);

// A version list in the wire format (zlib of length-prefixed entries).
std::string MakeList(const std::vector<std::pair<std::string, std::string>>& entries);

// Figures of a running process from /proc.
struct ProcessFigures {
    long threads = 0;
    long fds = 0;
    long rssKiB = 0;
};
ProcessFigures ProcessFiguresOf(pid_t pid);

// A fresh game directory, a content server it may download from, and the helper started there.
class HelperFixture : public ::testing::Test {
protected:
    HelperHome temp_;
    fs::path game_ = temp_.Path() / "game";
    fs::path cache_ = game_ / "cache"; // what clients name
    ContentServer content_;
    std::unique_ptr<HelperProcess> helper_;

    void SetUp() override { fs::create_directories(cache_); }

    void Start(HelperOptions options = {}) {
        options.contentHosts.push_back(content_.Host());
        helper_ = std::make_unique<HelperProcess>(game_, std::move(options));
        ASSERT_TRUE(helper_->WaitListening()) << helper_->Console() << helper_->StderrText();
    }

    std::string Getfile(const std::string& path) { return "getfile," + path + "," + content_.Base(); }
};

} // namespace quorvane::test
