// The bundled Flash player on the real engine: our demo movie and a published one play in
// pages of allowed hosts, talk to their pages, and send client commands as new windows;
// pages of other hosts get nothing.
#include "browser/browser_view.h"
#include "browser/flash_player.h"
#include "browser/flash_player_warm_up.h"
#include "browser/helper_socket_stub.h"
#include "browser/local_site.h"
#include "browser/page_scripts.h"
#include "support/page_driver.h"
#include "support/renderer_probe.h"

#include <QCoreApplication>
#include <QFile>
#include <QWebEngineProfile>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <zlib.h>

namespace quorvane {
namespace {

// The player compiles 14 MB of WebAssembly on first use; software rendering is slow. Every
// wait of one test adds up to well below the test's time limit, so a failure says why.
constexpr int kMovieTimeoutMs = 60000;
// For steps that do not wait for the player's first compile, such as a click on a running movie,
// and as slack on top of another deadline.
constexpr int kStepTimeoutMs = 10000;

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kMovieTimeoutMs) {
    return test::WaitUntil(condition, timeoutMs, 20);
}

// An unreadable file gives the same empty string as an empty one, so tests that want to fail here,
// not later in the player, assert that the text is not empty.
std::string ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

class FlashPlayerTest : public ::testing::Test {
protected:
    void Start(std::vector<FlashSocketProxy> proxies = {}) {
        profile_ = std::make_unique<QWebEngineProfile>();
        FlashPlayerSettings settings;
        settings.allowedHosts = {QString("127.0.0.1:%1").arg(site_.Port())};
        settings.socketProxies = std::move(proxies);
        ASSERT_TRUE(EnableFlashPlayer(profile_.get(), settings)) << "player files missing beside the test";
        browser_ = std::make_unique<BrowserView>(nullptr, profile_.get());
        browser_->resize(800, 600);
        browser_->show();
        QObject::connect(browser_.get(), &BrowserView::NewWindow, [this](const QString& url, bool& cancel) {
            newWindows_.push_back(url.toStdString());
            cancel = true;
        });
        QObject::connect(browser_.get(), &BrowserView::BeforeNavigate,
                         [this](const BrowserFrame&, const QString& url, bool& cancel) {
                             navigations_.push_back(url.toStdString());
                             cancel = url.contains("/micro");
                         });
    }
    void TearDown() override {
        browser_.reset();
        profile_.reset();
    }

    // The value of `script` as text ("" for null or undefined).
    QString Eval(const QString& script) { return test::EvalText(browser_.get(), script, 5000); }
    // An empty value means "not yet", so pages set their variable to '' first and fill it later.
    // The text "false" is not empty and would end the wait.
    bool WaitForValue(const QString& script, int timeoutMs = kMovieTimeoutMs) {
        return WaitUntil([&] { return !Eval(script).isEmpty(); }, timeoutMs);
    }
    // Returns once the page has loaded, so the next Eval asks the new page. A movie on it may
    // still be starting and needs a wait of its own.
    void Open(const std::string& url) {
        browser_->Navigate(QString::fromStdString(url));
        ASSERT_TRUE(test::WaitForLoad(browser_.get(), 15000));
    }
    // A left click at `pos` of the movie, sent again until `seen`.
    bool Click(QPoint pos, const std::function<bool()>& seen) {
        // A click may come before the movie takes input, hence the repeats. More than one may then
        // count, so callers look at the first or last entry and not at the number of entries.
        return test::ClickUntilSeen(browser_.get(), pos, seen, kStepTimeoutMs, 2000);
    }

