#include "helper/reshelper/client_connection.h"

#include "helper/reshelper/debug_log.h"
#include "helper/reshelper/file_store.h"
#include "helper/reshelper/helper_server.h"
#include "helper/reshelper/reply_frame.h"
#include "helper/reshelper/request_text.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace zorhelper {

namespace {

// Files up to this size are read into the reply buffer and go out in one write; larger
// ones are streamed (sendFileBody).
constexpr uint64_t kInlineFileLimit = 64 * 1024;
constexpr int kLargeSendBuffer = 4 << 20;
constexpr std::size_t kFileChunk = 1 << 20;
// Room for a reply head in front of a small file's data: the longest key a request can
// carry (1024 bytes of text, each byte at most three once decoded) and both lengths.
constexpr std::size_t kHeadRoom = 3 * 1024 + 6;
// Reading stops while this much reply data waits for the client to take it.
constexpr std::size_t kBackpressureBytes = 1 << 20;

const std::string kRefusedText = "refused: path outside the game directory ";

// Opens `relative` below the game directory without ever leaving it, symbolic links
// included. Fails with EXDEV/ELOOP when the path escapes.
int openBeneath(const HelperServer& server, const std::filesystem::path& relative,
                const std::string& requested) {
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(syscall(SYS_openat2, server.gameDirFd(), relative.c_str(), &how, sizeof how));
    if (fd >= 0 || errno != ENOSYS)
        return fd;
    auto full = server.gameDir().resolve(requested); // kernels without openat2
    if (!full) {
        errno = EXDEV;
        return -1;
    }
    return open(full->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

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

// A read of a regular file on a local file system comes back short only at its end, so
// one pread that returns less than asked for has the whole of a small file; a full read
// sends the caller to the large-file path. This saves the second pread (the one that
// returns 0) of every cache hit.
bool readSmall(int fd, char* into, uint64_t size, uint64_t& got) {
    ssize_t n;
    do
        n = pread(fd, into, size, 0);
    while (n < 0 && errno == EINTR);
    got = n > 0 ? static_cast<uint64_t>(n) : 0;
    return n >= 0;
}

// Tells the large frames of a thread apart for the read-ahead piece of sendFileBody.
uint64_t nextStream() {
    static thread_local uint64_t last = 0;
    return ++last;
}

void storeDownload(HelperServer& server, const std::string& remote, const std::string& key,
                   const std::shared_ptr<const std::string>& data) {
    auto full = server.gameDir().resolve(key);
    if (!full) {
        Report("loader:" + kRefusedText + key);
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(full->parent_path(), ec);
    std::string error;
    if (ec) {
        Report("loader:" + ec.message());
        return;
    }
    if (!replaceFileAtomically(*full, *data, false, error)) {
        Report("loader:" + error);
        return;
    }
    server.lists().updateFileMD5(key);
    Console(remote + "创建文件成功" + key);
    OutputDebugLog("创建文件成功" + key);
}

} // namespace

ClientConnection::ClientConnection(HelperServer& server, asio::io_context& context,
                                   asio::ip::tcp::socket socket, std::string remote)
    : server_(server), executor_(context.get_executor()), socket_(std::move(socket)),
      remote_(std::move(remote)) {}

void ClientConnection::start() {
    asio::dispatch(executor_, [self = shared_from_this()] {
        asio::error_code ec;
        self->socket_.set_option(asio::ip::tcp::no_delay(true), ec);
        self->socket_.native_non_blocking(true, ec);
        self->pump();
    });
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
    socket_.async_read_some(asio::buffer(input_),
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
                                    self->pump();
                                }
                            });
}

void ClientConnection::processInput() {
    while (inputPos_ < inputEnd_ && !ending_ && !waitingForList_ && queuedBytes_ <= kBackpressureBytes) {
        FrameEvent event;
        inputPos_ += assembler_.feed(input_.data() + inputPos_, inputEnd_ - inputPos_, event);
        switch (event.kind) {
        case FrameEventKind::None:
            break;
        case FrameEventKind::PolicyRequest: {
            Report("主socket发送安全策略文件");
            OutFrame frame;
            frame.head.assign(policyText());
            queue(std::move(frame));
            break;
        }
        case FrameEventKind::Request:
            runCommand(event.body);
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

void ClientConnection::runCommand(std::string_view body) {
    std::string text = decodeUtf8Lossy(body);
    auto fields = splitFields(text);
    const std::string_view command = fields[0];
    if (command == "getfile" && fields.size() == 3) {
        std::string path(fields[1]);
        Console(remote_ + "请求加载资源" + path);
        OutputDebugLog("请求加载资源" + path);
        getFile(path, std::string(fields[2]));
    } else if (command == "initmd5" && fields.size() == 2) {
        initMd5(std::string(fields[1]));
    } else if (command == "delfile" && fields.size() == 2) {
        deleteFile(std::string(fields[1]));
    } else if (command == "delpath" && fields.size() == 2) {
        deletePath(std::string(fields[1]));
    }
}

void ClientConnection::getFile(const std::string& path, const std::string& base) {
    auto relative = server_.gameDir().relative(path);
    int fd = relative ? openBeneath(server_, *relative, path) : -1;
    if (!relative || (fd < 0 && (errno == EXDEV || errno == ELOOP))) {
        Console(remote_ + kRefusedText + path);
        OutputDebugLog(kRefusedText + path);
        OutFrame refused;
        refused.head = failureReply(path);
        queue(std::move(refused));
        return;
    }
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        download(base, path);
        return;
    }
    if (fd >= 0 && server_.lists().checkDownload(path)) {
        ::close(fd);
        download(base, path);
        return;
    }
    // One read tells a small file (the usual case) from a large one without asking for
    // its size: system calls are most of the cost of a cache hit. The data lands behind
    // room for the frame head, so a small reply is one contiguous buffer.
    static thread_local std::unique_ptr<char[]> scratch(new char[kHeadRoom + kInlineFileLimit + 1]);
    char* data = scratch.get() + kHeadRoom;
    uint64_t got = 0;
    bool readable = fd >= 0;
    if (readable && !readSmall(fd, data, kInlineFileLimit + 1, got)) {
        if (errno == EISDIR) { // a directory is no cached file
            ::close(fd);
            download(base, path);
            return;
        }
        readable = false;
    }
    Report("准备读取文件" + path);
    OutFrame frame;
    bool small = false;
    struct stat st {};
    if (readable && got <= kInlineFileLimit) {
        small = true;
    } else if (readable && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
               static_cast<uint64_t>(st.st_size) <= INT32_MAX) {
        got = static_cast<uint64_t>(st.st_size);
        frame.head = replyHead(path, static_cast<uint32_t>(got));
        frame.fd = fd;
        frame.fileSize = got;
        frame.stream = nextStream();
        if (!largeSendBuffer_) {
            // A large file goes out in fewer, bigger steps with a send buffer of the
            // most the system allows (autotuning stops below that).
            largeSendBuffer_ = true;
            int bytes = kLargeSendBuffer;
            setsockopt(socket_.native_handle(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        }
        fd = -1;
    } else {
        readable = false;
    }
    if (fd >= 0)
        ::close(fd);
    Report("读取文件完毕" + path);
    if (!readable) {
        frame = OutFrame{};
        frame.head = failureReply(path);
    } else if (got == 0) {
        Console(remote_ + "文件下载失败data.Length==0" + path);
        OutputDebugLog("文件下载失败data.Length==0" + path);
        return;
    } else if (small) {
        std::size_t headSize = replyHeadSize(path);
        if (headSize <= kHeadRoom) {
            putReplyHead(data - headSize, path, static_cast<uint32_t>(got));
            sendSmall(std::string_view(data - headSize, headSize + got));
            return;
        }
        frame.head = replyHead(path, static_cast<uint32_t>(got));
        frame.head.append(data, got);
    }
    queue(std::move(frame));
}

void ClientConnection::download(const std::string& base, const std::string& path) {
    if (!hasCdn_) {
        hasCdn_ = true;
        cdn_ = base;
    }
    std::string url = base + path;
    server_.downloader().start(url, [self = shared_from_this(), url](FetchResult result) mutable {
        asio::post(self->executor_, [self, url = std::move(url), result = std::move(result)]() mutable {
            self->downloadFinished(url, std::move(result));
        });
    });
}

void ClientConnection::downloadFinished(const std::string& url, FetchResult result) {
    if (ending_)
        return; // the client is gone: no reply, and nothing is cached for it
    LogBatch batch;
    OutputDebugLog("DownloadDataCallback");
    std::string key = url;
    if (!cdn_.empty()) {
        std::string stripped;
        std::size_t from = 0;
        for (std::size_t at; (at = key.find(cdn_, from)) != std::string::npos; from = at + cdn_.size())
            stripped.append(key, from, at - from);
        stripped.append(key, from);
        key = std::move(stripped);
    }
    if (result.ok && !result.data.empty()) {
        Console(remote_ + "下载文件成功" + url);
        OutputDebugLog("下载文件成功" + url);
        auto data = std::make_shared<const std::string>(std::move(result.data));
        OutFrame frame;
        frame.head = replyHead(key, static_cast<uint32_t>(data->size()));
        frame.body = data;
        queue(std::move(frame));
        // The client has its data first; the copy reaches the cache afterwards.
        server_.postBlocking(
            [&server = server_, remote = remote_, key, data] { storeDownload(server, remote, key, data); });
    } else {
        OutFrame frame;
        frame.head = failureReply(key);
        queue(std::move(frame));
        Console(remote_ + "下载文件失败Callback" + key);
        OutputDebugLog("下载文件失败Callback" + key);
    }
}

void ClientConnection::deleteFile(const std::string& path) {
    Console(remote_ + "请求删除资源" + path);
    OutputDebugLog(remote_ + "请求删除资源" + path);
    std::string error;
    auto full = server_.gameDir().resolve(path);
    if (!full)
        error = kRefusedText + path;
    else if (unlink(full->c_str()) != 0 && errno != ENOENT)
        error = std::strerror(errno);
    if (!error.empty()) {
        Console(remote_ + "请求 删除资源" + path + " error : " + error);
        OutputDebugLog("请求删除资源" + path + " error ：" + error);
    }
}

void ClientConnection::deletePath(const std::string& path) {
    Console(remote_ + "请求删除目录" + path);
    OutputDebugLog(remote_ + "请求删除目录" + path);
    std::string error;
    auto full = server_.gameDir().resolve(path);
    struct stat st {};
    if (!full)
        error = kRefusedText + path;
    else if (lstat(full->c_str(), &st) != 0)
        error = std::string("directory not found: ") + std::strerror(errno);
    else if (!S_ISDIR(st.st_mode))
        error = "not a directory";
    else {
        std::error_code ec;
        std::filesystem::remove_all(*full, ec);
        if (ec)
            error = ec.message();
    }
    if (!error.empty()) {
        Console(remote_ + "请求 删除目录" + path + " error : " + error);
        OutputDebugLog("请求删除目录" + path + " error ：" + error);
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
            url, [stall](const std::string& u) { return fetchBlocking(u, stall, kMaxInflatedList); });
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
    // With nothing queued before it, a small frame goes straight to the socket; only
    // what the socket does not take at once is copied into the queue.
    if (!out_.empty() || writing_ || ending_ || writesBroken_) {
        OutFrame queued;
        queued.head.assign(frame);
        queue(std::move(queued));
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
    OutFrame rest;
    rest.head.assign(frame.substr(sent));
    queue(std::move(rest));
}

void ClientConnection::queue(OutFrame frame) {
    if (ending_ || writesBroken_) {
        if (frame.fd >= 0)
            ::close(frame.fd);
        return;
    }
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
    if (closing_)
        closeConnection();
}

void ClientConnection::endService() {
    Console("客户端" + remote_ + "断开连接");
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
