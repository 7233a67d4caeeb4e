#include "resource_helper/helper_server.h"

#include "resource_helper/cache_folder.h"
#include "resource_helper/client_connection.h"
#include "resource_helper/debug_log.h"
#include "resource_helper/reply_frame.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvane::helper {

using asio::ip::tcp;

namespace {

const asio::ip::address_v4 kLoopback = asio::ip::make_address_v4("127.0.0.1");

// A policy request is read once; a client that sends nothing still gets its answer
// after this long instead of holding the connection open.
constexpr std::chrono::seconds kPolicyReadWait{3};

// Client connections are spread over at most this many threads, one per core.
constexpr unsigned kMaxIoThreads = 4;

// Handlers that run back to back without waiting share one log write.
constexpr int kHandlersPerLogBatch = 64;

// Runs `context` like io_context::run, but the log and console lines of all handlers
// that are ready at once go out together: under load a cache hit then costs no write
// of its own for its lines, which would otherwise be a good part of its system calls.
// The lines are written before the thread waits for more work.
void RunWithLogBatches(asio::io_context& context) {
    for (;;) {
        LogBatch batch;
        if (context.run_one() == 0)
            return;
        for (int i = 1; i < kHandlersPerLogBatch && context.poll_one() > 0; ++i) {
        }
    }
}

ContentHosts ContentHostsOf(const HelperArguments& arguments) {
    ContentHosts hosts;
    for (const std::string& entry : arguments.contentHosts)
        hosts.Add(entry);
    return hosts;
}

std::string RemoteText(const tcp::socket& socket) {
    asio::error_code ec;
    auto ep = socket.remote_endpoint(ec);
    return ec ? std::string("?") : EndpointText(ep.address().to_string(), ep.port());
}

// One policy connection: one read (ignored), the policy text, close. A WebSocket upgrade
// (the launcher's pages reach the port through one) gets the same text in a binary message
// once the handshake is through.
class PolicySession : public std::enable_shared_from_this<PolicySession> {
public:
    PolicySession(tcp::socket socket, bool master, const WsAccess& access)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), master_(master), access_(access),
          remote_(RemoteText(socket_)) {}

    void Start() {
        timer_.expires_after(kPolicyReadWait);
        timer_.async_wait([self = shared_from_this()](asio::error_code ec) {
            if (!ec)
                self->socket_.cancel(ec);
        });
        Read();
    }

private:
    void Read() {
        socket_.async_read_some(
            asio::buffer(buffer_), [self = shared_from_this()](asio::error_code ec, std::size_t n) {
                self->received_.append(self->buffer_.data(), ec ? 0 : n);
                if (!ec && n > 0 && self->received_.size() >= kUpgradeStart.size() &&
                    self->received_.compare(0, kUpgradeStart.size(), kUpgradeStart) == 0) {
                    self->Upgrade();
                    return;
                }
                if (!ec && n > 0 && MayBeUpgrade(self->received_)) {
                    self->Read();
                    return;
                }
                self->timer_.cancel();
                self->Answer(std::string(PolicyText()));
            });
    }

    void Upgrade() {
        HandshakeResult result = ParseHandshake(received_, access_);
        if (result.status == HandshakeStatus::kNeedMore) {
            Read(); // the timer still bounds the wait
            return;
        }
        timer_.cancel();
        if (result.status != HandshakeStatus::kAccepted) {
            Report("WebSocket upgrade refused (" + result.reason + ") " + remote_);
            Close(result.response, false);
            return;
        }
        Answer(result.response + WsFrameHeader(kWsBinary, PolicyText().size()) + std::string(PolicyText()) +
               WsCloseFrame(1000));
    }

    void Answer(std::string bytes) { Close(std::move(bytes), true); }

    void Close(std::string bytes, bool policySent) {
        out_ = std::move(bytes);
        asio::async_write(socket_, asio::buffer(out_),
                          [self = shared_from_this(), policySent](asio::error_code, std::size_t) {
                              if (policySent) {
                                  std::string prefix = self->master_ ? "843" : "";
                                  Console(prefix + "发送安全文件" + self->remote_ + "！");
                                  OutputDebugLog(prefix + "发送安全文件");
                              }
                              asio::error_code ignored;
                              self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
                              self->socket_.close(ignored);
                          });
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    bool master_;
    const WsAccess& access_;
    std::string remote_;
    std::array<char, 1024> buffer_{};
    std::string received_;
    std::string out_;
};

} // namespace

HelperServer::HelperServer(const HelperArguments& arguments, WsAccess wsAccess)
    : ports_(arguments.ports), tuning_(arguments.tuning), wsAccess_(std::move(wsAccess)),
      contentHosts_(ContentHostsOf(arguments)), launcherPid_(arguments.launcherPid),
      cacheRoot_(std::filesystem::current_path() / kCacheFolderName), lists_(std::filesystem::current_path()),
      downloader_(tuning_.downloadStall, tuning_.heldDownloadBytes), checkExitTime_(io_) {
    cacheRootFd_ = open(cacheRoot_.Root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    largeFileSend_ = tuning_.largeFileSend.value_or(LargeFileSendFor(UsableCores()));
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 1; i < std::min(cores, kMaxIoThreads); ++i)
        extraContexts_.push_back(std::make_unique<asio::io_context>(1));
}