    LocalSite site_;
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<BrowserView> browser_;
    std::vector<std::string> newWindows_;
    std::vector<std::string> navigations_;
};

// The movie calls quorvaneMovieReady once it runs, which turns window.ready from '' into "25|abc".
// Both arguments go into a quoted attribute as they are, so they must contain no single quote, and
// moreFlashvars has to begin with "&".
std::string DemoGamePage(const std::string& commandUrl, const std::string& moreFlashvars = "") {
    return "<html><body style='margin:0'><script>window.ready='';"
           "function quorvaneMovieReady(zone,player){window.ready=zone+'|'+player;}</script>"
           "<embed id='game' src='/demo.swf' type='application/x-shockwave-flash' width='640' height='100'"
           " allowScriptAccess='always' flashvars='zoneid=25&player=abc&cmdurl=" +
           commandUrl + "&portalurl=/micro" + moreFlashvars + "'></body></html>";
}

// The hidden page, a document of the origin its portal page shows, plays its empty movie and
// keeps the player for the run in the process of that origin's site, where the game pages find
// it; on any other origin the player never comes and the page goes at the deadline.
TEST_F(FlashPlayerTest, WarmUpReadiesThePlayerOnlyForAnAllowedHostInItsSitesProcess) {
    Start();
    site_.Page("/portal.html", "<html><body>portal</body></html>");
    struct Case {
        const char* name;
        std::string portal;
        int deadlineMs;
        bool warm;
    };
    const Case cases[] = {
        {"allowed host", site_.Url("/portal.html"), kMovieTimeoutMs, true},
        {"another host", site_.OtherHostUrl("/portal.html"), 4000, false},
    };
    // A view that shows `url`, loaded.
    auto open = [&](const std::string& url) {
        auto view = std::make_unique<BrowserView>(nullptr, profile_.get());
        view->Navigate(QString::fromStdString(url));
        EXPECT_TRUE(WaitUntil(
            [&] {
                return view->url().toString().toStdString() == url &&
                       view->ReadyState() == BrowserView::kReadyStateComplete;
            },
            kStepTimeoutMs))
            << url;
        return view;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto portal = open(c.portal);
        FlashPlayerWarmUp warmUp;
        std::vector<bool> finished;
        QObject::connect(&warmUp, &FlashPlayerWarmUp::finished, [&](bool warm) { finished.push_back(warm); });
        warmUp.Start(portal->page(), c.deadlineMs);
        warmUp.Start(portal->page(), c.deadlineMs); // once only
        ASSERT_TRUE(WaitUntil([&] { return !finished.empty(); }, c.deadlineMs + kStepTimeoutMs));
        EXPECT_EQ(finished, std::vector<bool>{c.warm});
        ASSERT_EQ(warmUp.Warm(), c.warm);
        if (!c.warm)
            continue;
        EXPECT_EQ(warmUp.Page()->url().scheme(), "blob");
        // A game page of the portal's site, in another view, runs in the warm page's process.
        const auto game = open(site_.Url("/portal.html?game"));
        EXPECT_EQ(game->page()->renderProcessPid(), warmUp.Page()->renderProcessPid());
    }
}

// The helper's secret reaches the player of an allowed host's page, and not the renderer of
// another site's frame in that page (an advertisement's, which an exploit could read).
TEST_F(FlashPlayerTest, HelpersSecretStaysOutOfOtherSitesFrames) {
    const std::string secret = "k7Qz" + std::to_string(::getpid()) + "wV3s";
    Start({HelperSocketProxy(LocalSite::ClosedPort(), secret)});
    constexpr int kFrameMiB = 128;
    site_.Page("/frame.html", test::FillingFramePage(kFrameMiB));
    site_.File("/demo.swf", ReadFile(QUORVANE_DEMO_MOVIE), "application/x-shockwave-flash");
    site_.Page("/game.html", DemoGamePage("/c.html") + "<script>window.filled='';addEventListener('message',"
                                                       "function(e){window.filled=e.data;});</script>");
    Open(site_.Url("/game.html"));
    ASSERT_TRUE(WaitForValue("window.ready"));
    ASSERT_EQ(Eval("String(RufflePlayer.config.socketProxy.length)"), "1");
    // The frame comes once the movie plays, so that the player's own memory does not count as
    // the frame's.
    const std::map<long, long> before = test::Renderers();
    Eval(QString("var f=document.createElement('iframe');f.src=%1;document.body.appendChild(f);'added'")
             .arg(QString::fromStdString(JsStringLiteral(site_.OtherHostUrl("/frame.html")))));
    ASSERT_TRUE(WaitForValue("window.filled", kStepTimeoutMs));
    const long page = browser_->page()->renderProcessPid();
    const long frame = test::ProcessThatGrew(before, kFrameMiB);
    ASSERT_NE(frame, 0) << "no renderer holds the frame's buffer";
    ASSERT_NE(frame, page);
    const std::optional<bool> inPage = test::MemoryHolds(page, secret);
    if (!inPage)
        GTEST_SKIP() << "the renderers' memory cannot be read here";
    EXPECT_TRUE(*inPage) << "the search does not find the secret where it is";
    EXPECT_EQ(test::MemoryHolds(frame, secret), std::optional<bool>(false));
}

TEST_F(FlashPlayerTest, DemoMovieShowsItsFlashvarsAndSendsClientCommandsAsNewWindows) {
    const std::string movie = ReadFile(QUORVANE_DEMO_MOVIE);
    ASSERT_FALSE(movie.empty());
    Start();
    site_.File("/demo.swf", movie, "application/x-shockwave-flash");
    const std::string commandUrl = site_.Url("/game/client_command.html");
    site_.Page("/game.html", DemoGamePage(commandUrl));
    Open(site_.Url("/game.html"));

    ASSERT_TRUE(WaitForValue("window.ready")) << "the movie never called its page";
    EXPECT_EQ(Eval("window.ready"), "25|abc");
    EXPECT_EQ(Eval("typeof document.getElementById('game').sendScreen"), "function");

    // A call into the movie: the movie opens the command window itself.
    Eval("document.getElementById('game').sendScreen('full')");
    ASSERT_TRUE(WaitUntil([&] { return !newWindows_.empty(); }, kStepTimeoutMs));
    // The screen value is the argument of the call; server and playername repeat zoneid=25 and
    // player=abc from the page's flashvars.
    EXPECT_EQ(newWindows_.back(), commandUrl + "?screen=full&server=25&playername=abc&restart=0");

    // A click on the movie's first button (1024x768) at stage (58, 82).
    newWindows_.clear();
    // The list was emptied just before, so an entry now comes from a click and not from the
    // sendScreen call above.
    ASSERT_TRUE(Click(QPoint(58, 82), [&] { return !newWindows_.empty(); })) << "the click reached no button";
    EXPECT_EQ(newWindows_.front(), commandUrl + "?screen=1024*768&server=25&playername=abc&restart=0");

    // Its "Portal" button (stage 568, 82) navigates the page itself, as a top-level navigation.
    // The player adds an empty query ("/micro?") to addresses without one.
    ASSERT_TRUE(Click(QPoint(568, 82), [&] {
        return !navigations_.empty() && navigations_.back().rfind(site_.Url("/micro"), 0) == 0;
    })) << testing::PrintToString(navigations_);
}

TEST_F(FlashPlayerTest, WithoutThePlayerFilesNothingIsInstalled) {
    profile_ = std::make_unique<QWebEngineProfile>();
    FlashPlayerSettings settings;
    settings.allowedHosts = {QString("127.0.0.1:%1").arg(site_.Port())};
    settings.playerDir = "/nonexistent/flashplayer";
    EXPECT_FALSE(EnableFlashPlayer(profile_.get(), settings));
    browser_ = std::make_unique<BrowserView>(nullptr, profile_.get());
    site_.Page("/plain.html", "<html><body>plain</body></html>");
    Open(site_.Url("/plain.html"));
    EXPECT_EQ(Eval("String(!!navigator.plugins['Shockwave Flash'])"), "false");
    EXPECT_EQ(Eval("typeof window.RufflePlayer"), "undefined");
}

TEST_F(FlashPlayerTest, FlashDetectingPageFindsAPlayerThatGamesAccept) {
    Start();
    // The way swfobject reads the plug-in's version.
    site_.Page("/detect.html",
               "<html><body><script>"
               "var p=navigator.plugins&&navigator.plugins['Shockwave Flash'];"
               "var m=navigator.mimeTypes&&navigator.mimeTypes['application/x-shockwave-flash'];"
               "window.found=(p&&typeof p=='object'&&m&&m.enabledPlugin)?"
               "p.description.replace(/^.*\\s+(\\S+\\s+\\S+$)/,'$1').replace(/^(.*)\\..*$/,'$1'):'none';"
               "</script></body></html>");
    Open(site_.Url("/detect.html"));
    // For "Shockwave Flash 32.0 r0" the first replace keeps "32.0 r0" and the second cuts from the
    // dot, which leaves 32.
    const QString major = Eval("window.found");
    ASSERT_NE(major, "none");
    EXPECT_GE(major.toInt(), 11) << major.toStdString();
}

TEST_F(FlashPlayerTest, PagesOfOtherHostsGetNoPlayer) {
    Start();
    site_.Page("/other.html",
               "<html><body><embed id='game' src='/demo.swf' type='application/x-shockwave-flash'>"
               "<script>window.loaded='';var s=document.createElement('script');"
               "s.src='quorvane-flash://player/ruffle.js';s.onload=function(){window.loaded='loaded';};"
               "s.onerror=function(){window.loaded='refused';};document.body.appendChild(s);</script>"
               "</body></html>");
    // The same server and page under another host name, so the host is all that differs from an
    // allowed page.
    Open(site_.OtherHostUrl("/other.html"));
    // The page also asks for the loader by its direct address. Either outcome sets the variable,
    // so a loader that did arrive fails the comparison below and not the wait.
    ASSERT_TRUE(WaitForValue("window.loaded", kStepTimeoutMs));
    EXPECT_EQ(Eval("window.loaded"), "refused");
    EXPECT_EQ(Eval("typeof window.RufflePlayer"), "undefined");
    EXPECT_EQ(Eval("String(!!navigator.plugins['Shockwave Flash'])"), "false");
    // Ruffle replaces an element it plays with one of its own, so an unchanged tag shows that it
    // left this one alone.
    EXPECT_EQ(Eval("document.getElementById('game').tagName"), "EMBED");
}

// The player's loader is fetched only by a page that shows a movie: a page with other
// embedded content keeps the plug-in entry alone, and a movie added later (here an <object>
// naming its movie in a <param>, as old pages write them) still gets played.
TEST_F(FlashPlayerTest, PlayerLoadsOnlyOnceAPageShowsAMovie) {
    Start();
    site_.File("/demo.swf", ReadFile(QUORVANE_DEMO_MOVIE), "application/x-shockwave-flash");
    // None of these is a movie: an image, a PDF, and an address that has .swf in the middle but
    // ends in .html.
    site_.Page("/portal.html",
               "<html><body><script>window.ready='';"
               "function quorvaneMovieReady(zone,player){window.ready=zone+'|'+player;}</script>"
               "<embed src='/logo.png' type='image/png'><object data='/x.pdf'></object>"
               "<embed src='/movie.swf.html'></body></html>");
    Open(site_.Url("/portal.html"));
    // Pages may put settings for Ruffle in window.RufflePlayer before it loads, so the object
    // alone proves nothing; the test looks for sources, which the loader adds.
    const QString playerLoaded = "String(!!(window.RufflePlayer&&window.RufflePlayer.sources))";
    EXPECT_EQ(Eval("navigator.plugins['Shockwave Flash'].description"), "Shockwave Flash 32.0 r0");
    EXPECT_EQ(Eval("navigator.mimeTypes['application/x-shockwave-flash'].enabledPlugin.name"),
              "Shockwave Flash");
    // Nothing arrives later either.
    QEventLoop settle;
    // Something that must not happen sends no signal, so the event loop runs for 500 ms to give a
    // late loader the chance to show up.
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_EQ(Eval(playerLoaded), "false");

    // This object has neither a type nor a data attribute, so the movie parameter alone marks it
    // as Flash, and its address ends in a query, ?v=1, after the .swf.
    Eval("document.body.insertAdjacentHTML('beforeend',\"<object id='game' width='640' height='100'>"
         "<param name='movie' value='/demo.swf?v=1'><param name='allowScriptAccess' value='always'>"
         "<param name='flashvars' value='zoneid=7&player=late&cmdurl=/c.html'></object>\")");
    ASSERT_TRUE(WaitForValue("window.ready")) << "the movie added later never played";
    EXPECT_EQ(Eval("window.ready"), "7|late");
    EXPECT_EQ(Eval(playerLoaded), "true");
}

TEST_F(FlashPlayerTest, PublishedMovieRunsItsActionScriptAndTalksToItsPage) {
    const QString dir = QUORVANE_FLASH_SAMPLE_DIR;
    const std::string swf = ReadFile(dir + "/ZeroClipboard.swf");
    const std::string js = ReadFile(dir + "/ZeroClipboard.js");
    ASSERT_FALSE(swf.empty());
    ASSERT_FALSE(js.empty());
    Start();
    site_.File("/zc/ZeroClipboard.swf", swf, "application/x-shockwave-flash");
    site_.File("/zc/ZeroClipboard.js", js, "text/javascript");
    site_.Page("/clip.html", "<html><body><button id='copy'>copy</button>"
                             "<script src='/zc/ZeroClipboard.js'></script><script>window.state='';"
                             "ZeroClipboard.config({swfPath:'/zc/ZeroClipboard.swf'});"
                             "var c=new ZeroClipboard(document.getElementById('copy'));"
                             "c.on('ready',function(e){window.state='ready';});"
                             "c.on('error',function(e){window.state='error '+e.name;});"
                             "</script></body></html>");
    Open(site_.Url("/clip.html"));
    // The page reports an error through the same variable, so a failing movie ends the wait at
    // once and its error name appears in the comparison.
    ASSERT_TRUE(WaitForValue("window.state"));
    EXPECT_EQ(Eval("window.state"), "ready");
}

} // namespace
} // namespace quorvane

