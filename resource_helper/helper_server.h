#pragma once

#include "resource_helper/command_line.h"
#include "resource_helper/http_fetch.h"
#include "resource_helper/path_rule.h"
#include "resource_helper/peer_check.h"
#include "resource_helper/request_handler.h"
#include "resource_helper/tuning.h"
#include "resource_helper/version_lists.h"
#include "resource_helper/websocket.h"

#include <array>
#include <asio.hpp>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorvane::helper {

// The process: its three listeners on 127.0.0.1, the client count with the idle exit,
// the list-save thread and shutdown (ExitProgress).
class HelperServer {
public:
    HelperServer(const HelperArguments& arguments, WsAccess wsAccess);

    // Opens the listeners and serves until the helper shuts itself down; the process
    // ends inside with exit code 0.
    [[noreturn]] void Run();

    asio::io_context& Io() { return io_; }
    const CacheRoot& GetCacheRoot() const { return cacheRoot_; }
    int CacheRootFd() const { return cacheRootFd_; }
    VersionLists& Lists() { return lists_; }
    CacheAccess GetCacheAccess() { return {cacheRoot_, cacheRootFd_, lists_, contentHosts_}; }
    Downloader& GetDownloader() { return downloader_; }
    const Tuning& GetTuning() const { return tuning_; }
    const WsAccess& GetWsAccess() const { return wsAccess_; }
    LargeFileSend GetLargeFileSend() const { return largeFileSend_; }

    // Blocking work that must not hold up any connection (storing downloaded files).
    void PostBlocking(std::function<void()> job) { asio::post(blockingPool_, std::move(job)); }

    void ConnectionStarted();
    void ConnectionEnded();

private:
    enum class Listener { kMasterPolicy, kPolicy, kClient };

    std::optional<asio::ip::tcp::acceptor> OpenListener(uint16_t port, int backlog, std::string& error);
    void AcceptPolicy(asio::ip::tcp::acceptor& acceptor, bool master);
    void AcceptClient();
    void AcceptFailed(Listener which, const asio::error_code& ec);
    void StartIdleTimer(); // under runCountLock_
    void IdleTick();
    void WatchLauncher();
    void SaveLoop();
    [[noreturn]] void ExitProgress();

    PortArguments ports_;
    Tuning tuning_;
    WsAccess wsAccess_;
    LargeFileSend largeFileSend_ = LargeFileSend::kThroughBuffer;
    ContentHosts contentHosts_;
    long launcherPid_;
    asio::io_context io_; // listeners, timers and a share of the client connections; main thread only
    // Further contexts, one thread each, that take their share of client connections:
    // a connection lives on one thread, so no work is handed between threads.
    std::vector<std::unique_ptr<asio::io_context>> extraContexts_;
    std::size_t nextContext_ = 0;
    std::vector<std::thread> ioThreads_;
    std::mutex ioThreadsLock_;
    std::condition_variable ioThreadsWake_;
    std::size_t ioThreadsDone_ = 0;
    asio::thread_pool blockingPool_{1};
    CacheRoot cacheRoot_;
    int cacheRootFd_ = -1;
    VersionLists lists_;
    Downloader downloader_;

    std::optional<asio::ip::tcp::acceptor> master_, policy_, client_;
    PeerCheck peerCheck_; // main thread only
    std::optional<asio::posix::stream_descriptor> launcherWatch_;
    std::atomic<bool> endflag_{false};

    std::mutex runCountLock_;
    int runCount_ = 0;
    bool acceptPaused_ = false; // at the connection limit; under runCountLock_
    bool capLogged_ = false;
    std::array<asio::error_code, 3> lastAcceptError_{}; // per Listener; main thread only
    bool idleTimerRunning_ = false;
    asio::steady_timer checkExitTime_;

    std::mutex saveLock_;
    std::condition_variable saveWake_;
    bool saveThreadDone_ = false;
    std::thread saveThread_;
};

} // namespace quorvane::helper
