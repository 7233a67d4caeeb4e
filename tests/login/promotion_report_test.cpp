// The promotion report against a real local server: the request address and both log lines.
#include "answer_server.h"
#include "login/promotion_report.h"
#include "support/temp_dir.h"

#include <future>
#include <gtest/gtest.h>
#include <sstream>

namespace quorvane {
namespace {

// The log's lines without their time stamps.
std::vector<std::string> LogMessages(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(test::ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        // std::getline cuts only the line feed, so the carriage return of a CRLF line is taken off
        // here; left in, it would break the exact comparisons in the tests.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The stamp takes the first 20 characters; a line of 20 characters or fewer is kept whole.
        lines.push_back(line.size() > 20 ? line.substr(20) : line);
    }
    return lines;
}

class PromotionReportTest : public testing::Test {
protected:
    // Runs the report on its own thread and waits for it to end.
    std::vector<std::string> Report(const std::string& url, const std::string& mac) {
        PromotionReport::Input in{url, mac, dir_.File("log.txt"), ReportHttpOptions()};
        // The report's own limit of 10 s lies below the 20 s wait for its end, so a request that
        // hangs times out before the wait gives up.
        in.http.totalTimeoutMs = 10000;
        std::promise<void> done;
        PromotionReport::Start(in, [&] { done.set_value(); });
        EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return LogMessages(dir_.File("log.txt"));
    }

    test::TempDir dir_;
    AnswerServer server_;
};

TEST_F(PromotionReportTest, AppendsTheMacAddressAndLogsTheAnswer) {
    server_.Answer("/ad", "收到 ok");
    std::string url = server_.Url("/ad?pmid=P1&mac=");
    std::vector<std::string> lines = Report(url, "000C29AABBCC");
    // The MAC is joined straight to the address, so the address must already end in "mac=". The
    // opening log line shows the joined address, the closing one the bare address and the answer.
    EXPECT_EQ(server_.Requests(), std::vector<std::string>{"/ad?pmid=P1&mac=000C29AABBCC"});
    EXPECT_EQ(lines,
              (std::vector<std::string>{"sendad:" + url + "000C29AABBCC:", "sendad:" + url + ":收到 ok"}));
}

TEST_F(PromotionReportTest, BlankAddressMakesNoRequest) {
    for (const std::string url : {"", "  \t"}) {
        // Each round compares the whole log, so the lines of the round before have to go first.
        std::remove(dir_.File("log.txt").c_str());
        std::vector<std::string> lines = Report(url, "000C29AABBCC");
        EXPECT_EQ(lines,
                  (std::vector<std::string>{"sendad:" + url + "000C29AABBCC:", "sendad:" + url + ":"}));
    }
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(PromotionReportTest, FailedRequestStillWritesTheClosingLineWithoutAnswer) {
    // Two failures are covered: /missing has no answer set on the server, and /big gives 200 KiB,
    // which the report does not take as an answer.
    server_.Answer("/big", std::string(200 * 1024, 'x'));
    for (const std::string path : {"/missing?mac=", "/big?mac="}) {
        std::remove(dir_.File("log.txt").c_str());
        std::string url = server_.Url(path);
        std::vector<std::string> lines = Report(url, "AB");
        EXPECT_EQ(lines, (std::vector<std::string>{"sendad:" + url + "AB:", "sendad:" + url + ":"})) << path;
    }
}

} // namespace
} // namespace quorvane
