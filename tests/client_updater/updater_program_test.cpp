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
        std::filesystem::copy_file(binDir() + "/tzupdatezor", scene.appDir() + "tzupdatezor");
    }
    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void start(const QStringList& arguments) {
        process.start(QString::fromStdString(scene.appDir() + "tzupdatezor"), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    // Collects standard error until it holds the text or the wait is over.
    bool waitForOutput(const std::string& text, int milliseconds = 15000) {
        QElapsedTimer timer;
        timer.start();
        while (output.find(text) == std::string::npos && timer.elapsed() < milliseconds) {
            process.waitForReadyRead(100);
            output += process.readAllStandardError().toStdString();
            if (process.state() == QProcess::NotRunning) {
                output += process.readAllStandardError().toStdString();
                break;
            }
        }
        return output.find(text) != std::string::npos;
    }

    UpdaterScene scene;
    QProcess process;
    std::string output;
};

TEST_F(UpdaterProgramTest, WithoutArgumentsShowsTheTextAndStaysOpenEvenWithDamagedPackage) {
    WriteFile(scene.appDir() + "update.swf", "CWS\x0e not our package");
    start({});
    EXPECT_TRUE(waitForOutput("title: 游戏更新工具\n")) << output;
    EXPECT_NE(output.find("txtInfo: 启动失败：平台参数为空\n"), std::string::npos) << output;
    EXPECT_FALSE(process.waitForFinished(300));
}

TEST_F(UpdaterProgramTest, UpdatesStartsTheClientAndQuits) {
    // The scene signs like the demo server; a build with another update key cannot take its files.
    const std::string buildKey = quorvane::signing::kUpdatePublicKey;
    if (!buildKey.empty() && buildKey != scene.publicKeyText())
        GTEST_SKIP() << "this build checks updates against another key than the demo key";
    std::filesystem::copy_file(sourceFile("client_updater/assets/update.swf"), scene.appDir() + "update.swf");
    scene.installLocalClient();
    scene.publish(digest(scene.localExe), digest("movie 2"));
    scene.serveFiles("", "movie 2");

    start({QString::fromStdString(scene.platformAddress()), "", "", "", "神话"});
    ASSERT_TRUE(process.waitForFinished(20000)) << process.readAllStandardError().toStdString();
    output += process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_NE(output.find("title: 神话更新工具\n"), std::string::npos) << output;
    EXPECT_NE(output.find("txtInfo: 正在启动客户端...\n"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(scene.swfPath()), "movie 2");
    auto args = scene.clientArgs(std::chrono::seconds(5));
    ASSERT_TRUE(args);
    ASSERT_EQ(args->size(), 2u);
    EXPECT_EQ((*args)[1], scene.platform.Url("") + "/platform/" + scene.machineKey + "/{@cm}");
}

TEST(UpdaterWindowTest, PicturesFromPackageOrBuiltIn) {
    StagePictures packaged =
        loadStagePictures(QString::fromStdString(sourceFile("client_updater/assets/update.swf")));
    EXPECT_TRUE(packaged.fromPackage);

    TempDir dir;
    std::string bytes = ReadFile(sourceFile("client_updater/assets/update.swf"));
    bytes[bytes.size() / 2] ^= 0x5A;
    WriteFile(dir.file("update.swf"), bytes);
    for (const std::string& path : {dir.file("update.swf"), dir.file("missing.swf")}) {
        StagePictures fallback = loadStagePictures(QString::fromStdString(path));
        EXPECT_FALSE(fallback.fromPackage) << path;
        EXPECT_EQ(fallback.background.size(), QSize(kStageWidth, kStageHeight));
        EXPECT_EQ(fallback.bar.size(), QSize(kBarWidth, kBarHeight));
    }

    UpdateWindow window(packaged);
    EXPECT_EQ(window.minimumSize(), QSize(472, 159));
    EXPECT_EQ(window.maximumSize(), QSize(472, 159));
    EXPECT_EQ(window.barMaskWidth(), 1);
    window.setProgress(0.5);
    EXPECT_EQ(window.barMaskWidth(), kBarWidth / 2);
    window.setProgress(3.0);
    EXPECT_EQ(window.barMaskWidth(), kBarWidth);
    window.showInfo("a\r\nb\r\n");
    EXPECT_EQ(window.infoText(), "a\nb\n");
}

} // namespace
