// The update sequence in-process against real local servers, real files and a fake client.
#include "base/ini_file.h"
#include "client_updater/download_queue.h"
#include "client_updater/machine_key.h"
#include "client_updater/update_flow.h"
#include "client_updater/updater_texts.h"
#include "signing/base64_text.h"
#include "tests/client_updater/updater_flow_fixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>

using namespace quorvane::test;
using quorvane::updater::UpdateFlow;
namespace texts = quorvane::updater::texts;

namespace {

TEST_F(UpdaterFlowTest, WithoutPlatformAddressStopsBeforeAnyRequest) {
    for (QStringList arguments : {QStringList{}, QStringList{"", "x", "nocheck"}}) {
        view = {};
        EXPECT_EQ(run(arguments), Stage::Failed);
        EXPECT_EQ(lastInfo(), "启动失败：平台参数为空");
        EXPECT_EQ(view.title, "游戏更新工具");
    }
    EXPECT_TRUE(scene.platform.Requests().empty());
    EXPECT_FALSE(scene.clientStarted());
}

TEST_F(UpdaterFlowTest, MatchingDigestsInOtherCaseStartClientWithPlatformParameters) {
    scene.installLocalClient();
    scene.publish(upper(digest(scene.localExe)), upper(digest(scene.localSwf)));
    WriteFile(scene.appDir() + "debug.txt", "previous run\r\n");

    ASSERT_EQ(run(args({}, "神话")), Stage::ClientStarted) << lastInfo();
    EXPECT_TRUE(view.showed("版本匹配，启动游戏"));
    EXPECT_EQ(lastInfo(), "正在启动客户端...");
    EXPECT_EQ(view.title, "神话更新工具");
    EXPECT_EQ(view.quitCalls, 1);
    EXPECT_TRUE(scene.contentDownloads().empty());

    // Only the first machine-key marker is replaced; "?version=" and the time stamp follow.
    const std::string starArg = scene.platform.Url("") + "/platform/" + scene.machineKey + "/{@cm}";
    auto requests = scene.platform.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, scene.platformPath());
    EXPECT_TRUE(std::regex_match(requests[0].target, std::regex(R"(.*\?version=\d{12,})")))
        << requests[0].target;

    auto clientArgs = scene.clientArgs(std::chrono::seconds(5));
    ASSERT_TRUE(clientArgs);
    ASSERT_EQ(clientArgs->size(), 2u);
    auto clientParamJson = nlohmann::json::parse((*clientArgs)[0]);
    EXPECT_EQ(clientParamJson["agent"], "qa-agent");
    EXPECT_EQ(clientParamJson["extra"], "中文 a+b");
    EXPECT_EQ(clientParamJson["time"], "1700000000");
    EXPECT_EQ(clientParamJson["sign"], UpdaterScene::kSign);
    EXPECT_EQ((*clientArgs)[1], starArg);

    // The log starts afresh (the old one is in the trash), keeps its line form and never shows the sign.
    EXPECT_EQ(ReadFile(scene.trashed("debug.txt")), "previous run\r\n");
    std::string log = scene.log();
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d -- 启动参数构造后:)" +
                        std::regex_replace(starArg, std::regex(R"([.?{}+])"), R"(\$&)") + "\r\n")))
        << log;
    EXPECT_NE(log.find("平台参数数据:"), std::string::npos);
    EXPECT_NE(log.find(" -- 启动客户端程序\r\n"), std::string::npos);
    EXPECT_NE(log.find(" -- 启动参数:{"), std::string::npos);
    EXPECT_EQ(log.find(UpdaterScene::kSign), std::string::npos);
}

TEST_F(UpdaterFlowTest, NocheckStartsOutdatedClientUnchanged) {
    scene.installLocalClient();
    scene.publish(digest("newer exe"), digest("newer swf"));
    scene.serveFiles("newer exe", "newer swf");

    ASSERT_EQ(run(args("nocheck")), Stage::ClientStarted) << lastInfo();
    EXPECT_TRUE(view.showed("跳过更新，启动游戏"));
    EXPECT_TRUE(scene.contentDownloads().empty());
    EXPECT_EQ(ReadFile(scene.exePath()), scene.localExe);
    EXPECT_TRUE(scene.clientArgs(std::chrono::seconds(5)));
}

