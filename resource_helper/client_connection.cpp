#include "resource_helper/client_connection.h"

#include "resource_helper/debug_log.h"
#include "resource_helper/helper_server.h"
#include "resource_helper/reply_frame.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zorhelper {

namespace {

constexpr int kLargeSendBuffer = 4 << 20;
constexpr std::size_t kFileChunk = 1 << 20;
// Reading stops while this much reply data waits for the client to take it.
constexpr std::size_t kBackpressureBytes = 1 << 20;
// Downloads one connection may have running at once; more get the failure marker.
constexpr int kMaxDownloadsPerConnection = 16;
// A finished download joins a reply queue holding at least this much only when the queue
// is empty; otherwise the client, which is not reading, gets the failure marker (the file
// is still stored, so asking again finds it in the cache).
constexpr std::size_t kMaxQueuedBytes = 64u << 20;

bool readAt(int fd, char* into, uint64_t size, uint64_t& got, uint64_t offset) {
    got = 0;
    while (got < size) {
        ssize_t n = pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<uint64_t>(n);
    }
    return true;
}

// Tells the large frames of a thread apart for the read-ahead piece of sendFileBody.
uint64_t nextStream() {
    static thread_local uint64_t last = 0;
    return ++last;
}

} // namespace

ClientConnection::ClientConnection(HelperServer& server, asio::io_context& context,
                                   asio::ip::tcp::socket socket, std::string remote)
    : server_(server), executor_(context.get_executor()), socket_(std::move(socket)),
      handler_(server.cacheAccess(), std::move(remote)), silence_(context) {}

void ClientConnection::start() {
    asio::dispatch(executor_, [self = shared_from_this()] {
        asio::error_code ec;
        self->socket_.set_option(asio::ip::tcp::no_delay(true), ec);
        self->socket_.native_non_blocking(true, ec);
        auto wait = self->server_.tuning().silentConnection;
        self->silence_.expires_after(wait);
        self->silence_.async_wait([self, wait](asio::error_code ec) {
            if (ec || self->heard_ || self->ending_)
                return;
            LogBatch batch;
            self->failService("silent connection closed after " + std::to_string(wait.count()) + " ms " +
                              self->handler_.remote());
        });
        self->pump();
    });
}

void ClientConnection::heard() {
    if (heard_)
        return;
    heard_ = true;
    silence_.cancel();
}

void ClientConnection::pump() {
    LogBatch batch;
    processInput();
    readMore();
}

void ClientConnection::readMore() {
    if (ending_ || reading_ || waitingForList_ || queuedBytes_ > kBackpressureBytes || inputPos_ < inputEnd_)
        return;
    if (justReplied_) {
        // A read starts with a try on the socket. Right after a reply the client has
        // rarely answered yet, so that try would mostly come back empty, a system call
        // for nothing: start the read once the handlers that are ready now have run.
        justReplied_ = false;
        asio::post(executor_, [self = shared_from_this()] { self->readMore(); });
        return;
    }
    reading_ = true;
    socket_.async_read_some(asio::buffer(input_.data(), kReadSize),
                            [self = shared_from_this()](asio::error_code ec, std::size_t n) {
                                self->reading_ = false;
                                if (self->ending_)
                                    return;
                                LogBatch batch;
                                if (ec == asio::error::eof)
                                    self->endService();
                                else if (ec)
                                    self->failService(ec.message());
                                else {
                                    self->inputPos_ = 0;
                                    self->inputEnd_ = n;
                                    if (self->unwrapInput())
                                        self->pump();
                                }
                            });
}

