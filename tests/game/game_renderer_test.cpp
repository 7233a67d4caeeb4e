// The game window when its page's renderer process ends (killed by a signal, as a crash or the
// out-of-memory killer would end it), and the boss key's silence over a page that plays sound.
#include "game_window_fixture.h"
#include "skin/stopped_page.h"

#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <csignal>
#include <sys/types.h>

namespace quorvane::test {
namespace {

// Ends the page's renderer with SIGKILL and returns its pid (0 when the page had none).
qint64 KillRenderer(BrowserView* view) {
    const qint64 pid = view->page()->renderProcessPid();
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    return pid;
}

QStringList Labels(const StoppedPage* page) {
    QStringList labels;
    for (const QPushButton* b : page->Buttons())
        labels << b->text();
    return labels;
}

TEST_F(GameWindowTest, AGameWhoseRendererEndsWaitsOnTheLaunchersPageWithBothWaysOn) {
    site_.Page("/fennic_gameboot.php", "<html><body>game</body></html>");
    const std::string address = "/fennic_gameboot.php?zoneid=7&sign=once";
    ShowGame(address);
    BrowserView* page = game_->GameBrowser();
    StoppedPage* stopped = game_->GetStoppedPage();

    const qint64 first = KillRenderer(page);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitUntil([&] { return stopped->isVisible(); })) << LogText();
    EXPECT_TRUE(stopped->Text().contains("killed (signal 9)")) << stopped->Text().toStdString();
    EXPECT_EQ(Labels(stopped), (QStringList{"load the game again", "back to the portal"}));
    EXPECT_EQ(stopped->geometry(), page->geometry()) << "the page stands where the game was";
    EXPECT_NE(LogText().find("game renderer ended (killed (signal 9)): the game waits for the player"),
              std::string::npos);
    EXPECT_TRUE(Session().gameRunning);

    // "load the game again": the same address in a new renderer
    stopped->Buttons()[0]->click();
    ASSERT_TRUE(WaitUntil([&] {
        const qint64 pid = page->page()->renderProcessPid();
        return pid > 0 && pid != first && EvalText(page, "document.body.innerText", 2000) == "game";
    })) << LogText();
    EXPECT_FALSE(stopped->isVisible());
    EXPECT_EQ(page->url().toString().toStdString(), site_.Url(address));

    // ended again soon after: the page says so; "back to the portal" takes the portal's road
    const qint64 second = KillRenderer(page);
    ASSERT_GT(second, 0);
    ASSERT_TRUE(WaitUntil([&] { return stopped->isVisible(); })) << LogText();
    EXPECT_TRUE(stopped->Text().contains("again")) << stopped->Text().toStdString();
    stopped->Buttons()[1]->click();
    EXPECT_FALSE(game_->isVisible());
    EXPECT_FALSE(Session().gameRunning);
    EXPECT_TRUE(windows_.login.isVisible());
    EXPECT_EQ(windows_.loginWebs, std::vector<std::string>{Profile().portalUrl});
}

// The boss key silences the game, which plays on unseen, and gives its sound back when the
// launcher shows again; a page the player had muted stays muted.
TEST_F(GameWindowTest, TheBossKeySilencesTheGameAndGivesItsSoundBack) {
    site_.Page("/sound.html",
               "<html><body><script>const c = new AudioContext(); const o = c.createOscillator();"
               "o.connect(c.destination); o.start(); window.ticks = 0;"
               "setInterval(() => ++window.ticks, 50);</script></body></html>");
    game_->GameBrowser()->page()->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture,
                                                           false);
    ShowGame("/sound.html");
    QWebEnginePage* page = game_->GameBrowser()->page();
    ASSERT_TRUE(WaitUntil([&] { return page->recentlyAudible(); })) << "the engine hears no page here";

    ShowHide();
    ASSERT_FALSE(game_->isVisible());
    // The engine goes on calling a muted page audible (its stream still plays, unheard).
    EXPECT_TRUE(page->isAudioMuted());
    const int ticks = EvalText(game_->GameBrowser(), "String(window.ticks)").toInt();
    EXPECT_TRUE(WaitUntil([&] {
        return EvalText(game_->GameBrowser(), "String(window.ticks)").toInt() > ticks;
    })) << "the game stopped running while hidden";

    ShowHide();
    ASSERT_TRUE(game_->isVisible());
    EXPECT_FALSE(page->isAudioMuted());
    EXPECT_TRUE(WaitUntil([&] { return page->recentlyAudible(); }));

    // muted by the player before the key: still muted after it
    page->setAudioMuted(true);
    ShowHide();
    ShowHide();
    EXPECT_TRUE(page->isAudioMuted());
}

} // namespace
} // namespace quorvane::test
