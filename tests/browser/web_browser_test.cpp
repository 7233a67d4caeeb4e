// BrowserView on the real engine against pages served from 127.0.0.1.
#include "browser/browser_view.h"
#include "browser/local_site.h"
#include "support/page_driver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace quorvane {
namespace {

constexpr int kLoadTimeoutMs = 15000;

// Gives test::WaitUntil the load timeout as its default, so that waits for a page need no number
// of their own.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kLoadTimeoutMs) {
    return test::WaitUntil(condition, timeoutMs);
}

using test::Spin;

// Every event of one browser, in order, as text lines.
struct EventLog {
    std::vector<std::string> lines;
    // Grows with the "before" lines, but the tests clear only the lines, so back() is the frame of
    // the latest navigation even after a clear.
    std::vector<BrowserFrame> navigateFrames;
    BrowserFrame lastCompleteFrame;
    // Keyed by address: a second load of the same address replaces the frame of the first.
    std::map<std::string, BrowserFrame> completeFrames;
    int readyStateAtComplete = -1;
    // Starts as busy, so a test that expects an idle browser fails if no top-level document has
    // completed.
    bool busyAtComplete = true;
    std::vector<int> errorCodes;

    // The lambdas hold this log by pointer and stay connected as long as the browser lives, so the
    // log must outlive the browser. Qt calls slots in the order of connection: attached first, the
    // log has its "before" line by the time a test's own handler cancels the navigation.
    void Attach(BrowserView& browser) {
        QObject::connect(&browser, &BrowserView::BeforeNavigate,
                         [this](const BrowserFrame& frame, const QString& url, bool&) {
                             navigateFrames.push_back(frame);
                             lines.push_back("before " + url.toStdString());
                         });
        QObject::connect(&browser, &BrowserView::DownloadBegin, [this] { lines.push_back("begin"); });
        QObject::connect(&browser, &BrowserView::DownloadComplete, [this] { lines.push_back("complete"); });
        QObject::connect(&browser, &BrowserView::NavigateError, [this](const QString& url, int code) {
            errorCodes.push_back(code);
            lines.push_back("error " + std::to_string(code) + " " + url.toStdString());
        });
        QObject::connect(&browser, &BrowserView::DocumentComplete,
                         [this, &browser](const BrowserFrame& frame, const QString& url) {
                             completeFrames[url.toStdString()] = frame;
                             // A frame's document is logged, but it must not overwrite the
                             // top-level fields below, since it may complete after its page.
                             if (!frame.IsTopLevel())
                                 return lines.push_back("document " + url.toStdString());
                             lastCompleteFrame = frame;
                             // Read inside the event, because the test wants the state a handler
                             // sees at that moment and not the one some time later.
                             readyStateAtComplete = browser.ReadyState();
                             busyAtComplete = browser.Busy();
                             lines.push_back("document " + url.toStdString());
                         });
    }
    bool Has(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool HasPrefix(const std::string& prefix) const {
        // rfind with position 0 can match at the start of the line and nowhere else, so this is a
        // starts-with test.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& l) { return l.rfind(prefix, 0) == 0; });
    }
};

class BrowserTest : public testing::Test {
protected:
    void SetUp() override {
        browser_ = std::make_unique<BrowserView>();
        browser_->resize(640, 480);
        browser_->show();
        // Attached before the first navigation, so the log holds the browser's events from the
        // start.
        log_.Attach(*browser_);
    }
    // Members are destroyed in reverse order, which would take log_ away before browser_ while the
    // browser's signals still point to it. Resetting the browser here ends it while both the log
    // and the site are alive.
    void TearDown() override { browser_.reset(); }

    // Loads `path` and waits for its DocumentComplete.
    void Open(const std::string& path) {
        // The wait searches the whole log, so a "document" line kept from an earlier load of the
        // same address satisfies it at once; clear log_.lines first where the new load itself
        // matters. A failed ASSERT leaves this helper, not the test that called it.
        const std::string url = site_.Url(path);
        browser_->Navigate(QString::fromStdString(url));
        ASSERT_TRUE(WaitUntil([&] { return log_.Has("document " + url); })) << url;
    }

    QVariant Eval(const QString& script) {
        // A missing answer is recorded as a failure, and the test goes on with an invalid
        // QVariant, which toInt turns into 0 and toString into an empty text.
        const auto answer = test::EvalAnswer(browser_.get(), script, kLoadTimeoutMs);
        EXPECT_TRUE(answer) << "no answer to " << script.toStdString();
        return answer.value_or(QVariant());
    }