std::optional<tcp::acceptor> HelperServer::OpenListener(uint16_t port, int backlog, std::string& error) {
    tcp::acceptor acceptor(io_);
    asio::error_code ec;
    tcp::endpoint endpoint(kLoopback, port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(backlog, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    return acceptor;
}

void HelperServer::Run() {
    std::string error;
    std::string local;

    master_ = OpenListener(tuning_.masterPolicyPort, 10, error);
    if (master_) {
        Console("启动843安全策略监听" + EndpointText("127.0.0.1", tuning_.masterPolicyPort) + "成功");
        OutputDebugLog("启动843安全策略监听成功");
        AcceptPolicy(*master_, true);
    } else {
        // Without it Flash clients take their policy from the client port itself.
        Console("启动843安全策略监听失败 " + error);
        OutputDebugLog("启动843安全策略监听失败" + error);
    }

    policy_ = OpenListener(ports_.policyPort, 10, error);
    if (!policy_) {
        Console("启动安全策略监听失败 " + error);
        OutputDebugLog("启动安全策略监听失败" + error);
        ExitProgress();
    }
    Console("启动安全策略监听成功 " + EndpointText("127.0.0.1", ports_.policyPort));
    OutputDebugLog("启动安全策略监听成功");
    AcceptPolicy(*policy_, false);

    client_ = OpenListener(ports_.clientPort, 255, error);
    if (!client_) {
        Console("启动监听失败 " + error);
        OutputDebugLog("启动监听失败" + error);
        ExitProgress();
    }
    Console("启动监听成功 " + EndpointText("127.0.0.1", ports_.clientPort));
    OutputDebugLog("启动监听成功");

    AcceptClient();
    OutputDebugLog("启动等待监听");
    if (launcherPid_ > 0)
        WatchLauncher();

    saveThread_ = std::thread([this] { SaveLoop(); });
    OutputDebugLog("启动MD5保存");

    auto guard = asio::make_work_guard(io_);
    for (auto& context : extraContexts_)
        ioThreads_.emplace_back([this, &context] {
            {
                auto work = asio::make_work_guard(*context);
                RunWithLogBatches(*context);
            }
            std::lock_guard lock(ioThreadsLock_);
            ++ioThreadsDone_;
            ioThreadsWake_.notify_all();
        });
    RunWithLogBatches(io_);
    ExitProgress();
}

void HelperServer::AcceptPolicy(tcp::acceptor& acceptor, bool master) {
    acceptor.async_accept(
        asio::make_strand(io_), [this, &acceptor, master](asio::error_code ec, tcp::socket socket) {
            if (endflag_) {
                asio::error_code ignored;
                socket.close(ignored);
                return;
            }
            if (ec) {
                AcceptFailed(master ? Listener::kMasterPolicy : Listener::kPolicy, ec);
                return;
            }
            lastAcceptError_[static_cast<int>(master ? Listener::kMasterPolicy : Listener::kPolicy)] = {};
            if (peerCheck_.Admit(socket, RemoteText(socket)))
                std::make_shared<PolicySession>(std::move(socket), master, wsAccess_)->Start();
            else
                socket.close(ec);
            AcceptPolicy(acceptor, master);
        });
}

void HelperServer::AcceptClient() {
    {
        std::lock_guard lock(runCountLock_);
        if (runCount_ >= tuning_.maxConnections) {
            // Accepting resumes when a connection ends (ConnectionEnded).
            acceptPaused_ = true;
            if (!capLogged_) {
                capLogged_ = true;
                Report("客户端连接数已达上限" + std::to_string(tuning_.maxConnections));
            }
            return;
        }
    }
    // Connections are dealt out in turn over the I/O contexts.
    std::size_t slot = nextContext_++ % (extraContexts_.size() + 1);
    asio::io_context& context = slot == 0 ? io_ : *extraContexts_[slot - 1];
    client_->async_accept(context, [this, &context](asio::error_code ec, tcp::socket socket) {
        if (endflag_) {
            asio::error_code ignored;
            socket.close(ignored);
            return;
        }
        if (ec) {
            AcceptFailed(Listener::kClient, ec);
            return;
        }
        lastAcceptError_[static_cast<int>(Listener::kClient)] = {};
        LogBatch batch;
        std::string remote = RemoteText(socket);
        // Another user's connection is never served and never counts as a client.
        if (!peerCheck_.Admit(socket, remote)) {
            socket.close(ec);
            AcceptClient();
            return;
        }
        ConnectionStarted();
        auto connection = std::make_shared<ClientConnection>(*this, context, std::move(socket), remote);
        OutputDebugLog("启动一个客户端");
        Console("客户端" + remote + "连接成功");
        connection->Start();
        AcceptClient();
    });
}

void HelperServer::AcceptFailed(Listener which, const asio::error_code& ec) {
    const char* name = which == Listener::kMasterPolicy ? "异常843ListenSecurityConnect"
                       : which == Listener::kPolicy     ? "异常ListenSecurityConnect"
                                                        : "异常ListenClientConnect";
    // Out of descriptors, accept fails again at every retry: one line per run of the
    // same failure, not one per retry.
    auto& last = lastAcceptError_[static_cast<int>(which)];
    if (last != ec) {
        last = ec;
        Console(std::string(name) + ec.message() + "！");
        OutputDebugLog(name);
    }
    // Out of descriptors and the like: pause briefly instead of spinning, then go on.
    auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(50));
    timer->async_wait([this, which, timer](asio::error_code) {
        if (endflag_)
            return;
        if (which == Listener::kClient)
            AcceptClient();
        else if (which == Listener::kMasterPolicy)
            AcceptPolicy(*master_, true);
        else
            AcceptPolicy(*policy_, false);
    });
}

void HelperServer::ConnectionStarted() {
    std::lock_guard lock(runCountLock_);
    ++runCount_;
}

void HelperServer::ConnectionEnded() {
    std::lock_guard lock(runCountLock_);
    --runCount_;
    // One line per stretch at the limit: a new one only once the count fell by a tenth.
    if (runCount_ < tuning_.maxConnections - tuning_.maxConnections / 10 - 1)
        capLogged_ = false;
    if (acceptPaused_ && runCount_ < tuning_.maxConnections) {
        acceptPaused_ = false;
        asio::post(io_, [this] {
            if (!endflag_)
                AcceptClient();
        });
    }
    if (runCount_ == 0) {
        // The last client left: give the memory of the busy time back to the system
        // (the allocator keeps freed pages of every thread's arena otherwise).
        PostBlocking([] { malloc_trim(0); });
    }
    if (runCount_ == 0)
        StartIdleTimer();
}

void HelperServer::StartIdleTimer() {
    if (idleTimerRunning_)
        return;
    idleTimerRunning_ = true;
    checkExitTime_.expires_after(tuning_.idleExit);
    checkExitTime_.async_wait([this](asio::error_code ec) {
        if (!ec)
            IdleTick();
    });
}

// Without a launcher nobody will send a client any more: a helper that has none then ends
// after its idle time, as it does when its last client leaves. (Its launcher's process is
// watched through a pidfd, which becomes readable when that process ends.)
void HelperServer::WatchLauncher() {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(launcherPid_), 0));
    if (fd < 0 && errno != ESRCH) {
        Report(std::string("launcher watch unavailable: ") + std::strerror(errno));
        return;
    }
    auto launcherGone = [this] {
        Report("launcher " + std::to_string(launcherPid_) + " ended");
        std::lock_guard lock(runCountLock_);
        if (runCount_ == 0)
            StartIdleTimer();
    };
    if (fd < 0) {
        launcherGone(); // gone before the helper looked
        return;
    }
    launcherWatch_.emplace(io_, fd);
    launcherWatch_->async_wait(asio::posix::descriptor_base::wait_read, [launcherGone](asio::error_code ec) {
        if (!ec)
            launcherGone();
    });
}