TEST_F(UpdaterFlowTest, OnlyTheMovieDiffersFetchesOnlyItsBinAddress) {
    scene.installLocalClient();
    scene.publish(digest(scene.localExe), digest("movie 2"));
    scene.serveFiles("must not be fetched", "movie 2");

    ASSERT_EQ(run(args()), Stage::ClientStarted) << lastInfo();
    EXPECT_TRUE(view.showed("发现服务器有新的版本 swf,启动下载"));
    EXPECT_TRUE(view.showed("下载完毕，校验文件"));
    EXPECT_EQ(scene.contentDownloads(), std::set<std::string>{scene.contentDir() + "gameroot.swf.bin"});
    EXPECT_EQ(ReadFile(scene.swfPath()), "movie 2");
    EXPECT_EQ(ReadFile(scene.trashed("gameroot.swf")), scene.localSwf);
    EXPECT_NE(scene.log().find("发现服务器有新的版本,启动下载"), std::string::npos);
    // The bar only grows and ends full.
    ASSERT_FALSE(view.progress.empty());
    EXPECT_TRUE(std::is_sorted(view.progress.begin() + 1, view.progress.end()));
    EXPECT_DOUBLE_EQ(view.progress.back(), 1.0);
    EXPECT_TRUE(scene.clientArgs(std::chrono::seconds(5)));
}

TEST_F(UpdaterFlowTest, MissingExecutableDownloadsBothAndStartsTheVerifiedOne) {
    scene.installLocalClient(/*withExe=*/false);
    const std::string newExe = fakeClient("2");
    scene.publish(digest(newExe), digest(scene.localSwf));
    scene.serveFiles(newExe, "");
    // The movie comes through a redirect on the content server.
    scene.content.Redirect(scene.contentDir() + "gameroot.swf.bin", "/mirror/gameroot.swf.bin");
    scene.content.Serve("/mirror/gameroot.swf.bin", scene.localSwf);

    ASSERT_EQ(run(args()), Stage::ClientStarted) << lastInfo();
    EXPECT_TRUE(view.showed("获取本地文件错误，是否有未关闭的游戏正在运行."));
    EXPECT_TRUE(view.showed("发现服务器有新的版本 exe swf,启动下载"));
    EXPECT_EQ(scene.contentDownloads(),
              (std::set<std::string>{scene.contentDir() + "Rwp Client.exe",
                                     scene.contentDir() + "gameroot.swf.bin", "/mirror/gameroot.swf.bin"}));
    EXPECT_EQ(ReadFile(scene.exePath()), newExe);
    EXPECT_TRUE(scene.clientArgs(std::chrono::seconds(5)));
}

TEST_F(UpdaterFlowTest, RedirectAwayFromTheWebFailsTheDownload) {
    scene.installLocalClient();
    scene.publish(digest(scene.localExe), digest("x"));
    scene.content.Redirect(scene.contentDir() + "gameroot.swf.bin", "file:///etc/hostname");

    ASSERT_EQ(run(args()), Stage::Failed);
    EXPECT_EQ(lastInfo().rfind("更新主程序过程中出现错误，请重新尝试！\r\n原因：" + scene.content.Url(""), 0),
              0u)
        << lastInfo();
    EXPECT_EQ(ReadFile(scene.swfPath()), scene.localSwf);
}

TEST_F(UpdaterFlowTest, StalledPlatformServerCountsAsLoadError) {
    HttpReply stalled;
    stalled.body = scene.platformResponse();
    stalled.held = true; // until the server's end
    scene.platform.Reply(scene.platformPath(), stalled);
    EXPECT_EQ(run(args(), 200), Stage::Failed);
    EXPECT_EQ(lastInfo(), "启动失败：加载平台数据错误");
}