// Turns what was just read into bytes of the request stream: decides raw or WebSocket from
// the first bytes, answers the upgrade, and takes the WebSocket framing off. False when
// the connection has ended meanwhile.
bool ClientConnection::unwrapInput() {
    if (mode_ == Mode::Detect) {
        handshake_.append(reinterpret_cast<const char*>(input_.data()), inputEnd_);
        inputEnd_ = 0;
        if (mayBeUpgrade(handshake_))
            return true; // fewer than four bytes, all of "GET ": read on
        if (handshake_.compare(0, kUpgradeStart.size(), kUpgradeStart) == 0) {
            mode_ = Mode::Handshake;
        } else {
            mode_ = Mode::Raw;
            std::memcpy(input_.data(), handshake_.data(), handshake_.size());
            inputEnd_ = handshake_.size();
            handshake_.clear();
            handshake_.shrink_to_fit();
            return true;
        }
    } else if (mode_ == Mode::Handshake) {
        handshake_.append(reinterpret_cast<const char*>(input_.data()), inputEnd_);
        inputEnd_ = 0;
    }
    if (mode_ == Mode::Handshake) {
        handshake();
        if (ending_)
            return false;
    }
    if (mode_ == Mode::WebSocket && inputEnd_ > inputPos_) {
        std::vector<WsReader::Control> controls;
        inputEnd_ = inputPos_ + ws_.decode(input_.data() + inputPos_, inputEnd_ - inputPos_, controls);
        for (auto& control : controls)
            if (control.opcode == kWsPing)
                queueFramed(wsControlFrame(kWsPong, control.payload));
        if (ws_.failed()) {
            failService("WebSocket frame refused, close code " + std::to_string(ws_.closeCode()));
            return false;
        }
        if (ws_.closeReceived()) {
            processInput(); // what came before the close still counts
            endService();
            return false;
        }
    }
    return true;
}

void ClientConnection::handshake() {
    HandshakeResult result = parseHandshake(handshake_, server_.wsAccess());
    if (result.status == HandshakeStatus::NeedMore)
        return;
    queueFramed(result.response);
    if (result.status != HandshakeStatus::Accepted) {
        Report("WebSocket upgrade refused (" + result.reason + ") " + handler_.remote());
        finishAfterWrites(true);
        return;
    }
    mode_ = Mode::WebSocket;
    heard();
    // Frames may follow the request head at once.
    std::size_t rest = handshake_.size() - result.consumed;
    std::memcpy(input_.data(), handshake_.data() + result.consumed, rest);
    inputPos_ = 0;
    inputEnd_ = rest;
    handshake_.clear();
    handshake_.shrink_to_fit();
}

void ClientConnection::queueFramed(std::string bytes) {
    OutFrame frame;
    frame.head = std::move(bytes);
    frame.framed = true;
    queue(std::move(frame));
}

void ClientConnection::processInput() {
    while (inputPos_ < inputEnd_ && !ending_ && !waitingForList_ && queuedBytes_ <= kBackpressureBytes) {
        FrameEvent event;
        inputPos_ += assembler_.feed(input_.data() + inputPos_, inputEnd_ - inputPos_, event);
        switch (event.kind) {
        case FrameEventKind::None:
            break;
        case FrameEventKind::PolicyRequest: {
            heard();
            Report("主socket发送安全策略文件");
            OutFrame frame;
            frame.head.assign(policyText());
            queue(std::move(frame));
            break;
        }
        case FrameEventKind::Request:
            heard();
            act(handler_.handle(event.body));
            break;
        case FrameEventKind::ZeroLength:
            endService();
            return;
        case FrameEventKind::BadLength:
            failService("request length out of range (1..1024): " + std::to_string(event.length));
            return;
        }
    }
}

