// The real quorvane-demo-server binary on a free port of 127.0.0.1.
#include "demo/demo_process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Gives eight lower-case hex digits padded with zeros, so a checksum of 0x1a2b becomes "00001a2b";
// with the terminator that fills the nine bytes exactly. The mask keeps the value to 32 bits where
// zlib's unsigned long is wider.
std::string Crc32Text(const std::string& data) {
    char text[9];
    std::snprintf(text, sizeof text, "%08lx",
                  crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())) &
                      0xffffffffUL);
    return text;
}

// Keeps empty parts, so n separators give n + 1 parts: "a||b" becomes "a", "", "b", and an empty
// text gives one empty part. The field counts checked below rely on this.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t pos; (pos = text.find(sep, start)) != std::string::npos; start = pos + 1)
        parts.push_back(text.substr(start, pos - start));
    parts.push_back(text.substr(start));
    return parts;
}

using quorvane::test::BinDir;
using quorvane::test::DemoProcess;

// Gives each test its own folder for launcher files, removed with its contents afterwards.
class DemoServerTest : public testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp overwrites the X characters in place, so the
        // pattern must be a writable string and holds the real path only after the call.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-demo-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string WriteFile(const std::string& name, const std::string& data) {
        const std::string path = dir_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the data is on disk
        // before a server is given the path.
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }
    std::string dir_;
};

TEST_F(DemoServerTest, PortalGameBootAndGamePagesChainTogether) {
    const std::string launcher = WriteFile("quorvane", "launcher build 1");
    DemoProcess demo({"--launcher", launcher});
    ASSERT_GT(demo.Port(), 0);

    auto root = demo.Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 302);
    EXPECT_EQ(root->get_header_value("Location"), "/micro");

    auto portal = demo.Get("/micro");
    ASSERT_TRUE(portal);
    EXPECT_EQ(portal->status, 200);
    EXPECT_NE(portal->body.find("<form id=\"login\""), std::string::npos);
    EXPECT_NE(portal->body.find("top.location.href = 'fennic_gameboot.php?zoneid='"), std::string::npos);
    EXPECT_NE(portal->body.find("&sign="), std::string::npos);
    EXPECT_EQ(demo.Get("/micro?tab=news")->status, 200);
    EXPECT_EQ(demo.Get("/static/site.css")->status, 200);

    auto boot = demo.Get("/fennic_gameboot.php?zoneid=3&sign=0badf00d");
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->status, 200);
    EXPECT_NE(boot->body.find("'game/zor_game.html' + location.search"), std::string::npos);

    auto game = demo.Get("/game/zor_game.html?zoneid=3&sign=0badf00d&uid=p1");
    ASSERT_TRUE(game);
    EXPECT_EQ(game->status, 200);
    for (const char* piece :
         {"window.open('client_command.html?screen='", "'&server='", "'&playername='", "'&restart='",
          "top.location.href = '/goto/http://' + location.host + '/micro'"})
        EXPECT_NE(game->body.find(piece), std::string::npos) << piece;
    EXPECT_EQ(demo.Get("/game/client_command.html?screen=0*0")->status, 200);

    // The way home lands on the portal, whatever follows /goto/.
    const std::string home = "/goto/http://127.0.0.1:" + std::to_string(demo.Port()) + "/micro";
    for (const std::string& path : {home, std::string("/goto/http://elsewhere.example/x")}) {
        auto jump = demo.Get(path);
        ASSERT_TRUE(jump);
        EXPECT_EQ(jump->status, 302);
        EXPECT_EQ(jump->get_header_value("Location"), "/micro");
    }

    auto missing = demo.Get("/no/such/page");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_NE(missing->body.find("/micro"), std::string::npos);
}