    LocalSite site_;
    std::unique_ptr<BrowserView> browser_;
    EventLog log_;
};

TEST_F(BrowserTest, DocumentCompleteNamesTheTopLevelDocumentAfterTheDownload) {
    site_.Page("/home", "<html><body>home<iframe src='/inner'></iframe></body></html>");
    site_.Page("/inner", "<html><body>inner</body></html>");
    EXPECT_EQ(browser_->ReadyState(), BrowserView::kReadyStateUninitialized);
    Open("/home");

    EXPECT_TRUE(log_.lastCompleteFrame == browser_->Application());
    EXPECT_TRUE(log_.lastCompleteFrame.IsTopLevel());
    EXPECT_EQ(log_.readyStateAtComplete, BrowserView::kReadyStateComplete);
    EXPECT_FALSE(log_.busyAtComplete);
    // The frame's own navigation is reported with a frame that is not the top-level one.
    ASSERT_TRUE(WaitUntil([&] { return log_.Has("before " + site_.Url("/inner")); }));
    // The page has a single frame and its navigation comes after the page's own, so the latest
    // entry belongs to the frame.
    EXPECT_FALSE(log_.navigateFrames.back().IsTopLevel());
    EXPECT_FALSE(log_.navigateFrames.back() == browser_->Application());

    // The frame's document completes too, named as a frame.
    ASSERT_TRUE(WaitUntil([&] { return log_.Has("document " + site_.Url("/inner")); }));
    EXPECT_EQ(log_.completeFrames.at(site_.Url("/inner")).IsTopLevel(), false);
    EXPECT_FALSE(log_.completeFrames.at(site_.Url("/inner")) == browser_->Application());
    EXPECT_TRUE(log_.completeFrames.at(site_.Url("/home")).IsTopLevel());

    // The frame's lines are filtered out by address, because they may fall anywhere among the
    // page's. "begin" and "complete" carry no address and stay in, so the comparison also shows
    // that the frame's load adds no second pair.
    const std::vector<std::string> expected = {"before " + site_.Url("/home"), "begin", "complete",
                                               "document " + site_.Url("/home")};
    std::vector<std::string> topLevel;
    for (const auto& l : log_.lines)
        if (l.find("/inner") == std::string::npos)
            topLevel.push_back(l);
    EXPECT_EQ(topLevel, expected);
}

TEST_F(BrowserTest, BusyWhileTheServerIsStillAnswering) {
    // The delay of 1.5 seconds leaves time to look at the browser while its request is still
    // unanswered.
    site_.SlowPage("/slow", "<html><body>slow</body></html>", 1500);
    bool busyAtBegin = false;
    int readyStateAtBegin = -1;
    // The state is taken inside the signal; the test itself gets to look only after WaitUntil has
    // returned.
    QObject::connect(browser_.get(), &BrowserView::DownloadBegin, [&] {
        busyAtBegin = browser_->Busy();
        readyStateAtBegin = browser_->ReadyState();
    });
    const std::string url = site_.Url("/slow");
    browser_->Navigate(QString::fromStdString(url));
    ASSERT_TRUE(WaitUntil([&] { return log_.Has("begin"); }));
    EXPECT_TRUE(busyAtBegin);
    EXPECT_EQ(readyStateAtBegin, BrowserView::kReadyStateLoading);
    EXPECT_TRUE(browser_->Busy());
    ASSERT_TRUE(WaitUntil([&] { return log_.Has("document " + url); }));
    EXPECT_FALSE(browser_->Busy());
    EXPECT_EQ(browser_->ReadyState(), BrowserView::kReadyStateComplete);

    // Stop ends a pending navigation: its download completes, no document follows.
    site_.SlowPage("/slower", "<html><body>slower</body></html>", 3000);
    // Without the clear, "begin" and "complete" of the first load would satisfy the waits below at
    // once.
    log_.lines.clear();
    browser_->Navigate(QString::fromStdString(site_.Url("/slower")));
    ASSERT_TRUE(WaitUntil([&] { return log_.Has("begin"); }));
    browser_->Stop();
    ASSERT_TRUE(WaitUntil([&] { return log_.Has("complete"); }));
    EXPECT_FALSE(browser_->Busy());
    // A missing event can't be waited for, so late ones get 300 ms to show up before the log is
    // checked.
    Spin(300);
    EXPECT_FALSE(log_.HasPrefix("document "));
    EXPECT_FALSE(log_.HasPrefix("error "));
}

// The hand-off pattern: cancel an address (from the top page or from a frame) and nothing of
// it reaches the server or the events; a navigation started from the handler goes ahead.
TEST_F(BrowserTest, CancelStopsTopAndFrameNavigations) {
    site_.Page("/portal", "<html><body>portal<iframe src='/panel'></iframe></body></html>");
    site_.Page("/panel", "<html><body><script>setTimeout(function(){location.href='/boot-frame?zoneid=3'},50)"
                         "</script></body></html>");
    site_.Page("/boot-frame", "frame boot");
    site_.Page("/boot-top", "top boot");
    site_.Page("/elsewhere", "<html><body>elsewhere</body></html>");
    bool navigateFromHandler = false;
    QObject::connect(browser_.get(), &BrowserView::BeforeNavigate,
                     [&](const BrowserFrame&, const QString& url, bool& cancel) {
                         if (url.contains("/boot-")) {
                             // Both the frame's address and the top page's contain "/boot-", so
                             // one handler covers the two cases.
                             cancel = true;
                             if (navigateFromHandler)
                                 browser_->Navigate(QString::fromStdString(site_.Url("/elsewhere")));
                         }
                     });
    Open("/portal");
    ASSERT_TRUE(WaitUntil([&] { return log_.Has("before " + site_.Url("/boot-frame?zoneid=3")); }));
    EXPECT_FALSE(log_.navigateFrames.back().IsTopLevel());

    log_.lines.clear();
    browser_->Navigate(QString::fromStdString(site_.Url("/boot-top")));
    Spin(1500);
    // The exact list matters: a cancelled navigation leaves its "before" line and no begin,
    // complete, error or document. The address, the busy state and the ready state below are still
    // those of the portal.
    EXPECT_EQ(log_.lines, std::vector<std::string>{"before " + site_.Url("/boot-top")});
    EXPECT_EQ(browser_->LocationURL().toStdString(), site_.Url("/portal"));
    EXPECT_FALSE(browser_->Busy());
    EXPECT_EQ(browser_->ReadyState(), BrowserView::kReadyStateComplete);

    // Switched on only now, so that the first half shows a plain cancel and this half a cancel
    // with a new navigation started from inside the handler.
    navigateFromHandler = true;
    // The script ends in 1 so that it has a simple result to send back, whatever becomes of the
    // navigation it starts.
    EXPECT_TRUE(Eval("location.href='/boot-top?again=1'; 1").isValid());
    ASSERT_TRUE(WaitUntil([&] { return log_.Has("document " + site_.Url("/elsewhere")); }))
        << testing::PrintToString(log_.lines);
    // The site logs paths without the query, so this also covers the requests made with
    // "?zoneid=3" and "?again=1".
    EXPECT_FALSE(site_.WasRequested("/boot-frame"));
    EXPECT_FALSE(site_.WasRequested("/boot-top"));
}

// Who started each top-level navigation: the control's own loads, the top-level document (its
// link, its script, its script while it loads, a server's redirect of its navigation), and a
// frame of another site that leads the whole window away, which must stay unknown.
TEST_F(BrowserTest, StartOfNamesWhoStartedATopLevelNavigation) {
    const std::string frameTarget = site_.Url("/stay/from-frame");
    // The link fills the box around it, so a click at any point of that box hits it.
    const std::string link = "<a target='_top' href='%1' style='display:block;position:absolute;left:0;top:0;"
                             "width:100%;height:100%'>go</a>";
    const auto linkTo = [&](const std::string& to) {
        // arg fills %1 once and does not scan the inserted text again, so percent codes in the
        // address, such as %20, come through unchanged.
        return QString::fromStdString(link).arg(to.c_str()).toStdString();
    };
    site_.Page("/ad", "<html><body style='margin:0'>" + linkTo(frameTarget) + "</body></html>");
    // The portal's own link takes the top 60 pixels, and the frame with the other site's link
    // covers y from 100 to 400. The clicks below at y = 30 and y = 250 therefore land on one link
    // each, and both fit in the 640 by 480 view.
    site_.Page("/portal",
               "<html><body style='margin:0'><div style='position:absolute;left:0;top:0;width:100%;"
               "height:60px'>" +
                   linkTo("/stay/own-link?q=a%20b&z=%E4%B8%AD") + "</div><iframe src='" +
                   site_.OtherHostUrl("/ad") +
                   "' onload='window.frameReady=1' style='position:absolute;left:0;top:100px;width:100%;"
                   "height:300px;border:0'></iframe></body></html>");
    site_.Redirect("/hop", "/stay/redirected");
    site_.Page("/loading", "<html><body><script>location.href='/stay/while-loading'</script></body></html>");

    std::map<std::string, NavigationStart> starts;
    QObject::connect(browser_.get(), &BrowserView::BeforeNavigate,
                     [&](const BrowserFrame& frame, const QString& url, bool& cancel) {
                         if (!frame.IsTopLevel())
                             return;
                         // StartOf is asked while the navigation is being decided. The map keeps
                         // the latest answer for an address, so a repeated navigation replaces the
                         // earlier entry.
                         starts[url.toStdString()] = browser_->StartOf(frame);
                         // Cancelled as a hand-off is: the portal stays.
                         cancel = url.contains("/stay/");
                     });
    const auto started = [&](const std::string& url) { return starts.count(url) > 0; };
    using By = NavigationStart::By;
    const auto expect = [&](const std::string& url, By by, const std::string& document,
                            const QStringList& redirectedFrom = {}) {
        // The ASSERT leaves the lambda when the address is missing; starts.at below would throw.
        ASSERT_TRUE(started(url)) << url;
        const NavigationStart& s = starts.at(url);
        EXPECT_EQ(s.by, by) << url;
        EXPECT_EQ(s.document.toStdString(), document) << url;
        EXPECT_EQ(s.address.toStdString(), url);
        EXPECT_EQ(s.redirectedFrom, redirectedFrom) << url;
    };

    // As events name it: the engine's report and the page's must meet on an encoded query too.
    const std::string ownLink = QUrl(QString::fromStdString(site_.Url("/stay/own-link?q=a%20b&z=%E4%B8%AD")))
                                    .toString()
                                    .toStdString();
    const std::string portal = site_.Url("/portal");
    Open("/portal");
    expect(portal, By::kControl, "");
    // The frame sets the flag from its onload. A click made earlier could land on a frame that has
    // no link yet.
    ASSERT_TRUE(WaitUntil([&] { return Eval("window.frameReady === 1").toBool(); }));

    ASSERT_TRUE(test::ClickUntilSeen(
        browser_.get(), {300, 250}, [&] { return started(frameTarget); }, kLoadTimeoutMs, 2000));
    // The link in the frame targets the whole window, but its click must not be credited to the
    // portal, so the document stays empty.
    expect(frameTarget, By::kUnknown, "");

    ASSERT_TRUE(test::ClickUntilSeen(
        browser_.get(), {300, 30}, [&] { return started(ownLink); }, kLoadTimeoutMs, 2000));
    expect(ownLink, By::kTopLevelDocument, portal);

    // This gives two reports: "/hop" itself, and then the address the server redirects to. The
    // second still names the portal as its starter and lists "/hop" in redirectedFrom.
    Eval("location.href='/hop'; 1");
    ASSERT_TRUE(WaitUntil([&] { return started(site_.Url("/stay/redirected")); }));
    expect(site_.Url("/hop"), By::kTopLevelDocument, portal);
    expect(site_.Url("/stay/redirected"), By::kTopLevelDocument, portal,
           {QString::fromStdString(site_.Url("/hop"))});

    // The engine calls a document's navigation while it loads a redirect too.
    browser_->Navigate(QString::fromStdString(site_.Url("/loading")));
    ASSERT_TRUE(WaitUntil([&] { return started(site_.Url("/stay/while-loading")); }));
    expect(site_.Url("/loading"), By::kControl, "");
    // The starter is the page that was still loading, not the portal before it, and redirectedFrom
    // stays empty because no server sent a redirect.
    expect(site_.Url("/stay/while-loading"), By::kTopLevelDocument, site_.Url("/loading"));

    // Removes the entry from the first load, which would otherwise satisfy the wait below before
    // the refresh has been reported.
    starts.erase(site_.Url("/loading"));
    browser_->Refresh();
    ASSERT_TRUE(WaitUntil([&] { return started(site_.Url("/loading")); }));
    expect(site_.Url("/loading"), By::kControl, "");
}

TEST_F(BrowserTest, NewWindowCarriesTheAddressAndCancelPreventsTheWindow) {
    for (const bool cancelIt : {true, false}) {
        SCOPED_TRACE(cancelIt ? "cancelled" : "allowed");
        // The two passes share one site and its request log, so separate names keep a request of
        // one pass from counting for the other.
        const std::string command = cancelIt ? "client_command.html" : "popup.html";
        site_.Page("/game",
                   "<html><body><script>window.open('" + command +
                       "?screen=1024*768&server=25&playername=abc&restart=0')</script></body></html>");
        site_.Page("/" + command, "<html><body>window</body></html>");
        QString requested;
        auto c3 =
            QObject::connect(browser_.get(), &BrowserView::NewWindow, [&](const QString& url, bool& cancel) {
                requested = url;
                cancel = cancelIt;
            });
        Open("/game");
        ASSERT_TRUE(WaitUntil([&] { return !requested.isEmpty(); }));
        // The page opens a relative address; the event must carry it in full, with the query
        // unchanged down to the "*".
        EXPECT_EQ(requested.toStdString(),
                  site_.Url("/" + command + "?screen=1024*768&server=25&playername=abc&restart=0"));

        // An allowed window is found as a child object of the browser, though isWindow below shows
        // that it stands on the screen as a window of its own.
        auto popups = [&] { return browser_->findChildren<BrowserView*>().size(); };
        if (cancelIt) {
            // One second for an unwanted window or request to appear before the test claims there
            // is none.
            Spin(1000);
            EXPECT_EQ(popups(), 0);
            EXPECT_FALSE(site_.WasRequested("/" + command));
        } else {
            EXPECT_TRUE(WaitUntil([&] { return site_.WasRequested("/" + command); }));
            ASSERT_EQ(popups(), 1);
            EXPECT_TRUE(browser_->findChild<BrowserView*>()->isWindow());
        }
        // The handler refers to variables of this pass, so it must be gone before they are.
        QObject::disconnect(c3);
    }
}

TEST_F(BrowserTest, NavigateErrorReportsTheHttpStatusOrTheNetworkError) {
    site_.Page("/missing", "<html><body>nothing here</body></html>", 404);
    site_.Page("/broken", "<html><body>server error</body></html>", 500);
    // LocalSite sends no body for an empty page, so this is a bare status, unlike "/missing",
    // which brings a page with its 404.
    site_.Page("/bare404", "", 404);
    site_.Page("/fine", "<html><body>fine</body></html>");
    struct Case {
        std::string url;
        int status;
    };
    // With no server on the port there is no HTTP status to report, and the code expected is a
    // negative network error.
    const int refusedPort = LocalSite::ClosedPort();
    const Case cases[] = {
        {site_.Url("/missing"), 404},
        {site_.Url("/broken"), 500},
        {site_.Url("/bare404"), 404},
        {"http://127.0.0.1:" + std::to_string(refusedPort) + "/login", -102},
    };
    for (const auto& c : cases) {
        log_.lines.clear();
        log_.errorCodes.clear();
        browser_->Navigate(QString::fromStdString(c.url));
        // A failed load ends in a document event too. The prefix accepts whatever address that
        // event carries, and the error list must then hold exactly one code.
        ASSERT_TRUE(WaitUntil([&] { return log_.HasPrefix("document "); })) << c.url;
        EXPECT_EQ(log_.errorCodes, std::vector<int>{c.status}) << c.url;
        EXPECT_TRUE(log_.Has("error " + std::to_string(c.status) + " " + c.url)) << c.url;
    }
    // A good page after the failures shows that no error carries over into the next load.
    log_.lines.clear();
    log_.errorCodes.clear();
    Open("/fine");
    EXPECT_TRUE(log_.errorCodes.empty());
}

TEST_F(BrowserTest, ReadsFormFieldsByIdOrNameAndThePageSource) {
    site_.Page("/login",
               "<html><head><title>t</title></head><body>"
               "<form><input id='account' value='player01'>"
               "<input name='zone' value='25'><div id='box'>x</div></form>"
               "<script>Element.prototype.__defineGetter__('outerHTML',function(){return 'forged'});"
               "</script><!--marker-1234--></body></html>");
    Open("/login");
    EXPECT_EQ(browser_->ReadFormField("account"), std::optional<QString>("player01"));
    EXPECT_EQ(browser_->ReadFormField("zone"), std::optional<QString>("25"));
    // A div has no value, so it reads as found but empty; a name that matches nothing gives no
    // value at all.
    EXPECT_EQ(browser_->ReadFormField("box"), std::optional<QString>(""));
    EXPECT_EQ(browser_->ReadFormField("nobody"), std::nullopt);
    // Quotes and script code in the name are looked up as plain text and match no field.
    EXPECT_EQ(browser_->ReadFormField("'\")+alert(1)//"), std::nullopt);
    // The markup still says "player01", so this shows that the read takes the field's current
    // value and not its attribute.
    Eval("document.getElementById('account').value='typed by user'");
    EXPECT_EQ(browser_->ReadFormField("account"), std::optional<QString>("typed by user"));

    // The page has replaced the outerHTML getter with one that returns "forged". The source must
    // still be the real markup, so reading it cannot depend on what the page's scripts have
    // redefined.
    const auto source = browser_->DocumentSource();
    ASSERT_TRUE(source.has_value());
    EXPECT_TRUE(source->startsWith("<html>")) << source->left(80).toStdString();
    EXPECT_TRUE(source->contains("<!--marker-1234-->"));
    EXPECT_TRUE(source->endsWith("</html>"));

    std::optional<QString> async;
    bool asyncDone = false;
    browser_->ReadFormFieldAsync("zone", [&](std::optional<QString> v) {
        async = v;
        asyncDone = true;
    });
    // The callback writes to local variables, so the test must wait for it before they go out of
    // scope.
    ASSERT_TRUE(WaitUntil([&] { return asyncDone; }));
    EXPECT_EQ(async, std::optional<QString>("25"));
}

// Inside a decision the engine cannot serve a nested loop: the blocking read must give up at
// once instead of hanging, and the asynchronous read still sees the page being left.
TEST_F(BrowserTest, ReadsInsideBeforeNavigateNeverBlock) {
    site_.Page("/login", "<html><body><input id='account' value='p1'></body></html>");
    site_.Page("/next", "<html><body>next</body></html>");
    Open("/login");
    // Neither an account nor the empty result of a read that gave up, so the check fails if the
    // handler did not run.
    std::optional<QString> blocking = QString("unset");
    // A read that waits spins an event loop, which runs what was posted before it; one that
    // gives up at once runs nothing. Unlike a stopwatch, this holds on a loaded machine.
    bool waited = false;
    std::optional<QString> async;
    bool asyncDone = false;
    QObject::connect(browser_.get(), &BrowserView::BeforeNavigate,
                     [&](const BrowserFrame&, const QString&, bool&) {
                         // Shared ownership, because the posted call normally runs after this
                         // handler has returned and its locals are gone.
                         auto posted = std::make_shared<bool>(false);
                         QMetaObject::invokeMethod(
                             browser_.get(), [posted] { *posted = true; }, Qt::QueuedConnection);
                         blocking = browser_->ReadFormField("account");
                         // The flag is kept once set, so a later navigation without a wait cannot
                         // hide an earlier one.
                         waited = waited || *posted;
                         browser_->ReadFormFieldAsync("account", [&](std::optional<QString> v) {
                             async = v;
                             asyncDone = true;
                         });
                     });
    Open("/next");
    EXPECT_EQ(blocking, std::nullopt);
    EXPECT_FALSE(waited) << "the read inside the decision waited in an event loop";
    ASSERT_TRUE(WaitUntil([&] { return asyncDone; }));
    // The new page has completed by now and has no such field, so "p1" can only have come from the
    // page being left.
    EXPECT_EQ(async, std::optional<QString>("p1"));
}

TEST_F(BrowserTest, SilentKeepsTheEngineFromShowingDialogs) {
    site_.Page("/dialogs", "<html><body><script>alert('hello');"
                           "document.title='confirm=' + confirm('sure?') + ' prompt=' + prompt('name?');"
                           "</script></body></html>");
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "not silent");
        int dialogsSeen = 0;
        QTimer closer;
        // A dialog stops the page's script until it is closed, and no user is there to do it. The
        // timer looks for one every 20 ms and closes it, so that the script can go on.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++dialogsSeen;
                modal->close();
            }
        });
        closer.start(20);
        browser_->SetSilent(silent);
        // The same address is opened in both passes, so the first pass's "document" line has to
        // go.
        log_.lines.clear();
        Open("/dialogs");
        // The script sets the title once confirm and prompt have both returned, so the title also
        // carries their answers.
        ASSERT_TRUE(WaitUntil([&] { return browser_->title().startsWith("confirm="); }));
        if (silent) {
            EXPECT_EQ(dialogsSeen, 0);
            // In silent mode the page gets the answers of a user who cancels: false from confirm
            // and null from prompt.
            EXPECT_EQ(browser_->title().toStdString(), "confirm=false prompt=null");
        } else {
            EXPECT_GE(dialogsSeen, 1);
        }
    }
}

