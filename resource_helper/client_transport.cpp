#include "resource_helper/client_transport.h"

#include "resource_helper/debug_log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvane::helper {

namespace {

constexpr int kLargeSendBuffer = 4 << 20;
constexpr std::size_t kFileChunk = 1 << 20;

bool ReadAt(int fd, char* into, uint64_t size, uint64_t& got, uint64_t offset) {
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

// Tells the large frames of a thread apart for the read-ahead piece of sendFileThroughBuffer.
uint64_t NextStream() {
    static thread_local uint64_t last = 0;
    return ++last;
}

} // namespace

ClientTransport::ClientTransport(asio::io_context& context, asio::ip::tcp::socket socket, std::string remote,
                                 const WsAccess& wsAccess, LargeFileSend largeFileSend, TransportEvents& events)
    : executor_(context.get_executor()), socket_(std::move(socket)), remote_(std::move(remote)),
      wsAccess_(wsAccess), largeFileSend_(largeFileSend), events_(events) {}

void ClientTransport::Start(std::weak_ptr<void> owner) {
    owner_ = std::move(owner);
    asio::error_code ec;
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    socket_.native_non_blocking(true, ec);
}

void ClientTransport::Pump() {
    LogBatch batch;
    events_.TakeInput();
    ReadMore();
}

void ClientTransport::ReadMore() {
    if (ending_ || reading_ || paused_ || Backlogged() || inputPos_ < inputEnd_)
        return;
    if (justReplied_) {
        // A read starts with a try on the socket. Right after a reply the client has
        // rarely answered yet, so that try would mostly come back empty, a system call
        // for nothing: start the read once the handlers that are ready now have run.
        justReplied_ = false;
        asio::post(executor_, [this, alive = KeepAlive()] { ReadMore(); });
        return;
    }
    reading_ = true;
    socket_.async_read_some(asio::buffer(input_.data(), kReadSize),
                            [this, alive = KeepAlive()](asio::error_code ec, std::size_t n) {
                                reading_ = false;
                                if (ending_)
                                    return;
                                LogBatch batch;
                                if (ec == asio::error::eof)
                                    EndService();
                                else if (ec)
                                    FailService(ec.message());
                                else {
                                    inputPos_ = 0;
                                    inputEnd_ = n;
                                    if (UnwrapInput())
                                        Pump();
                                }
                            });
}

// Turns what was just read into bytes of the request stream: decides raw or WebSocket from
// the first bytes, answers the upgrade, and takes the WebSocket framing off. False when
// the connection has ended meanwhile.
bool ClientTransport::UnwrapInput() {
    if (mode_ == Mode::kDetect) {
        handshake_.append(reinterpret_cast<const char*>(input_.data()), inputEnd_);
        inputEnd_ = 0;
        if (MayBeUpgrade(handshake_))
            return true; // fewer than four bytes, all of "GET ": read on
        if (handshake_.compare(0, kUpgradeStart.size(), kUpgradeStart) == 0) {
            mode_ = Mode::kHandshake;
        } else {
            mode_ = Mode::kRaw;
            std::memcpy(input_.data(), handshake_.data(), handshake_.size());
            inputEnd_ = handshake_.size();
            handshake_.clear();
            handshake_.shrink_to_fit();
            return true;
        }
    } else if (mode_ == Mode::kHandshake) {
        handshake_.append(reinterpret_cast<const char*>(input_.data()), inputEnd_);
        inputEnd_ = 0;
    }
    if (mode_ == Mode::kHandshake) {
        Handshake();
        if (ending_)
            return false;
    }
    if (mode_ == Mode::kWebSocket && inputEnd_ > inputPos_) {
        std::vector<WsReader::Control> controls;
        inputEnd_ = inputPos_ + ws_.Decode(input_.data() + inputPos_, inputEnd_ - inputPos_, controls);
        for (auto& control : controls)
            if (control.opcode == kWsPing)
                QueueFramed(WsControlFrame(kWsPong, control.payload));
        if (ws_.Failed()) {
            FailService("WebSocket frame refused, close code " + std::to_string(ws_.CloseCode()));
            return false;
        }
        if (ws_.CloseReceived()) {
            events_.TakeInput(); // what came before the close still counts
            EndService();
            return false;
        }
    }
    return true;
}

void ClientTransport::Handshake() {
    HandshakeResult result = ParseHandshake(handshake_, wsAccess_);
    if (result.status == HandshakeStatus::kNeedMore)
        return;
    QueueFramed(result.response);
    if (result.status != HandshakeStatus::kAccepted) {
        Report("WebSocket upgrade refused (" + result.reason + ") " + remote_);
        FinishAfterWrites(true);
        return;
    }
    mode_ = Mode::kWebSocket;
    events_.HandshakeDone();
    // Frames may follow the request head at once.
    std::size_t rest = handshake_.size() - result.consumed;
    std::memcpy(input_.data(), handshake_.data() + result.consumed, rest);
    inputPos_ = 0;
    inputEnd_ = rest;
    handshake_.clear();
    handshake_.shrink_to_fit();
}

void ClientTransport::QueueFramed(std::string bytes) {
    OutFrame frame;
    frame.head = std::move(bytes);
    frame.framed = true;
    Queue(std::move(frame));
}

void ClientTransport::SendSmall(std::string frame) {
    if (mode_ == Mode::kWebSocket)
        frame.insert(0, WsFrameHeader(kWsBinary, frame.size()));
    if (!out_.empty() || writing_ || ending_ || writesBroken_) {
        QueueFramed(std::move(frame));
        return;
    }
    ssize_t n;
    do
        n = ::send(socket_.native_handle(), frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        AbandonWrites();
        return;
    }
    std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (sent == frame.size()) {
        justReplied_ = true;
        return;
    }
    frame.erase(0, sent);
    QueueFramed(std::move(frame));
}

void ClientTransport::Send(std::string head, std::shared_ptr<const std::string> body) {
    OutFrame frame;
    frame.head = std::move(head);
    frame.body = std::move(body);
    Queue(std::move(frame));
}

void ClientTransport::SendFile(std::string head, int fd, uint64_t fileSize) {
    OutFrame frame;
    frame.head = std::move(head);
    frame.fd = fd;
    frame.fileSize = fileSize;
    frame.stream = NextStream();
    frame.fromPageCache = largeFileSend_ == LargeFileSend::kFromPageCache;
    if (!largeSendBuffer_) {
        // A large file goes out in fewer, bigger steps with a send buffer of the
        // most the system allows (autotuning stops below that).
        largeSendBuffer_ = true;
        int bytes = kLargeSendBuffer;
        setsockopt(socket_.native_handle(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }
    Queue(std::move(frame));
}

void ClientTransport::Queue(OutFrame frame) {
    if (ending_ || writesBroken_) {
        if (frame.fd >= 0)
            ::close(frame.fd);
        return;
    }
    if (mode_ == Mode::kWebSocket && !frame.framed)
        frame.head.insert(0, WsFrameHeader(kWsBinary, frame.Bytes()));
    queuedBytes_ += frame.Bytes();
    out_.push_back(std::move(frame));
    WriteNext();
}

void ClientTransport::WriteNext() {
    if (writing_ || out_.empty())
        return;
    writing_ = true;
    OutFrame& f = out_.front();
    std::array<asio::const_buffer, 2> buffers{asio::buffer(f.head),
                                              f.body ? asio::buffer(*f.body) : asio::const_buffer()};
    asio::async_write(socket_, buffers, [this, alive = KeepAlive()](asio::error_code ec, std::size_t) {
        if (ec) {
            AbandonWrites();
            return;
        }
        if (out_.front().fd >= 0)
            SendFileBody();
        else
            FrameWritten();
    });
}

void ClientTransport::SendFileBody() {
    // The file goes out a step at a time as the socket takes it; when it is full, wait for
    // room. Nothing of the file is held per connection meanwhile, so a slow client costs
    // no memory and other connections of the thread go on.
    OutFrame& f = out_.front();
    while (f.sent < f.fileSize) {
        int64_t n = f.fromPageCache ? SendFileFromPageCache(f) : SendFileThroughBuffer(f);
        if (n > 0) {
            f.sent += static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0) {
            socket_.async_wait(asio::ip::tcp::socket::wait_write,
                               [this, alive = KeepAlive()](asio::error_code ec) {
                                   if (ec)
                                       AbandonWrites();
                                   else
                                       SendFileBody();
                               });
            return;
        }
        // The file shrank under us or cannot be read: the frame cannot be completed, and
        // a cut frame must not be followed by another.
        AbandonWrites();
        return;
    }
    FrameWritten();
}

int64_t ClientTransport::SendFileThroughBuffer(OutFrame& f) {
    // One buffer of the I/O thread: read a piece at the current offset, send what the
    // socket takes. The piece stays valid while no other frame of this thread has used the
    // buffer, so a wait for room costs no second read of what was already read; otherwise
    // it is read again from where the socket stopped.
    struct Piece {
        std::unique_ptr<char[]> data{new char[kFileChunk]};
        uint64_t frame = 0; // OutFrame::stream of the frame whose bytes these are
        uint64_t start = 0;
        uint64_t end = 0;
    };
    static thread_local Piece piece;
    if (piece.frame != f.stream || f.sent < piece.start || f.sent >= piece.end) {
        std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kFileChunk, f.fileSize - f.sent));
        uint64_t got = 0;
        piece.frame = 0;
        if (!ReadAt(f.fd, piece.data.get(), want, got, f.sent) || got != want)
            return -1;
        piece.frame = f.stream;
        piece.start = f.sent;
        piece.end = f.sent + want;
    }
    const char* from = piece.data.get() + (f.sent - piece.start);
    for (;;) {
        ssize_t n = ::send(socket_.native_handle(), from, piece.end - f.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    }
}

int64_t ClientTransport::SendFileFromPageCache(OutFrame& f) {
    for (;;) {
        off_t offset = static_cast<off_t>(f.sent);
        std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kFileChunk, f.fileSize - f.sent));
        // The socket is non-blocking, so this never waits for the client.
        ssize_t n = ::sendfile(socket_.native_handle(), f.fd, &offset, want);
        if (n > 0)
            return n;
        if (n == 0)
            return -1; // the file ends before the size its reply announced
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot hand its pages to a socket: the rest goes through the buffer.
            f.fromPageCache = false;
            return SendFileThroughBuffer(f);
        }
        return -1;
    }
}

