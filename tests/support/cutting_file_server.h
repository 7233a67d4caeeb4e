#pragma once
// A file server on a real loopback socket that honours Range and If-Range the way a static web
// server does, and that can drop the connection after a set number of body bytes of an answer, or
// go silent there until the client gives up: the road a download meets on a bad network. It counts
// the body bytes it put on the wire.
#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorvane::test {

class CuttingFileServer {
public:
    struct Seen {
        std::string range;
        std::string ifRange;
    };

    CuttingFileServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~CuttingFileServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file.bin"; }

    // The file served from now on, with its entity tag (weak or strong, "" none) and date.
    void Publish(std::string content, std::string etag, std::string lastModified) {
        std::lock_guard<std::mutex> guard(lock_);
        content_ = std::make_shared<const std::string>(std::move(content));
        etag_ = std::move(etag);
        lastModified_ = std::move(lastModified);
    }
    // The next answers with a body end after this many of its bytes, one entry per answer.
    void CutAfter(std::vector<std::size_t> bytes) {
        std::lock_guard<std::mutex> guard(lock_);
        cuts_.assign(bytes.begin(), bytes.end());
    }
    // The next answer with a body sends this many of its bytes, then nothing more until the client
    // closes the connection (or the server goes).
    void StallAfter(std::size_t bytes) {
        std::lock_guard<std::mutex> guard(lock_);
        stall_ = bytes;
    }
    // Every answer from now on has this status and no file (0: serve the file).
    void FailWith(int status) {
        std::lock_guard<std::mutex> guard(lock_);
        failStatus_ = status;
    }
    std::vector<Seen> Requests() {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }
    std::uint64_t BodyBytesSent() const { return sent_.load(); }

private:
    static std::string Header(const std::string& request, const std::string& name) {
        std::size_t at = 0;
        while ((at = request.find("\r\n", at)) != std::string::npos) {
            at += 2;
            if (request.compare(at, name.size() + 1, name + ":") == 0) {
                std::size_t begin = request.find_first_not_of(' ', at + name.size() + 1);
                return request.substr(begin, request.find("\r\n", begin) - begin);
            }
        }
        return {};
    }

    void Serve() {
        while (!stopping_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            Answer(client);
            ::close(client);
        }
    }

    void SendAll(int socket, const char* bytes, std::size_t length, bool body) {
        while (length > 0) {
            const ssize_t n = ::send(socket, bytes, length, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            if (body)
                sent_ += static_cast<std::uint64_t>(n);
            bytes += n;
            length -= static_cast<std::size_t>(n);
        }
    }

    void Answer(int client) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::shared_ptr<const std::string> file;
        std::string etag, lastModified;
        std::optional<std::size_t> cut;
        bool stall = false;
        int failStatus;
        const Seen seen{Header(request, "Range"), Header(request, "If-Range")};
        {
            std::lock_guard<std::mutex> guard(lock_);
            seen_.push_back(seen);
            file = content_;
            etag = etag_;
            lastModified = lastModified_;
            failStatus = failStatus_;
            if (stall_ && failStatus == 0) {
                cut = std::exchange(stall_, std::nullopt);
                stall = true;
            } else if (!cuts_.empty() && failStatus == 0) {
                cut = cuts_.front();
                cuts_.pop_front();
            }
        }
        std::string head;
        if (failStatus != 0) {
            head = "HTTP/1.1 " + std::to_string(failStatus) +
                   " Failed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            SendAll(client, head.data(), head.size(), false);
            return;
        }
        const std::string& content = *file;
        // If-Range: the rest only while the file is still the one the client began.
        const std::string current = !etag.empty() && etag.rfind("W/", 0) != 0 ? etag : lastModified;
        std::size_t start = 0;
        bool partial = false;
        if (seen.range.rfind("bytes=", 0) == 0 && (seen.ifRange.empty() || seen.ifRange == current)) {
            start = std::stoull(seen.range.substr(6));
            partial = true;
        }
        if (partial && start >= content.size()) {
            head = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                   std::to_string(content.size()) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            SendAll(client, head.data(), head.size(), false);
            return;
        }
        head = partial
                   ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) + "-" +
                         std::to_string(content.size() - 1) + "/" + std::to_string(content.size()) + "\r\n"
                   : "HTTP/1.1 200 OK\r\n";
        head += "Content-Length: " + std::to_string(content.size() - start) + "\r\n";
        if (!etag.empty())
            head += "ETag: " + etag + "\r\n";
        if (!lastModified.empty())
            head += "Last-Modified: " + lastModified + "\r\n";
        head += "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n";
        SendAll(client, head.data(), head.size(), false);
        const std::size_t length = std::min(content.size() - start, cut.value_or(content.size()));
        SendAll(client, content.data() + start, length, true);
        // Silent until the client has closed its end (a read then ends) or the server stops.
        while (stall && !stopping_) {
            pollfd peer{client, POLLIN, 0};
            if (::poll(&peer, 1, 20) != 0)
                break;
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::mutex lock_;
    std::shared_ptr<const std::string> content_ = std::make_shared<const std::string>();
    std::string etag_;
    std::string lastModified_;
    std::deque<std::size_t> cuts_;
    std::optional<std::size_t> stall_;
    int failStatus_ = 0;
    std::vector<Seen> seen_;
};

} // namespace quorvane::test