// Scroll bars and the 3-D border follow the settings from the next navigation on; the current
// document keeps the look it was created with, and the page source is left untouched.
TEST_F(BrowserTest, HostFlagsTakeEffectAtTheNextNavigation) {
    // At 5000 pixels the content is far taller than the 480-pixel view, so a scroll bar shows
    // unless the settings hide it.
    site_.Page("/tall",
               "<html><body style='margin:0'><div style='height:5000px;width:10px'>tall</div></body></html>");
    auto scrollBarWidth = [&] {
        // innerWidth includes the scroll bar and the root element's clientWidth does not, so the
        // difference is the width of the bar, or 0 without one.
        return Eval("window.innerWidth - document.documentElement.clientWidth").toInt();
    };
    auto borderWidth = [&] {
        return Eval("getComputedStyle(document.documentElement).borderTopWidth").toString().toStdString();
    };
    Open("/tall");
    EXPECT_EQ(browser_->AppliedHostFlags(), 0u);
    EXPECT_GT(scrollBarWidth(), 0);
    EXPECT_EQ(borderWidth(), "2px");

    browser_->UISettings().enableScrollBars = false;
    browser_->UISettings().enable3DBorder = false;
    EXPECT_EQ(browser_->AppliedHostFlags(), 0u);
    EXPECT_GT(scrollBarWidth(), 0);

    // Open would look for a "document" line that the first load has already written, so the log is
    // cleared and the refresh is awaited by hand.
    log_.lines.clear();
    browser_->Refresh();
    ASSERT_TRUE(WaitUntil([&] { return log_.HasPrefix("document "); }));
    // 0xC is 0x8 for the hidden scroll bars plus 0x4 for the missing border.
    EXPECT_EQ(browser_->AppliedHostFlags(), 0xCu);
    EXPECT_EQ(scrollBarWidth(), 0);
    EXPECT_EQ(borderWidth(), "0px");
    const auto source = browser_->DocumentSource();
    ASSERT_TRUE(source.has_value());
    // The look is changed without a style element showing up in the source that callers read.
    EXPECT_FALSE(source->contains("<style"));
}

