/*
 * Drives the cache cleaner window through its widgets and OnClear, then checks its log, its
 * button, the files on disk and the script it hands over. The fixture points the start-up
 * settings, the working folder and HOME at a temporary directory, and connects the window to a
 * host and a shell opener that record calls. Typed words reach the window, which calls back into
 * these two, and the test compares the traces they leave. The fixture's start hook records a
 * script without running it, so a deletion seen here was made inside the test process.
 */
#include "base/build_profile.h"
#include "base/message_texts.h"
#include "base/runtime_values.h"
#include "platform/paths.h"
#include "platform/shell_open.h"
#include "support/temp_dir.h"
#include "tools/cache_cleaner_window.h"
#include "tools/clear_cache_script.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

QApplication& App() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "test_tools_gui";
    static char* argv[] = {name, nullptr};
    // A platform chosen in the environment wins; otherwise the tests run without a display. This
    // has to be set before the QApplication is constructed, which is when the platform plugin is
    // loaded.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a QApplication torn down by the exit handlers outlives Qt's
    // thread storage and crashes the test process after every test has passed.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Records what would have been opened and reports success. The "url:" prefix keeps the two calls
// apart in one list, so an expected entry without it also proves that OpenPath was used.
class RecordingShell : public ShellOpener {
public:
    bool OpenUrl(const std::string& url) override {
        opened.push_back("url:" + url);
        return true;
    }
    bool OpenPath(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    std::vector<std::string> opened;
};

// The launcher as the cleaner sees it, each part replaceable by a test.
class HookedHost : public ClearCacheHost {
public:
    bool gameRunning = false;
    std::string gameUrl;
    bool debugMode = false;
    std::function<bool()> gameWindowReady;
    std::function<void(SourceReady)> gameDocumentSource;
    std::function<bool()> loginWindowReady;
    std::function<void(SourceReady)> loginDocumentSource;
    std::function<void(const Rect&)> placeGameWindow;
    std::function<std::vector<std::string>()> browserCacheDirs;
    std::function<std::vector<std::string>()> engineStorageDirs;
    std::function<void()> clearEngineCache;
    std::function<QSize()> screenSize;
    std::function<void(const std::string&)> startScript;

