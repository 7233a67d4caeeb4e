// Where the real engine runs each page's and frame's work with the launcher's renderer switches:
// a frame of another site in a renderer process other than its page's, the pages of one site in
// one.
#include "browser/browser_view.h"
#include "browser/local_site.h"
#include "support/page_driver.h"
#include "support/renderer_probe.h"

#include <QWebEngineProfile>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace quorvane {
namespace {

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

    LocalSite site_;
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

} // namespace
} // namespace quorvane