TEST_F(UpdaterFlowTest, WrongDownloadedDigestTrashesFileAndNeverStartsIt) {
    scene.installLocalClient();
    const std::string tampered = fakeClient("tampered");
    scene.publish(digest(fakeClient("2")), digest(scene.localSwf));
    scene.serveFiles(tampered, scene.localSwf);

    ASSERT_EQ(run(args()), Stage::Failed) << lastInfo();
    EXPECT_EQ(view.title, "更新文件验证错误,请再次尝试更新!");
    EXPECT_TRUE(view.showed("更新文件 EXE 验证不匹配"));
    EXPECT_EQ(view.quitCalls, 0);
    EXPECT_FALSE(std::filesystem::exists(scene.exePath()));
    EXPECT_EQ(ReadFile(scene.trashed("Rwp Client.exe")), scene.localExe);
    std::vector<std::string> trashedNames;
    for (const auto& e : std::filesystem::directory_iterator(scene.trashed("")))
        trashedNames.push_back(e.path().filename().string());
    ASSERT_EQ(trashedNames.size(), 2u);
    for (const auto& name : trashedNames) {
        if (name != "Rwp Client.exe") {
            EXPECT_EQ(ReadFile(scene.trashed(name)), tampered) << name;
        }
    }
    EXPECT_NE(scene.log().find("更新文件 EXE 验证不匹配 本地exeSHA256:" + digest(tampered) +
                               "远程exeSHA256:" + digest(fakeClient("2"))),
              std::string::npos);
    EXPECT_FALSE(scene.clientStarted());
}

TEST_F(UpdaterFlowTest, DownloadErrorListsEveryFailedAddress) {
    scene.installLocalClient(/*withExe=*/false);
    scene.publish(digest("a"), digest("b")); // nothing served: both answer 404

    ASSERT_EQ(run(args()), Stage::Failed);
    std::vector<std::string> exeTargets;
    std::vector<std::string> swfTargets;
    for (const auto& seen : scene.content.Requests()) {
        if (seen.path.ends_with("Rwp Client.exe"))
            exeTargets.push_back(seen.Param("version"));
        if (seen.path.ends_with("gameroot.swf.bin"))
            swfTargets.push_back(seen.Param("version"));
    }
    EXPECT_GE(exeTargets.size(), size_t(quorvane::updater::DownloadQueue::kMaxTries)); // tried again
    ASSERT_FALSE(exeTargets.empty());
    ASSERT_FALSE(swfTargets.empty());
    std::string base = scene.content.Url("") + scene.contentDir();
    std::string expected = "更新主程序过程中出现错误，请重新尝试！\r\n原因：" + base +
                           "Rwp Client.exe?version=" + exeTargets[0] + "\r\n" + base +
                           "gameroot.swf.bin?version=" + swfTargets[0] + "\r\n";
    EXPECT_EQ(lastInfo(), expected);
    EXPECT_NE(scene.log().find(expected), std::string::npos);
    EXPECT_FALSE(scene.clientStarted());
}

