#include "platform/resumable_download.h"
#include "support/local_http_server.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace quorvane {
namespace {

using test::LocalHttpServer;
using test::RandomBytes;
using test::ReadFile;
using test::WriteFile;
using namespace std::chrono_literals;

bool Exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

class ResumableDownload : public ::testing::Test {
protected:
    void SetUp() override {
        target_ = dir_.Path() + "client.bin";
        options_.http.connectTimeoutMs = 2000;
        options_.http.lowSpeedSeconds = 2;
        options_.http.maxBodyBytes = 64u << 20;
        options_.maxTries = 8;
        options_.firstRetryPause = 1ms;
        options_.maxRetryPause = 4ms;
    }
    test::TempDir dir_;
    std::string target_;
    LocalHttpServer server_;
    ResumableOptions options_;
};

constexpr std::size_t kFile = 3u << 20;
// What the kernel may take from the server but not hand the client before a cut: none here, since
// the server closes in order; a margin for the socket's buffers all the same.
constexpr std::uint64_t kOverlap = 256u << 10;

// Whatever validator the server gives, five cuts cost no more than the file plus five overlaps, and
// every request after a cut asks for exactly the rest, on the condition of the file begun.
TEST_F(ResumableDownload, CutConnectionsResumeWhereTheyStopped) {
    struct Validator {
        std::string name;
        std::string etag;
        std::string lastModified;
        std::string ifRange; // what the client must send back
    };
    const std::string date = "Mon, 01 Jan 2024 00:00:00 GMT";
    const std::vector<Validator> validators = {
        {"strong entity tag", "\"abc-1\"", date, "\"abc-1\""},
        {"weak entity tag: the date instead", "W/\"abc-1\"", date, date},
    };
    const std::string content = RandomBytes(kFile, 1);
    const std::vector<std::size_t> cuts = {1, 400000, 65536, 700000, 1000000};
    for (const Validator& v : validators) {
        SCOPED_TRACE(v.name);
        std::filesystem::remove(target_);
        const std::uint64_t sentBefore = server_.BodyBytesSent();
        const std::size_t requestsBefore = server_.Requests().size();
        server_.Reply("/file.bin", test::HttpReply::File(content, v.etag, v.lastModified));
        server_.CutNext("/file.bin", cuts);
        std::uint64_t lastProgress = 0;
        options_.http.progress = [&](std::uint64_t received, std::uint64_t total) {
            lastProgress = received;
            return total == 0 || total == kFile;
        };

        const ResumableResult r = DownloadResumableFile(server_.Url("/file.bin"), target_, options_);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(ReadFile(target_), content);
        EXPECT_EQ(r.requests, 6);
        EXPECT_EQ(r.restarts, 0);
        EXPECT_EQ(r.fileBytes, kFile);
        EXPECT_EQ(r.fetchedBytes, kFile);
        EXPECT_EQ(lastProgress, kFile);
        EXPECT_LE(server_.BodyBytesSent() - sentBefore, kFile + 5 * kOverlap);
        EXPECT_FALSE(Exists(PartialFilePath(target_)));
        EXPECT_FALSE(Exists(PartialFilePath(target_) + ".validator"));

        const auto seen = server_.Requests();
        ASSERT_EQ(seen.size() - requestsBefore, 6u);
        EXPECT_EQ(seen[requestsBefore].Header("Range"), "");
        std::size_t offset = 0;
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            offset += cuts[i];
            EXPECT_EQ(seen[requestsBefore + i + 1].Header("Range"), "bytes=" + std::to_string(offset) + "-");
            EXPECT_EQ(seen[requestsBefore + i + 1].Header("If-Range"), v.ifRange);
        }
    }
}

