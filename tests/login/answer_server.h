#pragma once
// An HTTP server on 127.0.0.1 for the login window's background tasks: fixed answers per
// path (to a get or a post), answers that stall until released, and a record of every request.
#include <condition_variable>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AnswerServer {
public:
    AnswerServer();
    ~AnswerServer();

    // Answers `path` with `body` (status 200).
    void Answer(const std::string& path, const std::string& body, const std::string& type = "text/xml");
    // Answers `path` only after Release() (or the server's end).
    void Stall(const std::string& path, const std::string& body);
    void Release();

    std::string Url(const std::string& pathAndQuery) const;
    // Every request as path plus "?" and the raw query when there is one.
    std::vector<std::string> Requests() const;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool isReleased_ = false;
    struct Entry {
        bool stall = false;
        std::string body;
        std::string type;
    };
    std::map<std::string, Entry> answers_;
    std::vector<std::string> requests_;
};