void ClientConnection::act(RequestAction action) {
    switch (action.kind) {
    case RequestAction::Kind::None:
        return;
    case RequestAction::Kind::Reply:
        sendSmall(action.frame);
        return;
    case RequestAction::Kind::SendFile: {
        OutFrame frame;
        frame.head = std::move(action.owned);
        frame.fd = action.fd;
        frame.fileSize = action.fileSize;
        frame.stream = nextStream();
        if (!largeSendBuffer_) {
            // A large file goes out in fewer, bigger steps with a send buffer of the
            // most the system allows (autotuning stops below that).
            largeSendBuffer_ = true;
            int bytes = kLargeSendBuffer;
            setsockopt(socket_.native_handle(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        }
        queue(std::move(frame));
        return;
    }
    case RequestAction::Kind::Download:
        download(std::move(action.url));
        return;
    case RequestAction::Kind::LoadLists:
        initMd5(action.url);
        return;
    }
}

void ClientConnection::download(std::string url) {
    if (downloadsInFlight_ >= kMaxDownloadsPerConnection) {
        FetchResult refused;
        refused.error = "more than " + std::to_string(kMaxDownloadsPerConnection) + " downloads";
        LogBatch batch;
        Report("loader:" + refused.error + " for " + url);
        DownloadOutcome outcome = handler_.downloadFinished(url, std::move(refused));
        OutFrame frame;
        frame.head = std::move(outcome.head);
        queue(std::move(frame));
        return;
    }
    ++downloadsInFlight_;
    server_.downloader().start(url, [self = shared_from_this(), url](FetchResult result) mutable {
        asio::post(self->executor_, [self, url = std::move(url), result = std::move(result)]() mutable {
            self->downloadFinished(url, std::move(result));
        });
    });
}

void ClientConnection::downloadFinished(const std::string& url, FetchResult result) {
    --downloadsInFlight_;
    if (ending_)
        return; // the client is gone: no reply, and nothing is cached for it
    LogBatch batch;
    DownloadOutcome outcome = handler_.downloadFinished(url, std::move(result));
    OutFrame frame;
    if (outcome.body && queuedBytes_ > 0 && queuedBytes_ + outcome.body->size() > kMaxQueuedBytes) {
        Report("loader:reply queue full (" + std::to_string(queuedBytes_) + " bytes) for " + outcome.key);
        frame.head = failureReply(outcome.key);
    } else {
        frame.head = std::move(outcome.head);
        frame.body = outcome.body;
    }
    queue(std::move(frame));
    if (outcome.body) {
        // The client has its data first; the copy reaches the cache afterwards.
        server_.postBlocking([cache = server_.cacheAccess(), remote = handler_.remote(),
                              key = std::move(outcome.key),
                              data = std::move(outcome.body)] { storeDownload(cache, remote, key, data); });
    }
}

void ClientConnection::initMd5(const std::string& url) {
    if (!server_.lists().beginLoad())
        return;
    // The load runs beside the other connections; this one reads its next request only
    // when the load is over.
    waitingForList_ = true;
    std::thread([self = shared_from_this(), url] {
        auto stall = self->server_.tuning().downloadStall;
        auto error = self->server_.lists().load(
            url, [stall](const std::string& u) { return fetchBlocking(u, stall, kMaxListFileBytes); });
        asio::post(self->executor_, [self, error] {
            self->waitingForList_ = false;
            if (self->ending_)
                return;
            if (error)
                self->failService(*error);
            else
                self->pump();
        });
    }).detach();
}

void ClientConnection::sendSmall(std::string_view frame) {
    static thread_local std::string wrapped;
    if (mode_ == Mode::WebSocket) {
        wrapped = wsFrameHeader(kWsBinary, frame.size());
        wrapped.append(frame);
        frame = wrapped;
    }
    // With nothing queued before it, a small frame goes straight to the socket; only
    // what the socket does not take at once is copied into the queue.
    if (!out_.empty() || writing_ || ending_ || writesBroken_) {
        queueFramed(std::string(frame));
        return;
    }
    ssize_t n;
    do
        n = ::send(socket_.native_handle(), frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        abandonWrites();
        return;
    }
    std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (sent == frame.size()) {
        justReplied_ = true;
        return;
    }
    queueFramed(std::string(frame.substr(sent)));
}

void ClientConnection::queue(OutFrame frame) {
    if (ending_ || writesBroken_) {
        if (frame.fd >= 0)
            ::close(frame.fd);
        return;
    }
    if (mode_ == Mode::WebSocket && !frame.framed)
        frame.head.insert(0, wsFrameHeader(kWsBinary, frame.bytes()));
    queuedBytes_ += frame.bytes();
    out_.push_back(std::move(frame));
    writeNext();
}

void ClientConnection::writeNext() {
    if (writing_ || out_.empty())
        return;
    writing_ = true;
    OutFrame& f = out_.front();
    std::array<asio::const_buffer, 2> buffers{asio::buffer(f.head),
                                              f.body ? asio::buffer(*f.body) : asio::const_buffer()};
    asio::async_write(socket_, buffers, [self = shared_from_this()](asio::error_code ec, std::size_t) {
        if (ec) {
            self->abandonWrites();
            return;
        }
        if (self->out_.front().fd >= 0)
            self->sendFileBody();
        else
            self->frameWritten();
    });
}

void ClientConnection::sendFileBody() {
    // Large files go out through one buffer of the I/O thread: read a piece at the
    // current offset, write what the socket takes, and when it is full wait for room.
    // The piece stays valid while no other frame of this thread has used the buffer, so
    // a wait for room costs no second read of what was already read; otherwise it is
    // read again from where the socket stopped. No memory is held per slow client.
    // (Mapping the file or sendfile were both measured slower here.)
    struct Piece {
        std::unique_ptr<char[]> data{new char[kFileChunk]};
        uint64_t frame = 0; // OutFrame::stream of the frame whose bytes these are
        uint64_t start = 0;
        uint64_t end = 0;
    };
    static thread_local Piece piece;
    OutFrame& f = out_.front();
    int sock = socket_.native_handle();
    while (f.sent < f.fileSize) {
        if (piece.frame != f.stream || f.sent < piece.start || f.sent >= piece.end) {
            std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kFileChunk, f.fileSize - f.sent));
            uint64_t got = 0;
            piece.frame = 0;
            if (!readAt(f.fd, piece.data.get(), want, got, f.sent) || got != want) {
                // The file shrank under us or cannot be read: the frame cannot be
                // completed, and a cut frame must not be followed by another.
                abandonWrites();
                return;
            }
            piece.frame = f.stream;
            piece.start = f.sent;
            piece.end = f.sent + want;
        }
        const char* from = piece.data.get() + (f.sent - piece.start);
        ssize_t n = ::send(sock, from, piece.end - f.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            f.sent += static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            socket_.async_wait(asio::ip::tcp::socket::wait_write,
                               [self = shared_from_this()](asio::error_code ec) {
                                   if (ec)
                                       self->abandonWrites();
                                   else
                                       self->sendFileBody();
                               });
            return;
        }
        abandonWrites();
        return;
    }
    frameWritten();
}