// A program ended mid-download leaves "<file>.part", never the file's own name; the next run asks
// only for the rest.
TEST_F(ResumableDownload, PartialFileSurvivesARestart) {
    const std::string content = RandomBytes(kFile, 2);
    WriteFile(target_, "the old version");
    server_.Reply("/file.bin", test::HttpReply::File(content, "\"v1\"", ""));
    server_.CutNext("/file.bin", {1000000});
    options_.maxTries = 1;
    const ResumableResult first = DownloadResumableFile(server_.Url("/file.bin"), target_, options_);
    EXPECT_FALSE(first.ok);
    EXPECT_FALSE(first.permanent);
    EXPECT_EQ(ReadFile(target_), "the old version");
    EXPECT_EQ(std::filesystem::file_size(PartialFilePath(target_)), 1000000u);

    const ResumableResult second = DownloadResumableFile(server_.Url("/file.bin"), target_, options_);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(ReadFile(target_), content);
    EXPECT_EQ(first.fetchedBytes + second.fetchedBytes, kFile);
    EXPECT_EQ(server_.Requests().back().Header("Range"), "bytes=1000000-");
}

// A file replaced on the server between two cuts comes whole again and is checked over the whole
// of it: the kept part of the old one never mixes in.
TEST_F(ResumableDownload, FileChangedBetweenCutsStartsOverAndVerifies) {
    const std::string oldContent = RandomBytes(kFile, 3);
    const std::string newContent = RandomBytes(kFile + 1000, 4);
    server_.Reply("/file.bin", test::HttpReply::File(oldContent, "\"old\"", ""));
    server_.CutNext("/file.bin", {900000});
    options_.maxTries = 1;
    EXPECT_FALSE(DownloadResumableFile(server_.Url("/file.bin"), target_, options_).ok);

    server_.Reply("/file.bin", test::HttpReply::File(newContent, "\"new\"", ""));
    server_.CutNext("/file.bin", {500000, 800000});
    options_.maxTries = 8;
    std::string checked;
    options_.verify = [&](const std::string& complete) {
        checked = ReadFile(complete);
        return checked == newContent ? "" : "digest differs";
    };
    const ResumableResult r = DownloadResumableFile(server_.Url("/file.bin"), target_, options_);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.restarts, 1);
    EXPECT_EQ(checked, newContent);
    EXPECT_EQ(ReadFile(target_), newContent);
    EXPECT_EQ(r.fetchedBytes, newContent.size());
    const auto seen = server_.Requests();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[1].Header("If-Range"), "\"old\"");
    EXPECT_EQ(seen[2].Header("If-Range"), "\"new\"");
    EXPECT_EQ(seen[2].Header("Range"), "bytes=500000-");
}

