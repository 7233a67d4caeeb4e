// The client's files from the hosts the signed version file names, in order, against local servers:
// a host that fails is left for the next, with a count per host in the log.
#include "client_updater/updater_texts.h"
#include "support/free_port.h"
#include "tests/client_updater/updater_flow_fixture.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace quorvane::test;
namespace texts = quorvane::updater::texts;

namespace {

// How a host answers for the client executable.
enum class Answer { kRight, kMissing, kWrongFile, kTooLarge, kNoConnection };
// How the run ends.
enum class End { kTaken, kDownloadError, kWrongDigest };

struct MirrorCase {
    const char* name;
    Answer own;     // the version file's host
    Answer first;   // the first mirror
    Answer second;  // the second mirror
    End end;
    const char* failures; // the failures per host, in order ("1 0 0")
};

void PrintTo(const MirrorCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterMirrorsTest : public UpdaterFlowTest, public ::testing::WithParamInterface<MirrorCase> {
protected:
    void SetUp() override {
        UpdaterFlowTest::SetUp();
        scene_.InstallLocalClient();
        limits_.clientFileBytes = 4096;
        retryPause_ = std::chrono::milliseconds(1);
        for (LocalHttpServer* server : {&first_, &second_}) {
            HttpReply notFound;
            notFound.status = 404;
            server->Otherwise(notFound);
        }
    }
    // `origin` + `prefix`: the host as the version file names it; the file lies below the prefix.
    void ServeExe(LocalHttpServer& server, const std::string& prefix, Answer answer) {
        const std::string path = prefix + scene_.ContentDir() + "Rwp Client.exe";
        if (answer == Answer::kRight)
            server.Serve(path, newExe_);
        else if (answer == Answer::kWrongFile)
            server.Serve(path, FakeClient("forged"));
        else if (answer == Answer::kTooLarge)
            server.Serve(path, std::string(8192, 'x'));
    }
    std::string HostOf(Answer answer, LocalHttpServer& server, const std::string& prefix) const {
        return answer == Answer::kNoConnection ? "http://127.0.0.1:" + std::to_string(deadPort_)
                                               : server.Url("") + prefix;
    }

    LocalHttpServer first_;
    LocalHttpServer second_;
    const int deadPort_ = FreePort();
    const std::string newExe_ = FakeClient("2");
};

TEST_P(UpdaterMirrorsTest, FailingHostsAreLeftForTheNext) {
    const MirrorCase& c = GetParam();
    ServeExe(scene_.content, "", c.own);
    ServeExe(first_, "/mirror", c.first);
    ServeExe(second_, "", c.second);
    const std::vector<std::string> hosts = {scene_.content.Url(""), HostOf(c.first, first_, "/mirror"),
                                            HostOf(c.second, second_, "")};
    std::string versionFile = scene_.VersionFileOf(Digest(newExe_), Digest(scene_.localSwf));
    versionFile.insert(versionFile.size() - 1, R"(,"mirrors":[")" + hosts[1] + R"(",")" + hosts[2] + "/\"]");
    scene_.content.Serve(scene_.ContentDir() + "update.ver", versionFile);
    scene_.content.Serve(scene_.ContentDir() + "update.ver.sig", SignatureOf(versionFile));

    if (c.end == End::kTaken) {
        ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo() << "\n" << scene_.Log();
        EXPECT_EQ(ReadFile(scene_.ExePath()), newExe_);
    } else {
        ASSERT_EQ(Run(Args()), Stage::kFailed) << scene_.Log();
        EXPECT_FALSE(scene_.ClientStarted());
        if (c.end == End::kWrongDigest) {
            // As with a single host: the old client went to the trash for the new, which did not match.
            EXPECT_TRUE(view_.Showed(texts::kExeMismatch)) << LastInfo();
            EXPECT_FALSE(std::filesystem::exists(scene_.ExePath()));
        } else { // the last host's address is the one the person is told of
            EXPECT_EQ(ReadFile(scene_.ExePath()), scene_.localExe);
            EXPECT_NE(LastInfo().find(hosts[2] + scene_.ContentDir()), std::string::npos) << LastInfo();
        }
    }
    // A host that has one after it is asked once (with the download's own requests), not tried
    // again as the last host is.
    if (c.own == Answer::kMissing)
        EXPECT_EQ(scene_.content.Hits(scene_.ContentDir() + "Rwp Client.exe"), 1);
    const std::string log = scene_.Log();
    std::istringstream counts(c.failures);
    std::string summary = "download hosts:";
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        int failed = 0;
        counts >> failed;
        summary += (i ? ", " : " ") + hosts[i] + " " + std::to_string(failed) + " failed";
        // Every host that failed and had one after it says so, with the next one tried.
        const bool told = log.find("download host failed: " + hosts[i] + ": ") != std::string::npos;
        EXPECT_EQ(told, failed > 0 && i + 1 < hosts.size()) << hosts[i] << "\n" << log;
    }
    EXPECT_NE(log.find(summary), std::string::npos) << summary << "\n" << log;
    // Nothing a host handed out is left beside the client but what was checked.
    for (const auto& entry : std::filesystem::directory_iterator(scene_.AppDir() + "game"))
        EXPECT_EQ(entry.path().string().find(".download"), std::string::npos) << entry.path();
}

