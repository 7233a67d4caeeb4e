#include "answer_server.h"

#include <chrono>
#include <thread>

AnswerServer::AnswerServer() {
    const auto answer = [this](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::string raw = req.target;
        requests_.push_back(raw);
        auto found = answers_.find(req.path);
        if (found == answers_.end()) {
            res.status = 404;
            return;
        }
        if (found->second.stall)
            released_.wait(lock, [this] { return isReleased_; });
        res.set_content(found->second.body, found->second.type.c_str());
    };
    server_.Get(".*", answer);
    // A form's post is answered as a get of its path; its body is not kept.
    server_.Post(".*", answer);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() that comes before the listening loop has started is lost, and the join in the
    // destructor would then wait forever: the server is handed out only once it listens.
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

AnswerServer::~AnswerServer() {
    // A handler still stalled would keep the join waiting.
    Release();
    server_.stop();
    thread_.join();
}

void AnswerServer::Answer(const std::string& path, const std::string& body, const std::string& type) {
    std::lock_guard<std::mutex> guard(mutex_);
    answers_[path] = {false, body, type};
}

void AnswerServer::Stall(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> guard(mutex_);
    answers_[path] = {true, body, "text/xml"};
}

void AnswerServer::Release() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Stays set: paths stalled later answer at once.
        isReleased_ = true;
    }
    released_.notify_all();
}

std::string AnswerServer::Url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

std::vector<std::string> AnswerServer::Requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}
