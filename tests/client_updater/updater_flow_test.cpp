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
    // Covers no arguments at all and an empty address; "nocheck" must not let the second one
    // through to a start.
    for (QStringList arguments : {QStringList{}, QStringList{"", "x", "nocheck"}}) {
        // The view outlives Run, so without this the second round could pass on the first round's
        // text.
        view_ = {};
        EXPECT_EQ(Run(arguments), Stage::kFailed);
        EXPECT_EQ(LastInfo(), "启动失败：平台参数为空");
        EXPECT_EQ(view_.title, "游戏更新工具");
    }
    EXPECT_TRUE(scene_.platform.SeenRequests().empty());
    EXPECT_FALSE(scene_.ClientStarted());
}

TEST_F(UpdaterFlowTest, MatchingDigestsInOtherCaseStartClientWithPlatformParameters) {
    scene_.InstallLocalClient();
    // The published digests are in upper case and must still match the local files. A comparison
    // that minded case would start a download, which the empty ContentDownloads() below rules out.
    scene_.Publish(Upper(Digest(scene_.localExe)), Upper(Digest(scene_.localSwf)));
    // Leftover from an earlier run, there to show that the old log is moved away and not appended
    // to.
    WriteFile(scene_.AppDir() + "debug.txt", "previous run\r\n");

    ASSERT_EQ(Run(Args({}, "神话")), Stage::kClientStarted) << LastInfo();
    EXPECT_TRUE(view_.Showed("版本匹配，启动游戏"));
    EXPECT_EQ(LastInfo(), "正在启动客户端...");
    EXPECT_EQ(view_.title, "神话更新工具");
    EXPECT_EQ(view_.quitCalls, 1);
    EXPECT_TRUE(scene_.ContentDownloads().empty());

    // Only the first machine-key marker is replaced; "?version=" and the time stamp follow.
    const std::string starArg = scene_.platform.Base() + "/platform/" + scene_.machineKey + "/{@cm}";
    auto requests = scene_.platform.SeenRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, scene_.PlatformPath());
    // The time stamp changes with each run, so only its form is checked: at least 12 digits and
    // nothing after them.
    EXPECT_TRUE(std::regex_match(requests[0].target, std::regex(R"(.*\?version=\d{12,})")))
        << requests[0].target;

    auto clientArgs = scene_.ClientArgs(std::chrono::seconds(5));
    ASSERT_TRUE(clientArgs);
    ASSERT_EQ(clientArgs->size(), 2u);
    // The first argument is the platform's parameters as JSON, with the extra text decoded. The
    // second is the platform address, whose second {@cm} marker is left as it was.
    auto clientParamJson = nlohmann::json::parse((*clientArgs)[0]);
    EXPECT_EQ(clientParamJson["agent"], "qa-agent");
    EXPECT_EQ(clientParamJson["extra"], "中文 a+b");
    EXPECT_EQ(clientParamJson["time"], "1700000000");
    EXPECT_EQ(clientParamJson["sign"], UpdaterScene::kSign);
    EXPECT_EQ((*clientArgs)[1], starArg);

    // The log starts afresh (the old one is in the trash), keeps its line form and never shows the sign.
    EXPECT_EQ(ReadFile(scene_.Trashed("debug.txt")), "previous run\r\n");
    // The address holds characters that mean something in a regex. The inner replace puts a
    // backslash before each, so "/{@cm}" becomes "/\{@cm\}" and matches literally.
    std::string log = scene_.Log();
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d -- 启动参数构造后:)" +
                        std::regex_replace(starArg, std::regex(R"([.?{}+])"), R"(\$&)") + "\r\n")))
        << log;
    EXPECT_NE(log.find("平台参数数据:"), std::string::npos);
    EXPECT_NE(log.find(" -- 启动客户端程序\r\n"), std::string::npos);
    EXPECT_NE(log.find(" -- 启动参数:{"), std::string::npos);
    // The sign does reach the client, as checked above, so the log line with the start arguments
    // has to leave it out.
    EXPECT_EQ(log.find(UpdaterScene::kSign), std::string::npos);
}