TEST_F(DemoServerTest, ManifestPublishesTheRunningLauncherSoItIsCurrent) {
    const std::string program = "launcher build 1\x01\x02";
    const std::string launcher = WriteFile("quorvane", program);
    DemoProcess demo({"--launcher", launcher});
    ASSERT_GT(demo.Port(), 0);
    const std::string origin = "http://127.0.0.1:" + std::to_string(demo.Port());

    // The agent name travels percent-encoded (UTF-8) in the path.
    auto manifest = demo.Get("/zorloginexeweb/%E8%8B%87%E8%88%9F/loginver.html?cldver=123_456");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->status, 200);
    const auto fields = Split(manifest->body, '|');
    ASSERT_EQ(fields.size(), 6u) << manifest->body;
    EXPECT_EQ(fields[0], "1.0.8.0");
    EXPECT_EQ(fields[1], Crc32Text(program));
    EXPECT_EQ(fields[1].size(), 8u);
    EXPECT_EQ(fields[2], "1");
    EXPECT_EQ(fields[5], origin + "/serverinfo.php?zoneid=%s");

    auto lookup = demo.Get("/serverinfo.php?zoneid=3");
    ASSERT_TRUE(lookup);
    EXPECT_NE(lookup->body.find("<code>3</code>"), std::string::npos);
    EXPECT_NE(lookup->body.find("<server_name>星砂录3区·赤霞古堡</server_name>"), std::string::npos);
    auto unknown = demo.Get("/serverinfo.php?zoneid=abc");
    ASSERT_TRUE(unknown);
    EXPECT_NE(unknown->body.find("<code>-1</code>"), std::string::npos);
    EXPECT_EQ(unknown->body.find("server_name"), std::string::npos);

    auto report = demo.Get("/pm/adreport.php?pmid=P1&mac=000C29AABBCC");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->body, "ok");

    // No new version on offer: nothing to download.
    EXPECT_EQ(demo.Get("/zorloginexeweb/download/quorvane")->status, 404);

    auto check = demo.Get("/checkflashver/zor_checkflashver.php?agent=x");
    ASSERT_TRUE(check);
    EXPECT_NE(check->body.find("var playerTooOld = false;"), std::string::npos);
    EXPECT_NE(check->body.find("location.href = 'zor_checkflashver.php?agent='"), std::string::npos);
}

TEST_F(DemoServerTest, SwitchesOfferANewVersionAndAnOldFlashPlayer) {
    const std::string launcher = WriteFile("quorvane", "launcher build 1");
    const std::string fresh = std::string("launcher build 2 ") + std::string(100000, 'x');
    const std::string freshPath = WriteFile("quorvane-1.0.9", fresh);
    DemoProcess demo(
        {"--launcher", launcher, "--new-version", freshPath, "--restart-mode", "2", "--old-flash"});
    ASSERT_GT(demo.Port(), 0);

    auto manifest = demo.Get("/zorloginexeweb/agent/loginver.html");
    ASSERT_TRUE(manifest);
    const auto fields = Split(manifest->body, '|');
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[1], Crc32Text(fresh));
    EXPECT_EQ(fields[2], "2");
    const std::string prefix = "http://127.0.0.1:" + std::to_string(demo.Port());
    ASSERT_EQ(fields[3].rfind(prefix, 0), 0u) << fields[3];
    auto download = demo.Get(fields[3].substr(prefix.size()));
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    EXPECT_EQ(download->body, fresh);
    EXPECT_EQ(demo.Get("/zorloginexeweb/download/other")->status, 404);

    auto check = demo.Get("/checkflashver/zor_checkflashver.php?agent=x");
    ASSERT_TRUE(check);
    EXPECT_NE(check->body.find("var playerTooOld = true;"), std::string::npos);
    EXPECT_NE(check->body.find("/flash/download.html?fls_v=11.2&fls_rv=WIN%2011,2,202,228"),
              std::string::npos);
    EXPECT_EQ(demo.Get("/flash/download.html?fls_v=11.2")->status, 200);
}

// A second server on the port of a running one is refused instead of quietly sharing the port.
TEST(DemoServerPort, APortAnotherServerHoldsIsRefused) {
    DemoProcess first({});
    ASSERT_GT(first.Port(), 0);
    const std::string command = "timeout 10 " + BinDir() + "/quorvane-demo-server --port " +
                                std::to_string(first.Port()) + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(first.Get("/micro")->status, 200) << "the first server keeps the port";
}

// Covers three mistakes: a value joined with '=', an option missing its value, and an unknown
// option.
TEST(DemoServerArguments, BadArgumentsAreRefused) {
    for (const char* bad : {"--port=1", "--port", "--nonsense"}) {
        const std::string command = BinDir() + "/quorvane-demo-server " + bad + " > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bad;
    }
}

} // namespace