namespace quorvane {
namespace {

TEST_F(FlashPlayerTest, MovieFetchesAResourceThroughTheHelperSocketProxy) {
    HelperSocketStub helper;
    const QByteArray content = "zone list\n1,2,3\n";
    helper.AddFile("res/zones.txt", content);
    Start({HelperSocketProxy(helper.Port(), "s3cret")});
    site_.File("/demo.swf", ReadFile(QUORVANE_DEMO_MOVIE), "application/x-shockwave-flash");
    const std::string more =
        "&helperport=" + std::to_string(helper.Port()) + "&resfile=res/zones.txt&resbase=" + site_.Url("/");
    std::string page = DemoGamePage(site_.Url("/game/client_command.html"), more);
    page.insert(page.find("</script>"), "window.resource='';function quorvaneResource(key,length,crc)"
                                        "{window.resource=key+'|'+length+'|'+crc;}"
                                        "function quorvaneSocketError(type){window.resource='error '+type;}");
    site_.Page("/game.html", page);
    Open(site_.Url("/game.html"));

    ASSERT_TRUE(WaitForValue("window.resource"));
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08lx",
                  crc32(0L, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size())));
    EXPECT_EQ(Eval("window.resource").toStdString(),
              "res/zones.txt|" + std::to_string(content.size()) + "|" +
                  std::string(crc).substr(std::string(crc).find_first_not_of('0')));
    EXPECT_EQ(helper.path, "/ws/s3cret");
    EXPECT_EQ(helper.origin.toStdString(), "http://127.0.0.1:" + std::to_string(site_.Port()));
    EXPECT_EQ(helper.requests,
              QStringList{"getfile,res/zones.txt," + QString::fromStdString(site_.Url("/"))});
}

} // namespace
} // namespace quorvane
