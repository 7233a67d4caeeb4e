#pragma once
// Shared pieces of the update tests: a fresh temporary directory that TMPDIR and HOME
// point to, the session values reset to a fresh run, and a local HTTP server.
#include "app/startup.h"
#include "base/build_profile.h"
#include "base/ini_file.h"
#include "base/runtime_values.h"
#include "base/session_state.h"
#include "support/temp_dir.h"
#include "update/replace_script.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace quorvane::test {

using quorvane::test::ReadFile;
using quorvane::test::WriteFile;

inline bool Exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

// Each test runs as a fresh launcher start in its own temporary directory.
class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        OriginalTmpDir();
        root_ = dir_.Path();
        tmp_ = root_ + "tmp/";
        std::filesystem::create_directories(tmp_);
        std::filesystem::create_directories(root_ + "home/Desktop");
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        ::setenv("HOME", (root_ + "home").c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_STATE_HOME"); // the update floor goes to HOME's .local/state
        ::unsetenv("XDG_DESKTOP_DIR");
        StartUpProfile() = ReferenceProfile();
        StartUpProfile().updateLogNameFormat = "aa_updateself_test_log.txt";
        StartUpProfile().updateParamNameFormat = "aa_updateself_test_param.ini";
        StartUpRuntime() = RuntimeValues{};
        StartUpRuntime().tempTag = "zor_test";
        SetTempPaths(StartUpProfile(), StartUpRuntime(), tmp_);
        ResetSessionValues();
        SetReplaceActions(nullptr);
    }
    void TearDown() override {
        SetReplaceActions(nullptr);
        // The next test's directory is made under the original temporary directory.
        if (OriginalTmpDir().empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", OriginalTmpDir().c_str(), 1);
    }
    static const std::string& OriginalTmpDir() {
        static const std::string kOriginal = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        return kOriginal;
    }
    std::string LogText() const { return ReadFile(Profile().updateLogPath); }
    std::string ParamPath() const { return Profile().updateParamPath; }

    quorvane::test::TempDir dir_;
    std::string root_;
    std::string tmp_;
};

// An HTTP server on 127.0.0.1 that counts the requests per path.
class LocalServer {
public:
    LocalServer() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard<std::mutex> guard(lock_);
            ++hits_[req.path];
            targets_.push_back(req.target);
            ports_.push_back(req.remote_port);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    httplib::Server& Server() { return server_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Hits(const std::string& path) {
        std::lock_guard<std::mutex> guard(lock_);
        return hits_[path];
    }
    std::vector<std::string> Targets() {
        std::lock_guard<std::mutex> guard(lock_);
        return targets_;
    }
    // The client's port of each request: one port, one connection.
    std::vector<int> RemotePorts() {
        std::lock_guard<std::mutex> guard(lock_);
        return ports_;
    }
    void Serve(const std::string& path, const std::string& body,
               const std::string& type = "application/octet-stream") {
        server_.Get(path, [body, type](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, type);
        });
    }
    // Sends the headers of a `size`-byte answer, then nothing until the server stops.
    void ServeStalled(const std::string& path, std::size_t size) {
        server_.Get(path, [this, size](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(size, "application/octet-stream",
                                     [this](std::size_t, std::size_t, httplib::DataSink&) {
                                         while (!stopping_)
                                             std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                         return false;
                                     });
        });
    }
    std::atomic<bool>& Stopping() { return stopping_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::map<std::string, int> hits_;
    std::vector<std::string> targets_;
    std::vector<int> ports_;
    std::atomic<bool> stopping_{false};
};

} // namespace quorvane::test