struct StopCase {
    const char* name;
    std::string platformBody;
    int platformStatus;
    bool serveVersion;
    std::string info;
    std::vector<std::string> logged;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterFlowStopTest : public UpdaterFlowTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(UpdaterFlowStopTest, StopsWithItsTextAndStartsNothing) {
    const StopCase& c = GetParam();
    scene.installLocalClient();
    if (!c.platformBody.empty() || c.platformStatus != 200)
        scene.platform.Serve(scene.platformPath(), c.platformBody, "application/octet-stream",
                             c.platformStatus);
    if (c.serveVersion)
        scene.publish(digest(scene.localExe), digest(scene.localSwf));

    EXPECT_EQ(run(args()), Stage::Failed);
    EXPECT_EQ(lastInfo(), c.info);
    EXPECT_EQ(view.title, "游戏更新工具");
    for (const auto& line : c.logged)
        EXPECT_NE(scene.log().find(line), std::string::npos) << line << "\n" << scene.log();
    EXPECT_FALSE(scene.clientStarted());
}

INSTANTIATE_TEST_SUITE_P(
    UpdaterFailures, UpdaterFlowStopTest,
    ::testing::Values(
        StopCase{"PlatformNotJson",
                 "<html>maintenance</html>",
                 200,
                 true,
                 "启动失败。原因：错误的平台参数",
                 {"错误的平台参数.dataStr:<html>maintenance</html>"}},
        StopCase{"ClientParamNotJson",
                 R"({"clientparam":"agent%3Dqa%26wgver%3D7","time":"1","sign":"s"})",
                 200,
                 true,
                 "启动失败。原因：错误的平台参数",
                 {"错误的平台参数.dataStr:{\"clientparam\"", "错误的平台参数.tempStr:agent=qa&wgver=7"}},
        StopCase{"PlatformServerError", "", 500, true, "启动失败：加载平台数据错误", {}},
        StopCase{"VersionFileMissing", "", 200, false, "准备校验更新失败。原因：版本文件下载错误", {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(UpdaterFlowTest, PlatformAddressOtherThanWebIsNotFetched) {
    WriteFile(scene.dir.path() + "secret.json", scene.platformResponse());
    EXPECT_EQ(run({QString::fromStdString("file://" + scene.dir.path() + "secret.json")}), Stage::Failed);
    EXPECT_EQ(lastInfo(), "启动失败：加载平台数据错误");
}

TEST_F(UpdaterFlowTest, ClientThatCannotStartKeepsWindowOpen) {
    scene.installLocalClient();
    std::filesystem::permissions(scene.exePath(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    scene.publish(digest(scene.localExe), digest(scene.localSwf));

    EXPECT_EQ(run(args()), Stage::Failed);
    EXPECT_EQ(lastInfo().rfind("启动客户端失败：", 0), 0u) << lastInfo();
    EXPECT_EQ(view.quitCalls, 0);
}

} // namespace

namespace {

// Statuses of the requests for `path` from the `from`-th request on.
std::vector<int> statusesOf(const LocalHttpServer& server, const std::string& path, std::size_t from) {
    std::vector<int> statuses;
    const auto seen = server.Requests();
    for (std::size_t i = from; i < seen.size(); ++i)
        if (seen[i].path == path)
            statuses.push_back(seen[i].status);
    return statuses;
}

// A start against a version file that has not changed costs one conditional request and a 304: no
// body, no signature request. The kept answer is judged again as a fresh one would be; one someone
// altered is refused and asked for whole, and so is a version file that changed. The platform data
// carries the player's signed session: it is asked for whole every time and never written down.
TEST_F(UpdaterFlowTest, UnchangedListingsCostA304Each) {
    using Validator = LocalHttpServer::Validator;
    scene.installLocalClient();
    const std::string listings = scene.dir.path() + ".local/state/quorvane/client-listings.ini";
    const std::string platformPath = scene.platformPath();
    const std::string versionPath = scene.contentDir() + "update.ver";
    const std::string signaturePath = versionPath + ".sig";
    int release = 0;
    for (Validator validator : {Validator::kEntityTag, Validator::kModificationDate}) {
        SCOPED_TRACE(validator == Validator::kEntityTag ? "entity tag" : "modification date");
        std::filesystem::remove(listings);
        scene.platform.ValidateWith(validator);
        scene.content.ValidateWith(validator);
        // Each case's release above the last one's: the floor accepted before stays.
        scene.publish(digest(scene.localExe), digest(scene.localSwf), "7." + std::to_string(++release));
        struct Expected {
            std::vector<int> platform, version, signature;
        };
        auto start = [&](const Expected& expected) {
            const std::size_t platformFrom = scene.platform.Requests().size();
            const std::size_t contentFrom = scene.content.Requests().size();
            view = {};
            ASSERT_EQ(run(args()), Stage::ClientStarted) << lastInfo();
            EXPECT_EQ(statusesOf(scene.platform, platformPath, platformFrom), expected.platform);
            EXPECT_EQ(statusesOf(scene.content, versionPath, contentFrom), expected.version);
            EXPECT_EQ(statusesOf(scene.content, signaturePath, contentFrom), expected.signature);
        };
        start({{200}, {200}, {200}}); // nothing kept yet
        start({{200}, {304}, {}});
        EXPECT_NE(scene.log().find("version file unchanged (304)"), std::string::npos) << scene.log();

        scene.publish(digest(scene.localExe), digest(scene.localSwf), "7." + std::to_string(++release));
        start({{200}, {200}, {200}});
        start({{200}, {304}, {}});

        // The kept version file replaced by one its kept signature does not vouch for.
        ASSERT_TRUE(quorvane::IniWriteString(listings, "version", "body",
                                             quorvane::signing::EncodeBase64(scene.versionFileOf(
                                                 digest(scene.localExe), digest(scene.localSwf), "9.9"))));
        start({{200}, {304, 200}, {200}});
        EXPECT_NE(scene.log().find("kept version file refused: signature"), std::string::npos) << scene.log();
        start({{200}, {304}, {}});

        std::ifstream kept(listings, std::ios::binary);
        const std::string keptText((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
        EXPECT_EQ(keptText.find("platform"), std::string::npos) << keptText;
        EXPECT_EQ(keptText.find(quorvane::signing::EncodeBase64(UpdaterScene::kSign)), std::string::npos)
            << keptText;
        EXPECT_EQ(keptText.find(UpdaterScene::kSign), std::string::npos) << keptText;
    }
}

// A 304 brings back the kept version file; once its signature has run out, it and a stale fresh
// one are refused (the installed client starts as it is), and a renewed signature over the same
// file is taken and kept for the next 304.
TEST_F(UpdaterFlowTest, KeptVersionFilePastItsValidUntilNeedsARenewedSignature) {
    scene.installLocalClient();
    scene.content.ValidateWith(LocalHttpServer::Validator::kEntityTag);
    const std::string listings = scene.dir.path() + ".local/state/quorvane/client-listings.ini";
    const std::string versionPath = scene.contentDir() + "update.ver";
    const std::string signaturePath = versionPath + ".sig";
    const std::string versionFile = scene.versionFileOf(digest(scene.localExe), digest(scene.localSwf));
    scene.content.Serve(versionPath, versionFile);
    auto signature = [&](std::int64_t validFor) {
        return ListingSignatureFromNow(demoSigningKey(), versionFile, -40 * kDay, validFor);
    };
    struct Expected {
        std::vector<int> version, signature;
        const char* shown; // the text the check ends with before the client starts
    };
    auto start = [&](const Expected& expected) {
        const std::size_t from = scene.content.Requests().size();
        view = {};
        ASSERT_EQ(run(args()), Stage::ClientStarted) << lastInfo();
        EXPECT_EQ(statusesOf(scene.content, versionPath, from), expected.version);
        EXPECT_EQ(statusesOf(scene.content, signaturePath, from), expected.signature);
        EXPECT_TRUE(view.showed(expected.shown)) << lastInfo();
    };
    scene.content.Serve(signaturePath, signature(kDay));
    start({{200}, {200}, texts::kVersionMatch});
    start({{304}, {}, texts::kVersionMatch});
    // Time passes: the kept signature has run out, and the server has nothing newer.
    const std::string ranOut = signature(-10 * kDay);
    ASSERT_TRUE(
        quorvane::IniWriteString(listings, "version", "signature", quorvane::signing::EncodeBase64(ranOut)));
    scene.content.Serve(signaturePath, ranOut);
    start({{304, 200}, {200}, texts::kSkipUpdate});
    EXPECT_NE(scene.log().find("kept version file refused: validity: valid until"), std::string::npos)
        << scene.log();
    scene.content.Serve(signaturePath, signature(30 * kDay));
    start({{304, 200}, {200}, texts::kVersionMatch});
    start({{304}, {}, texts::kVersionMatch});
}

} // namespace