void ClientTransport::FrameWritten() {
    OutFrame& f = out_.front();
    queuedBytes_ -= f.Bytes();
    if (f.fd >= 0)
        ::close(f.fd);
    out_.pop_front();
    writing_ = false;
    if (!out_.empty()) {
        WriteNext();
    } else if (closing_) {
        CloseConnection();
        return;
    }
    if (!ending_ && !Backlogged())
        Pump();
}

// A reply that cannot be written means the client is gone (or a cached file broke under
// a reply, which cannot be continued): the connection ends here, as if the client had
// closed it, whether or not reading was paused at that moment.
void ClientTransport::AbandonWrites() {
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
        EndService();
    else if (closing_)
        CloseConnection();
}

void ClientTransport::EndService() {
    Console("客户端" + remote_ + "断开连接");
    OutputDebugLog("客户端断开连接");
    FinishAfterWrites(false);
}

void ClientTransport::FailService(const std::string& errorText) {
    Report(errorText);
    FinishAfterWrites(true);
}

// Replies produced before the end still reach the client, in order; then the
// connection closes.
void ClientTransport::FinishAfterWrites(bool shutdownFirst) {
    if (ending_)
        return;
    if (mode_ == Mode::kWebSocket && !wsCloseSent_ && !writesBroken_) {
        wsCloseSent_ = true;
        QueueFramed(WsCloseFrame(ws_.Failed() ? ws_.CloseCode() : shutdownFirst ? 1011 : 1000));
    }
    ending_ = true;
    closing_ = true;
    shutdownOnClose_ = shutdownFirst;
    if (out_.empty())
        CloseConnection();
}

void ClientTransport::CloseConnection() {
    if (closed_)
        return;
    closed_ = true;
    closing_ = false;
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
    events_.Closed();
}

} // namespace quorvane::helper