// Keys handed over by the game window's message filter reach the focused field of the page,
// and the link under the mouse becomes the status text.
TEST_F(BrowserTest, KeysReachThePageAndLinksShowInTheStatusText) {
    site_.Page("/form", "<html><body style='margin:0'><a id='link' href='/target' "
                        "style='display:block;width:300px;height:100px'>go</a>"
                        "<input id='field' value=''></body></html>");
    Open("/form");
    QStringList statusTexts;
    QObject::connect(browser_.get(), &BrowserView::StatusTextChange,
                     [&](const QString& text) { statusTexts << text; });
    // The view passes its focus to an inner widget that takes the page's input, so mouse events
    // have to be sent there and not to the view.
    QWidget* target = browser_->focusProxy();
    ASSERT_NE(target, nullptr);
    // Moves that come before the renderer is ready are dropped, so each position is sent again
    // until the status text follows.
    auto moveTo = [&](const QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
    };
    const QString linkUrl = QString::fromStdString(site_.Url("/target"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The link covers 300 by 100 pixels from the top left corner, so both points lie on
            // it, and going from one to the other is a real movement. The point (400, 300) used
            // further down lies outside it.
            moveTo({50, 50});
            moveTo({60, 55});
            return WaitUntil([&] { return statusTexts.contains(linkUrl); }, 500);
        },
        15000));
    ASSERT_TRUE(WaitUntil(
        [&] {
            moveTo({400, 300});
            // Leaving the link must clear the status text. last() needs a list that is not empty,
            // which the wait before this one has made sure of.
            return WaitUntil([&] { return statusTexts.last().isEmpty(); }, 500);
        },
        15000));

    // The keys go to the element that has the focus inside the page, so the page gets the focus
    // first and then its input field.
    browser_->FocusPage();
    Eval("document.getElementById('field').focus()");
    for (const char c : std::string("zone7")) {
        const QString text(QChar::fromLatin1(c));
        // Qt numbers the digit keys and the letter keys in sequence: "7" becomes Key_0 + 7 and "z"
        // becomes Key_A + 25, which is Key_Z. This holds for digits and lower-case letters, and
        // the test text uses nothing else.
        const int key =
            std::isdigit(static_cast<unsigned char>(c)) ? Qt::Key_0 + (c - '0') : Qt::Key_A + (c - 'a');
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        browser_->TranslateAccelerator(&press);
        browser_->TranslateAccelerator(&release);
    }
    EXPECT_TRUE(
        WaitUntil([&] { return browser_->ReadFormField("field") == std::optional<QString>("zone7"); }, 5000))
        << browser_->ReadFormField("field").value_or("<none>").toStdString();
}