    // All four conditions must hold, and an unset gameWindowReady counts as not ready, so a fresh
    // host has no game session.
    bool GameSessionReady() const override {
        return gameWindowReady && gameWindowReady() && !gameUrl.empty() && gameRunning;
    }
    void GameDocumentSource(SourceReady done) override {
        if (gameDocumentSource)
            gameDocumentSource(done);
    }
    // A running game rules out the login session even while the login window is ready, so the two
    // sessions are never ready together.
    bool LoginSessionReady() const override { return loginWindowReady && loginWindowReady() && !gameRunning; }
    void LoginDocumentSource(SourceReady done) override {
        if (loginDocumentSource)
            loginDocumentSource(done);
    }
    void PlaceGameWindow(const Rect& r) override {
        if (placeGameWindow)
            placeGameWindow(r);
    }
    // Without a hook there are no folders to clear, which is why a test that sets none sees a
    // count of 0.
    std::vector<std::string> BrowserCacheDirs() const override {
        return browserCacheDirs ? browserCacheDirs() : std::vector<std::string>{};
    }
    std::vector<std::string> EngineStorageDirs() const override {
        return engineStorageDirs ? engineStorageDirs() : std::vector<std::string>{};
    }
    void ClearEngineCache() override {
        if (clearEngineCache)
            clearEngineCache();
    }
    void ToggleDebugMode() override { debugMode = !debugMode; }
    // An unset hook falls back to the real base class here and in StartScript, whereas the other
    // hooks fall back to doing nothing or to an empty answer.
    QSize ScreenSize() const override { return screenSize ? screenSize() : ClearCacheHost::ScreenSize(); }
    void StartScript(const std::string& path) override {
        if (startScript)
            startScript(path);
        else
            ClearCacheHost::StartScript(path);
    }
};

class ClearForm : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before a test constructs its first widget.
        App();
        // The old folder is remembered before the move, because TearDown has to leave dir_ before
        // its destructor deletes it.
        oldCwd_ = fs::current_path();
        fs::current_path(dir_.Path());
        ::setenv("HOME", dir_.Path().c_str(), 1);
        // Start-up values are process-wide, so they are reset before this test's own are filled
        // in; otherwise values from an earlier test could leak into this one.
        StartUpRuntime() = RuntimeValues{};
        StartUpRuntime().tempDir = dir_.Path();
        StartUpProfile().updateParamPath = dir_.File("state.ini");
        SetShellOpener(&shell_);
        // Replaces the real start: the path and the text are kept as they were at the moment of
        // the call, and the script file stays on disk because nothing executes its self-deletion.
        hooks_.startScript = [this](const std::string& path) {
            started_.push_back(path);
            scripts_.push_back(test::ReadFile(path));
        };
    }
    void TearDown() override {
        // The global opener points at a member of this fixture, so it is unset while shell_ is
        // still alive.
        SetShellOpener(nullptr);
        fs::current_path(oldCwd_);
        StartUpRuntime() = RuntimeValues{};
    }

    std::vector<std::string> LogLines(CacheCleanerWindow& f) const {
        std::vector<std::string> lines;
        // Skipping empty parts keeps a trailing line break in the view from adding an empty last
        // entry to the comparison.
        for (const QString& l : f.logView->toPlainText().split('\n', Qt::SkipEmptyParts))
            lines.push_back(l.toStdString());
        return lines;
    }
    // Sends one key at a time, so the window sees each intermediate text, and adds to what the
    // field already holds: "ye" followed by "s" gives "yes".
    void Type(CacheCleanerWindow& f, const char* text) {
        QTest::keyClicks(f.confirmEdit, QString::fromUtf8(text));
    }
    // Fulfils every condition of HookedHost::GameSessionReady and thereby makes LoginSessionReady
    // false.
    void GameSession() {
        hooks_.gameRunning = true;
        hooks_.gameUrl = "http://127.0.0.1:1/fennic_gameboot.php?zoneid=3";
        hooks_.gameWindowReady = [] { return true; };
    }

    test::TempDir dir_;
    fs::path oldCwd_;
    RecordingShell shell_;
    HookedHost hooks_;
    std::vector<std::string> started_, scripts_;
};

// The button turns on when the text becomes "yes" and does not turn off again at "yesxx"; hiding
// and showing the window is what clears both the field and the button.
TEST_F(ClearForm, YesEnablesTheButtonFurtherTypingKeepsItAndEveryShowingResets) {
    CacheCleanerWindow f;
    f.show();
    Type(f, "ye");
    EXPECT_FALSE(f.clearButton->isEnabled());
    Type(f, "s");
    EXPECT_TRUE(f.clearButton->isEnabled());
    Type(f, "xx");
    EXPECT_TRUE(f.clearButton->isEnabled());
    EXPECT_EQ(f.confirmEdit->text(), "yesxx");
    f.hide();
    f.show();
    EXPECT_FALSE(f.clearButton->isEnabled());
    EXPECT_TRUE(f.confirmEdit->text().isEmpty());
}

// Upper case confirms as well. After the click the field is empty and the button is off, so
// another clearing by mouse needs a new confirmation.
TEST_F(ClearForm, BothBoxesUncheckedClearsOnlyDns) {
    CacheCleanerWindow f;
    f.SetHost(&hooks_);
    f.show();
    Type(f, "YES");
    f.clearBrowserCacheBox->setChecked(false);
    f.clearFlashBox->setChecked(false);
    QTest::mouseClick(f.clearButton, Qt::LeftButton);
    EXPECT_EQ(LogLines(f), (std::vector<std::string>{Texts().msgClearDnsLog}));
    EXPECT_FALSE(f.clearButton->isEnabled());
    EXPECT_TRUE(f.confirmEdit->text().isEmpty());
    // ASSERT stops the test here if no script was started, since the lines below index the first
    // entry.
    ASSERT_EQ(scripts_.size(), 1u);
    EXPECT_EQ(scripts_[0], "#!/bin/sh\nexec >/dev/null 2>&1\n"
                           "command -v resolvectl >/dev/null && resolvectl flush-caches\n"
                           "rm -f -- '" +
                               started_[0] + "'\n");
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix: the script lies directly in the configured temporary folder.
    EXPECT_EQ(started_[0].rfind(dir_.Path() + "aa_", 0), 0u) << started_[0];
}

