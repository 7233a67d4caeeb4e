#pragma once
// A small web site on 127.0.0.1 for browser tests: fixed pages plus a log of every path
// requested, so a test can tell whether a navigation really reached the network.
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalSite {
public:
    LocalSite();
    ~LocalSite();

    // Serves `html` at `path` with the given status.
    void Page(const std::string& path, const std::string& html, int status = 200);
    // Like Page, but the answer comes only after `delayMs`.
    void SlowPage(const std::string& path, const std::string& html, int delayMs);
    // Answers `path` with a redirect (302) to `location`.
    void Redirect(const std::string& path, const std::string& location);
    // Serves `body` at `path` as `contentType`.
    void File(const std::string& path, const std::string& body, const std::string& contentType);
    std::string Url(const std::string& pathAndQuery) const;
    // The same address under the name "localhost": another host for the browser.
    std::string OtherHostUrl(const std::string& pathAndQuery) const;
    bool WasRequested(const std::string& path) const;
    int Port() const { return port_; }

    // A port on 127.0.0.1 where nothing listens.
    static int ClosedPort();

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    struct Answer {
        int status = 200;
        std::string html;
        int delayMs = 0;
        std::string contentType = "text/html; charset=utf-8";
        std::string location = {};
    };
    std::map<std::string, Answer> pages_;
    std::vector<std::string> requested_;
};