// The context-menu switch is read at every right-click.
TEST_F(BrowserTest, ContextMenuSettingTakesEffectAtOnce) {
    // The page counts the right-clicks that reach it: the renderer drops input that comes before it
    // is ready, so a click the page never saw is sent again rather than read as "no menu".
    site_.Page("/menu", "<html><body style='height:400px'>right-click me<script>window.menus = 0;"
                        "addEventListener('contextmenu', () => ++window.menus);</script></body></html>");
    Open("/menu");
    auto rightClick = [&] {
        const QPoint at(50, 50);
        // The counter lives as long as the page and goes up with each click, so a new click is
        // known by a higher count and not by a fixed one.
        const int before = Eval("window.menus").toInt();
        const bool reached = test::ClickUntilSeen(
            browser_.get(), at, [&] { return Eval("window.menus").toInt() > before; }, 15000, 1500,
            Qt::RightButton);
        EXPECT_TRUE(reached) << "the page never saw the right-click";
        // Remembered before the menu is closed below. With the setting off, this waits the full
        // two seconds, because the absence of a menu has no event to wait for.
        const bool shown = WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
        // A click sent again while the first was only slow opens a second menu: let it come and go.
        Spin(300);
        while (QWidget* menu = QApplication::activePopupWidget()) {
            menu->close();
            Spin(100);
        }
        return shown;
    };
    ASSERT_NE(browser_->focusProxy(), nullptr);
    EXPECT_TRUE(rightClick());
    // No navigation follows the change, unlike the scroll bar and border settings, and the next
    // click must already obey it. The page still counts that click, since the setting holds back
    // the menu and not the page's event.
    browser_->UISettings().enableContextMenu = false;
    EXPECT_FALSE(rightClick());
    browser_->UISettings().enableContextMenu = true;
    EXPECT_TRUE(rightClick());
}