void HelperServer::IdleTick() {
    std::lock_guard lock(runCountLock_);
    if (runCount_ <= 0)
        ExitProgress();
    idleTimerRunning_ = false; // a client is connected: stop until the next one leaves
}

void HelperServer::SaveLoop() {
    std::unique_lock lock(saveLock_);
    while (!endflag_) {
        saveWake_.wait_for(lock, tuning_.saveInterval, [this] { return endflag_.load(); });
        if (endflag_)
            break;
        lock.unlock();
        lists_.SaveIfChanged();
        lock.lock();
    }
    saveThreadDone_ = true;
    saveWake_.notify_all();
}

void HelperServer::ExitProgress() {
    FlushLogBatch(); // the process ends inside a handler: its lines must not be lost
    // The other I/O threads hold their handlers' lines until their batch ends: stop them
    // and give them a bounded time to write those lines out.
    for (auto& context : extraContexts_)
        context->stop();
    {
        std::unique_lock lock(ioThreadsLock_);
        ioThreadsWake_.wait_for(lock, std::chrono::milliseconds(2000),
                                [this] { return ioThreadsDone_ == ioThreads_.size(); });
    }
    {
        std::lock_guard lock(saveLock_);
        endflag_ = true;
    }
    saveWake_.notify_all();
    asio::error_code ec;
    for (auto* listener : {&master_, &policy_, &client_})
        if (*listener)
            (*listener)->close(ec);
    // Bounded wait for the save thread; an unsaved change since the last periodic save
    // is not written on the way out.
    if (saveThread_.joinable()) {
        std::unique_lock lock(saveLock_);
        saveWake_.wait_for(lock, std::chrono::milliseconds(2000), [this] { return saveThreadDone_; });
    }
    _exit(0);
}

} // namespace quorvane::helper