TEST_F(UpdaterFlowTest, NocheckStartsOutdatedClientUnchanged) {
    scene_.InstallLocalClient();
    // The server offers a complete, different release, so an update would be possible here. That
    // no content was fetched is therefore due to "nocheck" alone.
    scene_.Publish(Digest("newer exe"), Digest("newer swf"));
    scene_.ServeFiles("newer exe", "newer swf");

    ASSERT_EQ(Run(Args("nocheck")), Stage::kClientStarted) << LastInfo();
    EXPECT_TRUE(view_.Showed("跳过更新，启动游戏"));
    EXPECT_TRUE(scene_.ContentDownloads().empty());
    EXPECT_EQ(ReadFile(scene_.ExePath()), scene_.localExe);
    EXPECT_TRUE(scene_.ClientArgs(std::chrono::seconds(5)));
}

TEST_F(UpdaterFlowTest, OnlyTheMovieDiffersFetchesOnlyItsBinAddress) {
    scene_.InstallLocalClient();
    scene_.Publish(Digest(scene_.localExe), Digest("movie 2"));
    // The first body does not fit the published executable digest, so fetching it by mistake would
    // also fail verification. The movie is served under the .bin address but has to end up as the
    // local gameroot.swf.
    scene_.ServeFiles("must not be fetched", "movie 2");

    ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo();
    EXPECT_TRUE(view_.Showed("发现服务器有新的版本 swf,启动下载"));
    EXPECT_TRUE(view_.Showed("下载完毕，校验文件"));
    EXPECT_EQ(scene_.ContentDownloads(), std::set<std::string>{scene_.ContentDir() + "gameroot.swf.bin"});
    EXPECT_EQ(ReadFile(scene_.SwfPath()), "movie 2");
    EXPECT_EQ(ReadFile(scene_.Trashed("gameroot.swf")), scene_.localSwf);
    EXPECT_NE(scene_.Log().find("发现服务器有新的版本,启动下载"), std::string::npos);
    // The bar only grows and ends full.
    ASSERT_FALSE(view_.progress.empty());
    // The first value is left out of the ordering, so the bar may start anywhere and must not fall
    // from the second value on. The ASSERT above keeps begin() + 1 valid.
    EXPECT_TRUE(std::is_sorted(view_.progress.begin() + 1, view_.progress.end()));
    EXPECT_DOUBLE_EQ(view_.progress.back(), 1.0);
    EXPECT_TRUE(scene_.ClientArgs(std::chrono::seconds(5)));
}

TEST_F(UpdaterFlowTest, MissingExecutableDownloadsBothAndStartsTheVerifiedOne) {
    scene_.InstallLocalClient(/*withExe=*/false);
    const std::string newExe = FakeClient("2");
    // The published movie digest is that of the installed movie, yet both files are expected to be
    // fetched: with the executable missing, the flow does not settle for the movie it has.
    scene_.Publish(Digest(newExe), Digest(scene_.localSwf));
    scene_.ServeFiles(newExe, "");
    // The movie comes through a redirect on the content server.
    scene_.content.Redirect(scene_.ContentDir() + "gameroot.swf.bin", "/mirror/gameroot.swf.bin");
    scene_.content.SetAnswer("/mirror/gameroot.swf.bin", scene_.localSwf);

    ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo();
    EXPECT_TRUE(view_.Showed("获取本地文件错误，是否有未关闭的游戏正在运行."));
    EXPECT_TRUE(view_.Showed("发现服务器有新的版本 exe swf,启动下载"));
    // Being a set, this ignores how often each path was asked for. The movie counts twice, once at
    // the redirecting address and once at its target on the same server.
    EXPECT_EQ(scene_.ContentDownloads(),
              (std::set<std::string>{scene_.ContentDir() + "Rwp Client.exe",
                                     scene_.ContentDir() + "gameroot.swf.bin", "/mirror/gameroot.swf.bin"}));
    EXPECT_EQ(ReadFile(scene_.ExePath()), newExe);
    EXPECT_TRUE(scene_.ClientArgs(std::chrono::seconds(5)));
}