// What trying again cannot change ends at once and keeps nothing; what it can is tried a bounded
// number of times, and what arrived stays for the next call.
TEST_F(ResumableDownload, FailuresEndAsDesigned) {
    const std::string content = RandomBytes(200000, 5);
    struct Case {
        std::string name;
        int status;       // every answer's status; 0 serves the file
        std::size_t cap;  // maxBodyBytes
        bool refuseCheck; // the caller's check refuses the file
        int requests;     // made in all
        bool permanent;
        bool partKept;
    };
    const std::vector<Case> cases = {
        {"not found", 404, 64u << 20, false, 1, true, false},
        {"forbidden", 403, 64u << 20, false, 1, true, false},
        {"server error: bounded tries", 503, 64u << 20, false, 4, false, true},
        {"too many requests: bounded tries", 429, 64u << 20, false, 4, false, true},
        {"larger than the limit", 0, 100000, false, 1, true, false},
        {"refused by the check", 0, 64u << 20, true, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(target_, "kept version");
        // A part an earlier call left, to see whether a failure keeps it.
        WriteFile(PartialFilePath(target_), content.substr(0, 1000));
        WriteFile(PartialFilePath(target_) + ".validator", "\"v\"");
        const std::size_t before = server_.Requests().size();
        server_.Reply("/file.bin", test::HttpReply::File(content, "\"v\"", ""));
        server_.FailEverythingWith(c.status);
        options_.maxTries = 4;
        options_.http.maxBodyBytes = c.cap;
        options_.verify = nullptr;
        if (c.refuseCheck)
            options_.verify = [](const std::string&) { return std::string("digest differs"); };

        const ResumableResult r = DownloadResumableFile(server_.Url("/file.bin"), target_, options_);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(r.permanent, c.permanent);
        EXPECT_EQ(static_cast<int>(server_.Requests().size() - before), c.requests);
        EXPECT_EQ(r.requests, c.requests);
        EXPECT_EQ(Exists(PartialFilePath(target_)), c.partKept);
        EXPECT_EQ(ReadFile(target_), "kept version");
    }
    server_.FailEverythingWith(0);
}

// A partial file is continued only with the validator of the file it came from and only while it
// fits in that file; anything else is thrown away and the file comes whole. One kept whole by a run
// that ended before the file took its name costs no body at all.
TEST_F(ResumableDownload, PartialFileIsContinuedOnlyWhenItFits) {
    const std::string content = RandomBytes(300000, 6);
    server_.Reply("/file.bin", test::HttpReply::File(content, "\"v2\"", ""));
    struct Case {
        std::string name;
        std::string kept;                     // the partial file planted
        std::optional<std::string> validator; // beside it (nothing: none)
        std::string range;                    // the first request's Range
        std::uint64_t sent;                   // body bytes the server sends in all
        int requests;
    };
    const std::vector<Case> cases = {
        {"no validator", content.substr(0, 1000), std::nullopt, "", content.size(), 1},
        {"validator of another file", content.substr(0, 1000), "\"v1\"", "bytes=1000-", content.size(), 1},
        {"longer than the file", content + "tail", "\"v2\"", "bytes=300004-", content.size(), 2},
        {"validator cut short", content.substr(0, 1000), "", "", content.size(), 1},
        {"the whole file, not yet renamed", content, "\"v2\"", "bytes=300000-", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(target_);
        std::filesystem::remove(PartialFilePath(target_) + ".validator");
        WriteFile(PartialFilePath(target_), c.kept);
        if (c.validator)
            WriteFile(PartialFilePath(target_) + ".validator", *c.validator);
        const std::size_t before = server_.Requests().size();
        const std::uint64_t sentBefore = server_.BodyBytesSent();

        const ResumableResult r = DownloadResumableFile(server_.Url("/file.bin"), target_, options_);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(ReadFile(target_) == content);
        EXPECT_EQ(server_.BodyBytesSent() - sentBefore, c.sent);
        EXPECT_EQ(r.requests, c.requests);
        const auto seen = server_.Requests();
        ASSERT_GT(seen.size(), before);
        EXPECT_EQ(seen[before].Header("Range"), c.range);
        EXPECT_FALSE(Exists(PartialFilePath(target_)));
        EXPECT_FALSE(Exists(PartialFilePath(target_) + ".validator"));
    }
}

// A partial file that another download holds, or that is no file of ours, is never written, never
// removed and costs no request; a held one says so, so that its caller can go another way.
TEST_F(ResumableDownload, PartialFileNotOursToWriteIsLeftAlone) {
    server_.Reply("/file.bin", test::HttpReply::File(RandomBytes(5000, 7), "\"v\"", ""));
    const std::string part = PartialFilePath(target_);
    {
        WriteFile(part, "begun by another");
        WriteFile(part + ".validator", "\"v\"");
        const int held = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const ResumableResult r = DownloadResumableFile(server_.Url("/file.bin"), target_, options_);
        ::close(held);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.busy);
        EXPECT_FALSE(r.permanent);
        EXPECT_EQ(ReadFile(part), "begun by another");
        EXPECT_EQ(ReadFile(part + ".validator"), "\"v\"");
    }
    {
        std::filesystem::remove(part);
        WriteFile(dir_.Path() + "elsewhere", "not to be touched");
        std::filesystem::create_symlink(dir_.Path() + "elsewhere", part);
        const ResumableResult r = DownloadResumableFile(server_.Url("/file.bin"), target_, options_);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.busy);
        EXPECT_TRUE(r.permanent);
        EXPECT_EQ(ReadFile(dir_.Path() + "elsewhere"), "not to be touched");
        EXPECT_TRUE(std::filesystem::is_symlink(part));
    }
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_FALSE(Exists(target_));
}

} // namespace
} // namespace quorvane
