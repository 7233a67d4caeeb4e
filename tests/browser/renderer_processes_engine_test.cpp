// Where the real engine runs each page's and frame's work with the launcher's renderer switches:
// a frame of another site in a renderer process other than its page's, the pages of one site in
// one.
#include "browser/browser_view.h"
#include "browser/renderer_processes.h"
#include "support/gui_test_main.h"
#include "support/local_http_server.h"
#include "support/page_driver.h"
#include "support/renderer_probe.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace quorvane {
namespace {

// The launcher's switches reach the engine before the application object exists, as in the
// launcher.
const test::BeforeApplication kAsInTheLauncher{[](const QString&) { GiveEachSiteOneRendererProcess(); }};

constexpr int kFrameBufferMiB = 256;

class RendererProcessesTest : public ::testing::Test {
protected:
    std::unique_ptr<BrowserView> Open(const std::string& url) {
        auto view = std::make_unique<BrowserView>(nullptr, &profile_);
        view->resize(400, 300);
        view->show();
        view->Navigate(QString::fromStdString(url));
        EXPECT_TRUE(test::WaitUntil(
            [&] {
                return view->url().toString().toStdString() == url &&
                       view->ReadyState() == BrowserView::kReadyStateComplete;
            },
            15000))
            << url;
        return view;
    }

    test::LocalHttpServer site_;
    QWebEngineProfile profile_;
};

// 127.0.0.1 and localhost are two sites: the portal's advertisement frame does its work outside
// the portal's process.
TEST_F(RendererProcessesTest, FrameOfAnotherSiteRunsInARendererOfItsOwn) {
    site_.Page("/frame.html", test::FillingFramePage(kFrameBufferMiB));
    site_.Page("/portal.html", "<html><body><script>window.filled = '';"
                               "addEventListener('message', e => { window.filled = e.data; });</script>"
                               "<iframe src='" +
                                   site_.OtherHostUrl("/frame.html") + "'></iframe></body></html>");
    const std::map<long, long> before = test::Renderers();
    auto portal = Open(site_.Url("/portal.html"));
    ASSERT_TRUE(test::WaitUntil(
        [&] { return test::EvalText(portal.get(), "window.filled", 5000) == "filled"; }, 30000));
    const long page = portal->page()->renderProcessPid();
    const long frame = test::ProcessThatGrew(before, kFrameBufferMiB);
    ASSERT_NE(frame, 0) << "no renderer holds the frame's buffer";
    EXPECT_NE(frame, page) << "the frame's work ran in its page's process";
}

// What the Flash player's warm-up relies on: a second page of the portal's site finds the
// first's process; a page of another site gets another.
TEST_F(RendererProcessesTest, PagesOfOneSiteShareTheirRenderer) {
    site_.Page("/a.html", "<html><body>a</body></html>");
    site_.Page("/b.html", "<html><body>b</body></html>");
    auto first = Open(site_.Url("/a.html"));
    auto second = Open(site_.Url("/b.html"));
    auto other = Open(site_.OtherHostUrl("/b.html"));
    const long shared = first->page()->renderProcessPid();
    ASSERT_GT(shared, 0);
    EXPECT_EQ(second->page()->renderProcessPid(), shared);
    EXPECT_NE(other->page()->renderProcessPid(), shared);
}

// The engine starts the renderer that replaces one that ended without the profile's scripts and
// keeps it for the site: a page whose renderer ended still gets each of them once per document,
// there and in the fresh renderer of another site.
TEST_F(RendererProcessesTest, AfterItsRendererEndedAPageStillGetsTheProfilesScriptsOnce) {
    QWebEngineScript counter;
    counter.setName("count");
    counter.setInjectionPoint(QWebEngineScript::DocumentCreation);
    counter.setWorldId(QWebEngineScript::MainWorld);
    counter.setSourceCode("window.runs = (window.runs || 0) + 1;");
    profile_.scripts()->insert(counter);
    site_.Page("/a.html", "<html><body>a</body></html>");
    auto view = Open(site_.Url("/a.html"));
    const auto runs = [&] { return test::EvalText(view.get(), "String(window.runs)", 5000).toStdString(); };
    ASSERT_EQ(runs(), "1");

    bool ended = false;
    QObject::connect(view.get(), &BrowserView::RendererEnded, view.get(), [&] { ended = true; });
    const long first = view->page()->renderProcessPid();
    ::kill(static_cast<pid_t>(first), SIGKILL);
    ASSERT_TRUE(test::WaitUntil([&] { return ended; }, 15000));
    view->Navigate(QString::fromStdString(site_.Url("/a.html")));
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            return view->page()->renderProcessPid() > 0 && view->page()->renderProcessPid() != first &&
                   test::EvalText(view.get(), "document.body.innerText", 2000) == "a";
        },
        15000));
    EXPECT_EQ(runs(), "1") << "in the renderer that replaced the one that ended";
    auto later = Open(site_.Url("/a.html"));
    EXPECT_EQ(later->page()->renderProcessPid(), view->page()->renderProcessPid());
    EXPECT_EQ(test::EvalText(later.get(), "String(window.runs)", 5000).toStdString(), "1")
        << "in a page made later, which the site's renderer serves";

    const std::string other = site_.OtherHostUrl("/a.html");
    view->Navigate(QString::fromStdString(other));
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            return view->url().toString().toStdString() == other &&
                   view->ReadyState() == BrowserView::kReadyStateComplete;
        },
        15000));
    EXPECT_EQ(runs(), "1") << "in another site's fresh renderer";
}

} // namespace
} // namespace quorvane
