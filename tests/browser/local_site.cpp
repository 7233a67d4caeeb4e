/*
 * Runs an HTTP server on a thread of its own and answers GET requests from a table that a test can
 * fill while the server runs. A request is logged, then looked up by its path without the query;
 * an unknown path gets 404, a known one its delay and then its redirect or body. The mutex guards
 * the table and the log, which the server's threads share with the test.
 */
#include "browser/local_site.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

LocalSite::LocalSite() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            // Logged before the lookup, so WasRequested also tells of paths that end in a 404.
            requested_.push_back(req.path);
            auto it = pages_.find(req.path);
            if (it == pages_.end()) {
                res.status = 404;
                return;
            }
            // The answer is copied out so that the delay below runs without the lock; a slow page
            // then holds up neither other requests nor a test that adds pages.
            answer = it->second;
        }
        if (answer.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
        if (!answer.location.empty())
            return res.set_redirect(answer.location);
        res.status = answer.status;
        if (!answer.html.empty())
            res.set_content(answer.html, answer.contentType);
    });
    // One request per connection: the engine's idle keep-alive connections would otherwise
    // hold up stop() for seconds.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() that comes before the listening loop has started is lost, and the join in the
    // destructor would then wait forever: the server is handed out only once it listens.
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalSite::~LocalSite() {
    // The thread sits in listen_after_bind until the server stops, so the stop has to come before
    // the join.
    server_.stop();
    thread_.join();
}

void LocalSite::Page(const std::string& path, const std::string& html, int status) {
    std::lock_guard lock(mutex_);
    pages_[path] = {status, html, 0};
}

void LocalSite::SlowPage(const std::string& path, const std::string& html, int delayMs) {
    std::lock_guard lock(mutex_);
    pages_[path] = {200, html, delayMs};
}

void LocalSite::Redirect(const std::string& path, const std::string& location) {
    std::lock_guard lock(mutex_);
    pages_[path] = {302, {}, 0, {}, location};
}

void LocalSite::File(const std::string& path, const std::string& body, const std::string& contentType) {
    std::lock_guard lock(mutex_);
    pages_[path] = {200, body, 0, contentType};
}

std::string LocalSite::OtherHostUrl(const std::string& pathAndQuery) const {
    return "http://localhost:" + std::to_string(port_) + pathAndQuery;
}

std::string LocalSite::Url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

bool LocalSite::WasRequested(const std::string& path) const {
    std::lock_guard lock(mutex_);
    for (const auto& p : requested_)
        if (p == path)
            return true;
    return false;
}

// Binding to port 0 makes the system pick a free port, and getsockname reads back which one. The
// socket is closed without ever listening, so a connection to that port finds no server.
int LocalSite::ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}