// Rest while hidden: the engine freezes an unseen idle page (its "freeze" event fires, no
// timer runs) and resumes it when shown, for a navigation and for a script read; a control
// that must keep running unseen never rests, and a page still loading rests only once done.
TEST_F(BrowserTest, AnUnseenPageRestsOnlyWhenAskedAndIdle) {
    // The list belongs to the document, so it starts empty again after each navigation.
    const std::string lifecycle =
        "<script>window.events = [];"
        "document.addEventListener('freeze', () => events.push('freeze'));"
        "document.addEventListener('resume', () => events.push('resume'));</script>";
    site_.Page("/still", "<html><body>still" + lifecycle + "</body></html>");
    site_.SlowPage("/slow", "<html><body>slow" + lifecycle + "</body></html>", 1500);
    // Reading the list runs a script in the page, which wakes a resting one; a call made while the
    // page is hidden therefore changes what it looks at.
    auto events = [&] { return Eval("events.join(',')").toString().toStdString(); };

    SCOPED_TRACE("a control that keeps running unseen");
    Open("/still");
    browser_->hide();
    // Rest while hidden has not been asked for yet, so half a second out of sight must leave the
    // page running.
    Spin(500);
    EXPECT_FALSE(browser_->Resting());
    browser_->show();
    EXPECT_EQ(events(), "");

    SCOPED_TRACE("an idle page rests once hidden and resumes when shown");
    browser_->SetRestWhileHidden(true);
    EXPECT_FALSE(browser_->Resting()) << "a page in sight never rests";
    browser_->hide();
    ASSERT_TRUE(WaitUntil([&] { return browser_->Resting(); }, 5000));
    browser_->show();
    EXPECT_FALSE(browser_->Resting());
    EXPECT_EQ(events(), "freeze,resume");

    SCOPED_TRACE("a script read wakes the resting page and it rests again");
    browser_->hide();
    ASSERT_TRUE(WaitUntil([&] { return browser_->Resting(); }, 5000));
    // Answered at all: a frozen page would run no script (its "resume" may come after the read).
    EXPECT_EQ(events().rfind("freeze,resume,freeze", 0), 0u);
    EXPECT_TRUE(WaitUntil([&] { return browser_->Resting(); }, 5000));

    SCOPED_TRACE("a navigation of the unseen page loads it, then it rests");
    const std::string slow = site_.Url("/slow");
    auto loadsThenRests = [&](bool hideWhileLoading) {
        log_.lines.clear();
        browser_->Navigate(QString::fromStdString(slow));
        // Starting a navigation must wake the page at once, before its first event arrives.
        EXPECT_FALSE(browser_->Resting());
        ASSERT_TRUE(WaitUntil([&] { return log_.Has("begin"); }));
        if (hideWhileLoading)
            browser_->hide();
        // The server answers after 1500 ms, so 600 ms from "begin" is still in the middle of the
        // load, hidden or not.
        Spin(600);
        EXPECT_FALSE(browser_->Resting()) << "frozen while it loads, it would never finish";
        ASSERT_TRUE(WaitUntil([&] { return log_.Has("document " + slow); }));
        ASSERT_TRUE(WaitUntil([&] { return browser_->Resting(); }, 5000));
        browser_->show();
        // One freeze and one resume: the new document has rested once and was woken by show(), and
        // what the page before it recorded is gone.
        EXPECT_EQ(events(), "freeze,resume");
    };
    // The browser is still hidden from the step before, so this load runs unseen from its start.
    // The lambda ends by showing the browser, which lets the second call begin in sight and hide
    // it halfway through the load.
    loadsThenRests(false);
    SCOPED_TRACE("hidden while it loads, it rests once the load is done");
    loadsThenRests(true);
}

} // namespace
} // namespace quorvane