// A host that cut its answer short leaves a partial file; the next host's copy may carry the same
// entity tag (copies of one tree often do) and yet be another file: it is asked for whole.
TEST_F(UpdaterMirrorsTest, NothingOfOneHostsFileIsResumedFromAnother) {
    std::string forged = FakeClient("forged");
    forged.resize(newExe_.size(), '#');
    HttpReply cut = HttpReply::File(forged, "\"same-tag\"", "");
    cut.fault = HttpFault::CutAfter(forged.size() / 2);
    scene_.content.Reply(scene_.ContentDir() + "Rwp Client.exe", cut);
    first_.Reply(scene_.ContentDir() + "Rwp Client.exe", HttpReply::File(newExe_, "\"same-tag\"", ""));
    std::string versionFile = scene_.VersionFileOf(Digest(newExe_), Digest(scene_.localSwf));
    versionFile.insert(versionFile.size() - 1, R"(,"mirrors":[")" + first_.Url("") + "\"]");
    scene_.content.Serve(scene_.ContentDir() + "update.ver", versionFile);
    scene_.content.Serve(scene_.ContentDir() + "update.ver.sig", SignatureOf(versionFile));

    ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo() << "\n" << scene_.Log();
    EXPECT_EQ(ReadFile(scene_.ExePath()), newExe_);
    const auto requests = first_.Requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& seen : requests)
        EXPECT_EQ(seen.Header("Range"), "") << seen.path;
}

// A partial file another updater is writing is left to it: no other host is asked to take its place,
// and nothing of it is removed.
TEST_F(UpdaterMirrorsTest, PartialFileOfAnotherUpdaterIsLeftToIt) {
    ServeExe(scene_.content, "", Answer::kRight);
    ServeExe(first_, "", Answer::kRight);
    std::string versionFile = scene_.VersionFileOf(Digest(newExe_), Digest(scene_.localSwf));
    versionFile.insert(versionFile.size() - 1, R"(,"mirrors":[")" + first_.Url("") + "\"]");
    scene_.content.Serve(scene_.ContentDir() + "update.ver", versionFile);
    scene_.content.Serve(scene_.ContentDir() + "update.ver.sig", SignatureOf(versionFile));
    const std::string part = scene_.ExePath() + ".download.part";
    WriteFile(part, "begun by another");
    const int held = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Stage stage = Run(Args());
    ::close(held);
    EXPECT_EQ(stage, Stage::kFailed) << scene_.Log();
    EXPECT_EQ(ReadFile(part), "begun by another");
    EXPECT_TRUE(first_.Requests().empty());
    EXPECT_EQ(ReadFile(scene_.ExePath()), scene_.localExe);
}

INSTANTIATE_TEST_SUITE_P(
    UpdaterHosts, UpdaterMirrorsTest,
    ::testing::Values(
        MirrorCase{"OwnHostServesItNoMirrorAsked", Answer::kRight, Answer::kMissing, Answer::kMissing, End::kTaken, "0 0 0"},
        MirrorCase{"MissingOnTheOwnHost", Answer::kMissing, Answer::kRight, Answer::kMissing, End::kTaken, "1 0 0"},
        MirrorCase{"WrongDigestThenNoConnection", Answer::kWrongFile, Answer::kNoConnection, Answer::kRight,
                   End::kTaken, "1 1 0"},
        MirrorCase{"TooLargeThenWrongDigest", Answer::kTooLarge, Answer::kWrongFile, Answer::kRight, End::kTaken,
                   "1 1 0"},
        MirrorCase{"EveryHostFailsToServe", Answer::kMissing, Answer::kNoConnection, Answer::kMissing,
                   End::kDownloadError, "1 1 1"},
        MirrorCase{"LastHostsFileIsWrong", Answer::kMissing, Answer::kMissing, Answer::kWrongFile, End::kWrongDigest,
                   "1 1 1"}),
    [](const auto& info) { return info.param.name; });

} // namespace