// Calls OnClear directly, so no confirmation is typed. The count is 2 for index and f_1; the
// folder Cache_Data is not counted.
TEST_F(ClearForm, BothBoxesCheckedLogsTheFourLinesInOrderAndClearsTheCacheNow) {
    fs::create_directories(dir_.File("cache/Cache_Data"));
    test::WriteFile(dir_.File("cache/index"), "i");
    test::WriteFile(dir_.File("cache/Cache_Data/f_1"), "f");
    hooks_.browserCacheDirs = [this] { return std::vector<std::string>{dir_.File("cache")}; };
    CacheCleanerWindow f;
    f.SetHost(&hooks_);
    f.show();
    f.clearBrowserCacheBox->setChecked(true);
    f.clearFlashBox->setChecked(true);
    f.OnClear();
    const MessageTexts& t = Texts();
    EXPECT_EQ(LogLines(f), (std::vector<std::string>{t.msgClearIeLog, t.msgClearIeApi + "2",
                                                     t.msgClearFlashLog, t.msgClearDnsLog}));
    // The recorded script never ran, so the file can be gone only because the window cleared the
    // cache itself; the script still carries the removal of the whole folder.
    EXPECT_FALSE(fs::exists(dir_.File("cache/index")));
    ASSERT_EQ(scripts_.size(), 1u);
    EXPECT_NE(scripts_[0].find("rm -rf -- '" + dir_.File("cache") + "'"), std::string::npos) << scripts_[0];
    EXPECT_NE(scripts_[0].find("find -P '" + DefaultFlashStorageDir(HomeDirectory()) + "' -xdev"),
              std::string::npos)
        << scripts_[0];
}

// The exception must not leave OnClear. Its text goes into the error line, the count follows as 0
// because no browserCacheDirs hook is set, and the script is still started.
TEST_F(ClearForm, EngineCacheFailureIsLoggedAndClearingGoesOn) {
    hooks_.clearEngineCache = [] { throw std::runtime_error("engine gone"); };
    CacheCleanerWindow f;
    f.SetHost(&hooks_);
    f.clearBrowserCacheBox->setChecked(true);
    f.clearFlashBox->setChecked(false);
    f.OnClear();
    const MessageTexts& t = Texts();
    EXPECT_EQ(LogLines(f), (std::vector<std::string>{t.msgClearIeLog, t.msgClearIeApiError + "engine gone",
                                                     t.msgClearIeApi + "0", t.msgClearDnsLog}));
    EXPECT_EQ(scripts_.size(), 1u);
}

// The temporary folder does not exist, so the script cannot be saved and the start hook must not
// be called. The expected log also pins the initial choice: Flash checked, browser cache
// unchecked.
TEST_F(ClearForm, UnwritableScriptStartsNothingAndKeepsTheLogLines) {
    StartUpRuntime().tempDir = dir_.File("missing/");
    CacheCleanerWindow f;
    f.SetHost(&hooks_);
    f.OnClear();
    EXPECT_EQ(LogLines(f), (std::vector<std::string>{Texts().msgClearFlashLog, Texts().msgClearDnsLog}));
    EXPECT_TRUE(started_.empty());
}

// Distinct names keep the second script from replacing the first while that one may still be
// running. Both files still exist because the hook does not execute them.
TEST_F(ClearForm, TwoClicksInARowGetTwoScripts) {
    CacheCleanerWindow f;
    f.SetHost(&hooks_);
    f.OnClear();
    f.OnClear();
    ASSERT_EQ(started_.size(), 2u);
    EXPECT_NE(started_[0], started_[1]);
    EXPECT_TRUE(fs::exists(started_[0]));
    EXPECT_TRUE(fs::exists(started_[1]));
}