void ClientConnection::frameWritten() {
    OutFrame& f = out_.front();
    queuedBytes_ -= f.bytes();
    if (f.fd >= 0)
        ::close(f.fd);
    out_.pop_front();
    writing_ = false;
    if (!out_.empty()) {
        writeNext();
    } else if (closing_) {
        closeConnection();
        return;
    }
    if (!ending_ && queuedBytes_ <= kBackpressureBytes)
        pump();
}

// A reply that cannot be written means the client is gone (or a cached file broke under
// a reply, which cannot be continued): the connection ends here, as if the client had
// closed it, whether or not reading was paused at that moment.
void ClientConnection::abandonWrites() {
    writesBroken_ = true;
    for (auto& f : out_)
        if (f.fd >= 0)
            ::close(f.fd);
    out_.clear();
    queuedBytes_ = 0;
    writing_ = false;
    asio::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    if (!ending_)
        endService();
    else if (closing_)
        closeConnection();
}

void ClientConnection::endService() {
    Console("客户端" + handler_.remote() + "断开连接");
    OutputDebugLog("客户端断开连接");
    finishAfterWrites(false);
}

void ClientConnection::failService(const std::string& errorText) {
    Report(errorText);
    finishAfterWrites(true);
}

// Replies produced before the end still reach the client, in order; then the
// connection closes.
void ClientConnection::finishAfterWrites(bool shutdownFirst) {
    if (ending_)
        return;
    if (mode_ == Mode::WebSocket && !wsCloseSent_ && !writesBroken_) {
        wsCloseSent_ = true;
        queueFramed(wsCloseFrame(ws_.failed() ? ws_.closeCode() : shutdownFirst ? 1011 : 1000));
    }
    ending_ = true;
    closing_ = true;
    shutdownOnClose_ = shutdownFirst;
    if (out_.empty())
        closeConnection();
}

void ClientConnection::closeConnection() {
    if (closed_)
        return;
    closed_ = true;
    closing_ = false;
    silence_.cancel();
    asio::error_code ec;
    if (shutdownOnClose_) {
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        if (ec && ec != asio::error::not_connected)
            Report("socket error close error" + ec.message());
    }
    socket_.close(ec);
    for (auto& f : out_)
        if (f.fd >= 0)
            ::close(f.fd);
    out_.clear();
    queuedBytes_ = 0;
    server_.connectionEnded();
}

} // namespace zorhelper