TEST_F(UpdaterFlowTest, RedirectAwayFromTheWebFailsTheDownload) {
    scene_.InstallLocalClient();
    scene_.Publish(Digest(scene_.localExe), Digest("x"));
    scene_.content.Redirect(scene_.ContentDir() + "gameroot.swf.bin", "file:///etc/hostname");

    ASSERT_EQ(Run(Args()), Stage::kFailed);
    // rfind with position 0 tests for a prefix. The address goes on with a version value that
    // differs between runs, so the comparison ends at the server's base.
    EXPECT_EQ(LastInfo().rfind("更新主程序过程中出现错误，请重新尝试！\r\n原因：" + scene_.content.Base(), 0),
              0u)
        << LastInfo();
    // The failed download must leave the installed movie where it was.
    EXPECT_EQ(ReadFile(scene_.SwfPath()), scene_.localSwf);
}

TEST_F(UpdaterFlowTest, StalledPlatformServerCountsAsLoadError) {
    // The answer takes 1500 ms and the transfer may take 200 ms, so the timeout strikes first by a
    // wide margin.
    scene_.platform.Stall(scene_.PlatformPath(), std::chrono::milliseconds(1500));
    EXPECT_EQ(Run(Args(), 200), Stage::kFailed);
    EXPECT_EQ(LastInfo(), "启动失败：加载平台数据错误");
}

TEST_F(UpdaterFlowTest, WrongDownloadedDigestTrashesFileAndNeverStartsIt) {
    scene_.InstallLocalClient();
    const std::string tampered = FakeClient("tampered");
    // The published digest belongs to one fake client and the served bytes to another, so the
    // transfer succeeds and only the check after it can stop the run.
    scene_.Publish(Digest(FakeClient("2")), Digest(scene_.localSwf));
    scene_.ServeFiles(tampered, scene_.localSwf);

    ASSERT_EQ(Run(Args()), Stage::kFailed) << LastInfo();
    EXPECT_EQ(view_.title, "更新文件验证错误,请再次尝试更新!");
    EXPECT_TRUE(view_.Showed("更新文件 EXE 验证不匹配"));
    EXPECT_EQ(view_.quitCalls, 0);
    // Neither version is left in place: the old executable went to the trash before the new one
    // was put there, and the refused one followed it.
    EXPECT_FALSE(std::filesystem::exists(scene_.ExePath()));
    EXPECT_EQ(ReadFile(scene_.Trashed("Rwp Client.exe")), scene_.localExe);
    // The name the refused file gets in the trash is not fixed here. The test expects exactly two
    // entries and takes the one not called "Rwp Client.exe" for the refused download.
    std::vector<std::string> trashedNames;
    for (const auto& e : std::filesystem::directory_iterator(scene_.Trashed("")))
        trashedNames.push_back(e.path().filename().string());
    ASSERT_EQ(trashedNames.size(), 2u);
    for (const auto& name : trashedNames) {
        if (name != "Rwp Client.exe") {
            EXPECT_EQ(ReadFile(scene_.Trashed(name)), tampered) << name;
        }
    }
    EXPECT_NE(scene_.Log().find("更新文件 EXE 验证不匹配 本地exeSHA256:" + Digest(tampered) +
                                "远程exeSHA256:" + Digest(FakeClient("2"))),
              std::string::npos);
    EXPECT_FALSE(scene_.ClientStarted());
}

