// Time from the portal's renderer process ended (SIGKILL, as the out-of-memory killer sends it)
// to the portal painted again, against the reload command's fresh load of the same page in the
// same view, rounds alternating, both in this run on one local server. Both go the launcher's
// road: the view's request to the session core, whose answer (LoadPortal) the view carries out.
// "Painted" is the page's second animation frame after its script ran.
// Usage: portal_renderer_end_bench [rounds]   (prints medians and the ratio)
#include "app/session_core.h"
#include "base/build_profile.h"
#include "bench/bench_util.h"
#include "browser/browser_view.h"
#include "browser/renderer_processes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <httplib.h>
#include <thread>
#include <vector>

namespace {

using namespace quorvane;
using bench::Median;
using bench::ReadPage;

constexpr char kPaintedProbe[] = "<script>requestAnimationFrame(function(){requestAnimationFrame(function(){"
                                 "document.title='painted '+performance.timeOrigin;});});</script>";

// The launcher's carrying of the core's answer for the portal: its browser loads the address.
void Carry(const Effects& effects, BrowserView& portal) {
    for (const Effect& effect : effects)
        if (const auto* load = std::get_if<effects::LoadPortal>(&effect))
            portal.Navigate(QString::fromStdString(load->url));
}

// Milliseconds from `start` until the view's title names a new painted document; -1 after 30 s.
template <typename Start> double UntilPainted(BrowserView& view, Start start) {
    const QString before = view.title();
    QEventLoop loop;
    double result = -1;
    QElapsedTimer clock;
    auto c = QObject::connect(&view, &QWebEngineView::titleChanged, [&](const QString& title) {
        if (title.startsWith(QLatin1String("painted ")) && title != before) {
            result = clock.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    clock.start();
    start();
    loop.exec();
    QObject::disconnect(c);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("TMPDIR", home.path().toUtf8());
    GiveEachSiteOneRendererProcess();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    std::string portalPage = ReadPage(QUORVANE_DEMO_PAGES, "portal.html");
    const std::string css = ReadPage(QUORVANE_DEMO_PAGES, "site.css");
    if (portalPage.empty() || css.empty()) {
        std::fprintf(stderr, "demo pages missing under %s\n", QUORVANE_DEMO_PAGES);
        return 1;
    }
    const size_t end = portalPage.rfind("</body>");
    portalPage.insert(end == std::string::npos ? portalPage.size() : end, kPaintedProbe);
    httplib::Server server;
    server.Get("/micro", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(portalPage, "text/html; charset=utf-8");
    });
    server.Get(".*\\.css",
               [&](const httplib::Request&, httplib::Response& res) { res.set_content(css, "text/css"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string host = "127.0.0.1:" + std::to_string(port);

    BuildProfile profile = MakeProfile(host, host);
    profile.portalUrl = "http://" + host + "/micro";
    SessionCore core(profile);
    WindowFacts facts;
    facts.loginWindowShowing = true;
    facts.loginBrowserExists = true;

    BrowserView portal;
    portal.resize(672, 384);
    portal.show();
    QObject::connect(&portal, &BrowserView::RendererEnded, &portal, [&](RendererEnd how, int code) {
        Carry(core.Handle(LoginRequest{requests::PortalRendererEnded{RendererEndReason(how, code)}}, facts),
              portal);
    });
    const auto reload = [&] {
        Carry(core.Handle(LauncherRequest{SharedRequest{requests::Reload{}}}, facts), portal);
    };
    if (UntilPainted(portal, reload) < 0) {
        std::fprintf(stderr, "the portal never painted\n");
        return 1;
    }

    std::vector<double> fresh, back;
    for (int i = 0; i < rounds; ++i) {
        // Each end long after the one before: the guard against renderers that keep ending
        // stays out of the way.
        facts.nowMs += 2 * kRendererGuardMs;
        const double f = UntilPainted(portal, reload);
        const double b = UntilPainted(
            portal, [&] { ::kill(static_cast<pid_t>(portal.page()->renderProcessPid()), SIGKILL); });
        if (f < 0 || b < 0) {
            std::fprintf(stderr, "round %d: no painted portal (fresh %.1f, after the end %.1f)\n", i, f, b);
            return 1;
        }
        fresh.push_back(f);
        back.push_back(b);
    }
    server.stop();
    serving.join();
    const double f = Median(fresh), b = Median(back);
    std::printf("fresh load of the portal: median %.1f ms over %d rounds\n", f, rounds);
    std::printf("renderer ended to the portal painted again: median %.1f ms\n", b);
    std::printf("ratio (ended / fresh): %.3f\n", b / f);
    return 0;
}
