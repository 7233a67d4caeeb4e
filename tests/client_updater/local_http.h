#pragma once
// A small in-process HTTP server on 127.0.0.1 whose answers the test sets per path, and which records
// every request it saw.
#include <algorithm>
#include <chrono>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::test {

class LocalHttp {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string location;
        std::chrono::milliseconds delay{0};
        // Sent in chunks without a length, so the client learns the size only as it reads.
        bool chunked = false;
    };
    struct Seen {
        std::string path; // decoded
        std::string target;
        httplib::Params params;
    };

    LocalHttp() {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Answer answer;
            answer.status = 404;
            answer.body = "not found";
            {
                std::lock_guard lock(mutex_);
                seen_.push_back({req.path, req.target, req.params});
                if (auto it = answers_.find(req.path); it != answers_.end())
                    answer = it->second;
            }
            std::this_thread::sleep_for(answer.delay);
            res.status = answer.status;
            if (!answer.location.empty())
                res.set_header("Location", answer.location);
            if (answer.chunked) {
                res.set_chunked_content_provider(
                    "application/octet-stream", [body = answer.body](size_t offset, httplib::DataSink& sink) {
                        if (offset < body.size())
                            return sink.write(body.data() + offset,
                                              std::min<size_t>(4096, body.size() - offset));
                        sink.done();
                        return true;
                    });
                return;
            }
            res.set_content(answer.body, "application/octet-stream");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalHttp() {
        server_.stop();
        thread_.join();
    }

    void answer(const std::string& path, std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        answers_[path] = {status, std::move(body), {}, {}};
    }
    void answerChunked(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        answers_[path] = {200, std::move(body), {}, {}, true};
    }
    void redirect(const std::string& path, const std::string& location) {
        std::lock_guard lock(mutex_);
        answers_[path] = {302, "", location, {}};
    }
    void stall(const std::string& path, std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        answers_[path].delay = delay;
    }
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<std::string> seenPaths() const {
        std::vector<std::string> paths;
        for (const auto& s : seen())
            paths.push_back(s.path);
        return paths;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<Seen> seen_;
};

} // namespace quorvane::test