TEST_F(UpdaterFlowTest, DownloadErrorListsEveryFailedAddress) {
    scene_.InstallLocalClient(/*withExe=*/false);
    scene_.Publish(Digest("a"), Digest("b")); // nothing served: both answer 404

    ASSERT_EQ(Run(Args()), Stage::kFailed);
    // The version values are made during the run, so they are read back from the requests to build
    // the expected text.
    std::vector<std::string> exeTargets;
    std::vector<std::string> swfTargets;
    for (const auto& seen : scene_.content.SeenRequests()) {
        if (seen.path.ends_with("Rwp Client.exe"))
            exeTargets.push_back(seen.params.find("version")->second);
        if (seen.path.ends_with("gameroot.swf.bin"))
            swfTargets.push_back(seen.params.find("version")->second);
    }
    // At least, not exactly: the queue may ask more often, but it must not give up earlier.
    EXPECT_GE(exeTargets.size(), size_t(quorvane::updater::DownloadQueue::kMaxTries)); // tried again
    ASSERT_FALSE(exeTargets.empty());
    ASSERT_FALSE(swfTargets.empty());
    std::string base = scene_.content.Base() + scene_.ContentDir();
    // Each failed file appears once, however often it was tried, with the version value of its
    // first request. The executable comes before the movie, and every address ends in a line
    // break.
    std::string expected = "更新主程序过程中出现错误，请重新尝试！\r\n原因：" + base +
                           "Rwp Client.exe?version=" + exeTargets[0] + "\r\n" + base +
                           "gameroot.swf.bin?version=" + swfTargets[0] + "\r\n";
    EXPECT_EQ(LastInfo(), expected);
    EXPECT_NE(scene_.Log().find(expected), std::string::npos);
    EXPECT_FALSE(scene_.ClientStarted());
}

// One way for the sequence to stop. An empty body with status 200 stands for "keep the scene's own
// platform answer"; logged holds pieces that must each occur in the log.
struct StopCase {
    const char* name;
    std::string platformBody;
    int platformStatus;
    bool serveVersion;
    std::string info;
    std::vector<std::string> logged;
};

// GoogleTest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterFlowStopTest : public UpdaterFlowTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(UpdaterFlowStopTest, StopsWithItsTextAndStartsNothing) {
    const StopCase& c = GetParam();
    scene_.InstallLocalClient();
    // PlatformServerError has no body but status 500, so its answer is set. VersionFileMissing has
    // neither and runs on the normal platform answer, which is how it gets as far as the version
    // file.
    if (!c.platformBody.empty() || c.platformStatus != 200)
        scene_.platform.SetAnswer(scene_.PlatformPath(), c.platformBody, c.platformStatus);
    // Left out for VersionFileMissing alone. The other cases have a matching release ready, so
    // their stop can only come from the platform data.
    if (c.serveVersion)
        scene_.Publish(Digest(scene_.localExe), Digest(scene_.localSwf));

    EXPECT_EQ(Run(Args()), Stage::kFailed);
    EXPECT_EQ(LastInfo(), c.info);
    EXPECT_EQ(view_.title, "游戏更新工具");
    for (const auto& line : c.logged)
        EXPECT_NE(scene_.Log().find(line), std::string::npos) << line << "\n" << scene_.Log();
    EXPECT_FALSE(scene_.ClientStarted());
}

// ClientParamNotJson is valid JSON outside, but its clientparam decodes to agent=qa&wgver=7, which
// is not. Hence two log lines, one with the text received and one with the decoded text. The names
// also become part of the test names, so they have to be unique and made of letters, digits or
// underscores.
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
    // The file exists and holds a valid platform response. If the address were followed the run
    // would get past loading, so the load error shows that the scheme was turned down.
    WriteFile(scene_.dir.Path() + "secret.json", scene_.PlatformResponse());
    EXPECT_EQ(Run({QString::fromStdString("file://" + scene_.dir.Path() + "secret.json")}), Stage::kFailed);
    EXPECT_EQ(LastInfo(), "启动失败：加载平台数据错误");
}