TEST_F(ClearForm, SizeResetsARunningGameWindowOnly) {
    std::vector<Rect> placed;
    hooks_.placeGameWindow = [&](const Rect& r) { placed.push_back(r); };
    hooks_.screenSize = [] { return QSize(1920, 1080); };
    {
        CacheCleanerWindow f;
        f.SetHost(&hooks_); // no game session: the word stays and nothing moves
        Type(f, "size");
        EXPECT_TRUE(placed.empty());
        EXPECT_EQ(f.confirmEdit->text(), "size");
    }
    GameSession();
    CacheCleanerWindow f;
    f.SetHost(&hooks_);
    Type(f, "size");
    ASSERT_EQ(placed.size(), 1u);
    // The expected 445 is (1920 - 1030) / 2, so the window is centred across the screen. The
    // expected 122 is a quarter of the spare height, (1080 - 590) / 4 = 122.5, cut to a whole
    // number.
    EXPECT_EQ(placed[0].left, 445);
    EXPECT_EQ(placed[0].top, 122);
    EXPECT_EQ(placed[0].width, 1030);
    EXPECT_EQ(placed[0].height, 590);
    EXPECT_TRUE(f.confirmEdit->text().isEmpty());
}

// Commands ignore case, and the second "debug" switches the mode back. An accepted word empties
// the field; otherwise the next one would be appended to it and not be recognised.
TEST_F(ClearForm, DebugTogglesDnsAndTmpOpenTheirTargets) {
    CacheCleanerWindow f;
    f.SetHost(&hooks_);
    Type(f, "debug");
    EXPECT_TRUE(hooks_.debugMode);
    EXPECT_TRUE(f.confirmEdit->text().isEmpty());
    Type(f, "DEBUG");
    EXPECT_FALSE(hooks_.debugMode);
    Type(f, "dns");
    Type(f, "tmp");
    EXPECT_EQ(shell_.opened, (std::vector<std::string>{"/etc/hosts", dir_.Path()}));
    EXPECT_TRUE(f.confirmEdit->text().isEmpty());
    EXPECT_FALSE(f.clearButton->isEnabled());
}

TEST_F(ClearForm, SrcSavesTheSourceOfTheWindowInUseAsUtf8WithoutBom) {
    const std::string gamePage = "<html><head></head><body>星砂录 game</body></html>";
    const std::string loginPage = "<html><body>登录</body></html>";
    // The hook answers at once, within the call, so the saved file can be read as soon as Type
    // returns.
    hooks_.gameDocumentSource = [&](SourceReady done) { done(gamePage); };
    hooks_.loginDocumentSource = [&](SourceReady done) { done(loginPage); };
    hooks_.loginWindowReady = [] { return true; };
    {
        CacheCleanerWindow f;
        f.SetHost(&hooks_);
        Type(f, "src");
        EXPECT_TRUE(f.confirmEdit->text().isEmpty());
        EXPECT_EQ(test::ReadFile(dir_.File("loginsrcsave.html")), loginPage);
        EXPECT_FALSE(fs::exists(dir_.File("gamesrcsave.html")));
    }
    // Removed so that its absence at the end shows that the second run did not write it again. The
    // login hooks stay set; the running game alone decides which source is saved.
    fs::remove(dir_.File("loginsrcsave.html"));
    GameSession();
    test::WriteFile(dir_.File("gamesrcsave.html"), "an older and much longer saved source");
    CacheCleanerWindow f;
    f.SetHost(&hooks_);
    Type(f, "SRC");
    EXPECT_EQ(test::ReadFile(dir_.File("gamesrcsave.html")), gamePage); // overwritten, no BOM
    EXPECT_FALSE(fs::exists(dir_.File("loginsrcsave.html")));           // the game runs
}

} // namespace
} // namespace quorvane
