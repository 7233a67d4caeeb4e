// Where the real engine runs each page's and frame's work with the launcher's renderer switches:
// a frame of another site in a renderer process other than its page's, the pages of one site in
// one. Which process did a frame's work is read from /proc: the frame fills a large buffer, and
// the renderer whose anonymous memory grew by it is the frame's.
#include "browser/browser_view.h"
#include "browser/local_site.h"
#include "support/page_driver.h"

#include <QDir>
#include <QFile>
#include <QWebEngineProfile>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <unistd.h>

namespace quorvane {
namespace {

constexpr int kFrameBufferMiB = 256;

QByteArray ProcFile(long pid, const char* name) {
    QFile file(QString("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

long ParentOf(long pid) {
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const QByteArray stat = ProcFile(pid, "stat");
    const int end = stat.lastIndexOf(')');
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    return end < 0 || fields.size() < 2 ? -1 : fields[1].toLong();
}

// Anonymous memory in KiB, swapped out included.
long AnonKiB(long pid) {
    long kib = 0;
    for (const QByteArray& line : ProcFile(pid, "status").split('\n'))
        if (line.startsWith("RssAnon:") || line.startsWith("VmSwap:"))
            kib += line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong();
    return kib;
}

// The engine's renderers of this process (children of its zygotes, which are ours) and their
// anonymous memory.
std::map<long, long> Renderers() {
    std::map<long, long> out;
    const long self = ::getpid();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const long pid = entry.toLong(&number);
        if (!number || !ProcFile(pid, "cmdline").contains("QtWebEngineProcess"))
            continue;
        const long parent = ParentOf(pid);
        if (parent != self && ParentOf(parent) == self)
            out[pid] = AnonKiB(pid);
    }
    return out;
}

// The renderer whose anonymous memory grew by most of the frame's buffer since `before`, or 0.
long ProcessThatGrew(const std::map<long, long>& before) {
    for (const auto& [pid, kib] : Renderers()) {
        const auto old = before.find(pid);
        if (kib - (old == before.end() ? 0 : old->second) >= kFrameBufferMiB * 1024 * 3 / 4)
            return pid;
    }
    return 0;
}

class RendererProcessesTest : public ::testing::Test {
protected:
    std::unique_ptr<BrowserView> Open(const std::string& url) {
        auto view = std::make_unique<BrowserView>(nullptr, &profile_);
        view->resize(400, 300);
        view->show();
        view->Navigate(QString::fromStdString(url));
        EXPECT_TRUE(test::WaitForLoad(view.get(), 15000)) << url;
        return view;
    }

    LocalSite site_;
    QWebEngineProfile profile_;
};

// 127.0.0.1 and localhost are two sites: the portal's advertisement frame does its work outside
// the portal's process.
TEST_F(RendererProcessesTest, FrameOfAnotherSiteRunsInARendererOfItsOwn) {
    site_.Page("/frame.html", "<script>window.buffer = new Uint8Array(" + std::to_string(kFrameBufferMiB) +
                                  " << 20).fill(7); parent.postMessage('filled', '*');</script>");
    site_.Page("/portal.html", "<html><body><script>window.filled = '';"
                               "addEventListener('message', e => { window.filled = e.data; });</script>"
                               "<iframe src='" +
                                   site_.OtherHostUrl("/frame.html") + "'></iframe></body></html>");
    const std::map<long, long> before = Renderers();
    auto portal = Open(site_.Url("/portal.html"));
    ASSERT_TRUE(test::WaitUntil(
        [&] { return test::EvalText(portal.get(), "window.filled", 5000) == "filled"; }, 30000));
    const long page = portal->page()->renderProcessPid();
    const long frame = ProcessThatGrew(before);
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
