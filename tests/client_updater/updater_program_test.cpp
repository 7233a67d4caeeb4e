// The tzupdatezor program itself, copied into a temporary application directory, and its window.
#include "client_updater/stage_pictures.h"
#include "client_updater/update_window.h"
#include "signing/update_public_key.h"
#include "tests/client_updater/updater_scene.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

using namespace quorvane::test;
using namespace quorvane::updater;

namespace {

class UpdaterProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        std::filesystem::copy_file(BinDir() + "/tzupdatezor", scene_.AppDir() + "tzupdatezor");
    }
    void TearDown() override {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    void Start(const QStringList& arguments) {
        process_.start(QString::fromStdString(scene_.AppDir() + "tzupdatezor"), arguments);
        ASSERT_TRUE(process_.waitForStarted(10000));
    }
    // Collects standard error until it holds the text or the wait is over.
    bool WaitForOutput(const std::string& text, int milliseconds = 15000) {
        QElapsedTimer timer;
        timer.start();
        while (output_.find(text) == std::string::npos && timer.elapsed() < milliseconds) {
            process_.waitForReadyRead(100);
            output_ += process_.readAllStandardError().toStdString();
            if (process_.state() == QProcess::NotRunning) {
                output_ += process_.readAllStandardError().toStdString();
                break;
            }
        }
        return output_.find(text) != std::string::npos;
    }

    UpdaterScene scene_;
    QProcess process_;
    std::string output_;
};

TEST_F(UpdaterProgramTest, WithoutArgumentsShowsTheTextAndStaysOpenEvenWithDamagedPackage) {
    WriteFile(scene_.AppDir() + "update.swf", "CWS\x0e not our package");
    Start({});
    EXPECT_TRUE(WaitForOutput("title: 游戏更新工具\n")) << output_;
    EXPECT_NE(output_.find("txtInfo: 启动失败：平台参数为空\n"), std::string::npos) << output_;
    EXPECT_FALSE(process_.waitForFinished(300));
}

TEST_F(UpdaterProgramTest, UpdatesStartsTheClientAndQuits) {
    // The scene signs like the demo server; a build with another update key cannot take its files.
    const std::string buildKey = quorvane::signing::kUpdatePublicKey;
    if (!buildKey.empty() && buildKey != scene_.PublicKeyText())
        GTEST_SKIP() << "this build checks updates against another key than the demo key";
    std::filesystem::copy_file(SourceFile("client_updater/assets/update.swf"),
                               scene_.AppDir() + "update.swf");
    scene_.InstallLocalClient();
    scene_.Publish(Digest(scene_.localExe), Digest("movie 2"));
    scene_.ServeFiles("", "movie 2");

    Start({QString::fromStdString(scene_.PlatformAddress()), "", "", "", "神话"});
    ASSERT_TRUE(process_.waitForFinished(20000)) << process_.readAllStandardError().toStdString();
    output_ += process_.readAllStandardError().toStdString();
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_NE(output_.find("title: 神话更新工具\n"), std::string::npos) << output_;
    EXPECT_NE(output_.find("txtInfo: 正在启动客户端...\n"), std::string::npos) << output_;
    EXPECT_EQ(ReadFile(scene_.SwfPath()), "movie 2");
    auto args = scene_.ClientArgs(std::chrono::seconds(5));
    ASSERT_TRUE(args);
    ASSERT_EQ(args->size(), 2u);
    EXPECT_EQ((*args)[1], scene_.platform.Base() + "/platform/" + scene_.machineKey + "/{@cm}");
}

TEST(UpdaterWindowTest, PicturesFromPackageOrBuiltIn) {
    EnsureQtApp();
    StagePictures packaged =
        LoadStagePictures(QString::fromStdString(SourceFile("client_updater/assets/update.swf")));
    EXPECT_TRUE(packaged.fromPackage);

    TempDir dir;
    std::string bytes = ReadFile(SourceFile("client_updater/assets/update.swf"));
    bytes[bytes.size() / 2] ^= 0x5A;
    WriteFile(dir.File("update.swf"), bytes);
    for (const std::string& path : {dir.File("update.swf"), dir.File("missing.swf")}) {
        StagePictures fallback = LoadStagePictures(QString::fromStdString(path));
        EXPECT_FALSE(fallback.fromPackage) << path;
        EXPECT_EQ(fallback.background.size(), QSize(kStageWidth, kStageHeight));
        EXPECT_EQ(fallback.bar.size(), QSize(kBarWidth, kBarHeight));
    }

    UpdateWindow window(packaged);
    EXPECT_EQ(window.minimumSize(), QSize(472, 159));
    EXPECT_EQ(window.maximumSize(), QSize(472, 159));
    EXPECT_EQ(window.BarMaskWidth(), 1);
    window.SetProgress(0.5);
    EXPECT_EQ(window.BarMaskWidth(), kBarWidth / 2);
    window.SetProgress(3.0);
    EXPECT_EQ(window.BarMaskWidth(), kBarWidth);
    window.ShowInfo("a\r\nb\r\n");
    EXPECT_EQ(window.InfoText(), "a\nb\n");
}

} // namespace
