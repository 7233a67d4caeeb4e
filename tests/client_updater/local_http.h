/*
 * Each GET lands in one catch-all handler that copies the answer set for the decoded path, derives
 * a validator from its body, logs the request with the status it is about to give, and only then
 * replies. The test thread changes answers while the server thread reads them, so one mutex guards
 * the answers, the log and the validator choice. The constructor returns once the server is
 * running, which makes Base() usable at once; the destructor stops it and joins the thread.
 */
#pragma once
// A small in-process HTTP server on 127.0.0.1 whose answers the test sets per path, and which records
// every request it saw. Like a static web server, a 200 carries a validator of its body (an entity
// tag, or a modification date) and a request conditional on the current one gets a 304.
#include <algorithm>
#include <chrono>
#include <ctime>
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
        // The request target with its query, where path has none; tests read the version value
        // from here.
        std::string target;
        httplib::Params params;
        std::string ifNoneMatch;
        std::string ifModifiedSince;
        int status = 0; // answered
    };
    enum class Validator { kEntityTag, kModificationDate, kNone };

    LocalHttp() {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Answer answer;
            answer.status = 404;
            answer.body = "not found";
            Seen seen{req.path, req.target, req.params, req.get_header_value("If-None-Match"),
                      req.get_header_value("If-Modified-Since")};
            Validator validator;
            {
                // The answer is copied out so that the lock is not held through the delay below: a
                // stalled path must not block the setters or other requests.
                std::lock_guard lock(mutex_);
                if (auto it = answers_.find(req.path); it != answers_.end())
                    answer = it->second;
                validator = validator_;
            }
            const std::size_t hash = std::hash<std::string>{}(answer.body);
            const std::string etag = "\"" + std::to_string(hash) + "\"";
            // The date follows from the body, not from the clock, so equal bodies give equal
            // dates. A hash of 700000005 leaves 5 and gives second 946684805.
            std::time_t seconds = static_cast<std::time_t>(946684800 + hash % 700000000);
            char date[64];
            std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&seconds));
            // Both validators are compared as exact strings, so a date that is merely later does
            // not count as unchanged. A request that carries If-None-Match is not judged by its
            // date.
            const bool unchanged =
                answer.status == 200 && ((validator == Validator::kEntityTag && seen.ifNoneMatch == etag) ||
                                         (validator == Validator::kModificationDate &&
                                          seen.ifNoneMatch.empty() && seen.ifModifiedSince == date));
            seen.status = unchanged ? 304 : answer.status;
            {
                // Logged before the delay, so a request whose client gives up waiting is still
                // seen.
                std::lock_guard lock(mutex_);
                seen_.push_back(seen);
            }
            if (unchanged) {
                res.status = 304;
                return;
            }
            if (answer.status == 200 && validator == Validator::kEntityTag)
                res.set_header("ETag", etag);
            if (answer.status == 200 && validator == Validator::kModificationDate)
                res.set_header("Last-Modified", date);
            std::this_thread::sleep_for(answer.delay);
            res.status = answer.status;
            if (!answer.location.empty())
                res.set_header("Location", answer.location);
            if (answer.chunked) {
                // The provider runs after this handler has returned, hence its own copy of the
                // body. With 10000 bytes it writes 4096, 4096 and 1808, and the call at offset
                // 10000 ends the stream.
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
        // Binding comes before the thread starts, so the port is already known and fixed when
        // Base() is first called.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalHttp() {
        server_.stop();
        thread_.join();
    }

    // Replaces the whole entry: a redirect or delay set earlier for this path is gone.
    void SetAnswer(const std::string& path, std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        answers_[path] = {status, std::move(body), {}, {}};
    }
    void AnswerChunked(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        answers_[path] = {200, std::move(body), {}, {}, true};
    }
    void Redirect(const std::string& path, const std::string& location) {
        std::lock_guard lock(mutex_);
        answers_[path] = {302, "", location, {}};
    }
    // Keeps the answer already set. A path without one gets a default entry, which is an empty 200
    // and no longer the 404.
    void Stall(const std::string& path, std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        answers_[path].delay = delay;
    }
    // What the answers carry from now on (an entity tag unless told).
    void ValidateWith(Validator validator) {
        std::lock_guard lock(mutex_);
        validator_ = validator;
    }
    std::vector<Seen> SeenRequests() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<std::string> SeenPaths() const {
        std::vector<std::string> paths;
        for (const auto& s : SeenRequests())
            paths.push_back(s.path);
        return paths;
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    Validator validator_ = Validator::kEntityTag;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<Seen> seen_;
};

} // namespace quorvane::test