TEST_F(UpdaterFlowTest, ClientThatCannotStartKeepsWindowOpen) {
    scene_.InstallLocalClient();
    // Takes away the right to execute but not to read, so the digest still matches and the launch
    // itself is the step that fails.
    std::filesystem::permissions(scene_.ExePath(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    scene_.Publish(Digest(scene_.localExe), Digest(scene_.localSwf));

    EXPECT_EQ(Run(Args()), Stage::kFailed);
    EXPECT_EQ(LastInfo().rfind("启动客户端失败：", 0), 0u) << LastInfo();
    // The window has to stay, or the player would never see the reason.
    EXPECT_EQ(view_.quitCalls, 0);
}

} // namespace

namespace {

// Statuses of the requests for `path` from the `from`-th request on.
std::vector<int> StatusesOf(const LocalHttp& server, const std::string& path, std::size_t from) {
    std::vector<int> statuses;
    // One copy for the whole loop, as SeenRequests() returns a new vector on each call.
    const auto seen = server.SeenRequests();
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
    using Validator = LocalHttp::Validator;
    scene_.InstallLocalClient();
    const std::string listings = scene_.dir.Path() + ".local/state/quorvane/client-listings.ini";
    const std::string platformPath = scene_.PlatformPath();
    const std::string versionPath = scene_.ContentDir() + "update.ver";
    const std::string signaturePath = versionPath + ".sig";
    // Counts on across both validators and is not reset: a release at or below one already
    // accepted would be refused in the second round.
    int release = 0;
    for (Validator validator : {Validator::kEntityTag, Validator::kModificationDate}) {
        SCOPED_TRACE(validator == Validator::kEntityTag ? "entity tag" : "modification date");
        // Makes the second validator start with nothing kept, as its first expected statuses
        // require.
        std::filesystem::remove(listings);
        scene_.platform.ValidateWith(validator);
        scene_.content.ValidateWith(validator);
        // Each case's release above the last one's: the floor accepted before stays.
        scene_.Publish(Digest(scene_.localExe), Digest(scene_.localSwf), "7." + std::to_string(++release));
        struct Expected {
            std::vector<int> platform, version, signature;
        };
        auto start = [&](const Expected& expected) {
            // Both logs grow through the whole test, so the counts taken before the run mark where
            // this start's own requests begin.
            const std::size_t platformFrom = scene_.platform.SeenRequests().size();
            const std::size_t contentFrom = scene_.content.SeenRequests().size();
            view_ = {};
            // A failed ASSERT leaves only this lambda, not the test; later starts still run.
            ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo();
            EXPECT_EQ(StatusesOf(scene_.platform, platformPath, platformFrom), expected.platform);
            EXPECT_EQ(StatusesOf(scene_.content, versionPath, contentFrom), expected.version);
            EXPECT_EQ(StatusesOf(scene_.content, signaturePath, contentFrom), expected.signature);
        };
        start({{200}, {200}, {200}}); // nothing kept yet
        // The lists are platform, version file and signature. The platform answers 200 although
        // its data is the same, because the flow sends it no validator; the empty last list means
        // no signature was requested.
        start({{200}, {304}, {}});
        EXPECT_NE(scene_.Log().find("version file unchanged (304)"), std::string::npos) << scene_.Log();

        // The digests stay the same, but the new release number changes the version file's bytes
        // and with them its validator, so the kept one no longer earns a 304.
        scene_.Publish(Digest(scene_.localExe), Digest(scene_.localSwf), "7." + std::to_string(++release));
        start({{200}, {200}, {200}});
        start({{200}, {304}, {}});

        // The kept version file replaced by one its kept signature does not vouch for.
        ASSERT_TRUE(quorvane::IniWriteString(listings, "version", "body",
                                             quorvane::signing::EncodeBase64(scene_.VersionFileOf(
                                                 Digest(scene_.localExe), Digest(scene_.localSwf), "9.9"))));
        // Only the kept body was altered, not its validator, so the server still says 304. The
        // altered body then fails against the kept signature, and the flow asks again without a
        // condition, gets 200 and fetches the signature anew.
        start({{200}, {304, 200}, {200}});
        EXPECT_NE(scene_.Log().find("kept version file refused: signature"), std::string::npos)
            << scene_.Log();
        // The whole answer has replaced the altered copy, so one conditional request is enough
        // again.
        start({{200}, {304}, {}});

        std::ifstream kept(listings, std::ios::binary);
        const std::string keptText((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
        EXPECT_EQ(keptText.find("platform"), std::string::npos) << keptText;
        // Kept values are stored in Base64, so the sign is looked for in that form as well as in
        // plain text.
        EXPECT_EQ(keptText.find(quorvane::signing::EncodeBase64(UpdaterScene::kSign)), std::string::npos)
            << keptText;
        EXPECT_EQ(keptText.find(UpdaterScene::kSign), std::string::npos) << keptText;
    }
}

// A 304 brings back the kept version file; once its signature has run out, it and a stale fresh
// one are refused (the installed client starts as it is), and a renewed signature over the same
// file is taken and kept for the next 304.
TEST_F(UpdaterFlowTest, KeptVersionFilePastItsValidUntilNeedsARenewedSignature) {
    scene_.InstallLocalClient();
    scene_.content.ValidateWith(LocalHttp::Validator::kEntityTag);
    const std::string listings = scene_.dir.Path() + ".local/state/quorvane/client-listings.ini";
    const std::string versionPath = scene_.ContentDir() + "update.ver";
    const std::string signaturePath = versionPath + ".sig";
    const std::string versionFile = scene_.VersionFileOf(Digest(scene_.localExe), Digest(scene_.localSwf));
    // File and signature are set one by one, not through Publish, so that the signature can change
    // later while the file and its entity tag stay the same.
    scene_.content.SetAnswer(versionPath, versionFile);
    // The signature starts 40 days back and ends validFor from now. With -10 * kDay it was good
    // for 30 days and ran out ten days ago.
    auto signature = [&](std::int64_t validFor) {
        return ListingSignatureFromNow(DemoSigningKey(), versionFile, -40 * kDay, validFor);
    };
    struct Expected {
        std::vector<int> version, signature;
        const char* shown; // the text the check ends with before the client starts
    };
    auto start = [&](const Expected& expected) {
        const std::size_t from = scene_.content.SeenRequests().size();
        view_ = {};
        ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo();
        EXPECT_EQ(StatusesOf(scene_.content, versionPath, from), expected.version);
        EXPECT_EQ(StatusesOf(scene_.content, signaturePath, from), expected.signature);
        EXPECT_TRUE(view_.Showed(expected.shown)) << LastInfo();
    };
    scene_.content.SetAnswer(signaturePath, signature(kDay));
    start({{200}, {200}, texts::kVersionMatch});
    // The empty signature list shows that the kept signature was used for the check.
    start({{304}, {}, texts::kVersionMatch});
    // Time passes: the kept signature has run out, and the server has nothing newer.
    const std::string ranOut = signature(-10 * kDay);
    // Changes the kept signature alone. Body and validator remain, so the next request is still
    // conditional and still gets a 304.
    ASSERT_TRUE(
        quorvane::IniWriteString(listings, "version", "signature", quorvane::signing::EncodeBase64(ranOut)));
    scene_.content.SetAnswer(signaturePath, ranOut);
    // The kept pair is refused after the 304, and the one fetched whole carries the same expired
    // signature and is refused too. The check then ends with the skip text instead of a match, and
    // the installed client starts.
    start({{304, 200}, {200}, texts::kSkipUpdate});
    EXPECT_NE(scene_.Log().find("kept version file refused: validity: valid until"), std::string::npos)
        << scene_.Log();
    scene_.content.SetAnswer(signaturePath, signature(30 * kDay));
    // The kept copy is still of no use, so the first 304 leads to a full request, this time with a
    // signature that holds.
    start({{304, 200}, {200}, texts::kVersionMatch});
    // A lone 304 without a signature request proves that the renewed signature was stored.
    start({{304}, {}, texts::kVersionMatch});
}

} // namespace
