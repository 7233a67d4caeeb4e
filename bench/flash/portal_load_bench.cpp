// What the bundled Flash player costs a page without a movie: the demo portal's load (load() to
// loadFinished) in a browser control with EnableFlashPlayer against the same control on a
// profile without the player, both from one local server in this run. Rounds alternate; every
// load gets fresh off-the-record profiles, so neither side starts with a warm cache.
// Usage: flash_portal_load_bench [rounds]   (prints medians and the ratio)
#include "bench/bench_util.h"
#include "browser/browser_view.h"
#include "browser/flash_player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineProfile>
#include <algorithm>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using quorvane::bench::Median;
using quorvane::bench::ReadPage;

// Milliseconds from load() to loadFinished; -1 after 30 s or a failed load.
double TimeToLoadFinished(quorvane::BrowserView& view, const QString& url) {
    QEventLoop loop;
    QElapsedTimer clock;
    double result = -1;
    auto c = QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) {
        result = ok ? clock.nsecsElapsed() / 1e6 : -1;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    clock.start();
    view.load(QUrl(url));
    loop.exec();
    QObject::disconnect(c);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    quorvane::RegisterFlashPlayerScheme();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string portal = ReadPage(QUORVANE_DEMO_PAGES, "portal.html"),
                      css = ReadPage(QUORVANE_DEMO_PAGES, "site.css");
    if (portal.empty() || css.empty()) {
        std::fprintf(stderr, "demo pages missing under %s\n", QUORVANE_DEMO_PAGES);
        return 1;
    }

    httplib::Server site;
    site.Get("/micro", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(portal, "text/html; charset=utf-8");
    });
    site.Get("/static/site.css", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(css, "text/css; charset=utf-8");
    });
    const int port = site.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { site.listen_after_bind(); });
    const QString url = QString("http://127.0.0.1:%1/micro").arg(port);

    std::vector<double> with, without;
    for (int round = 0; round < rounds + 1; ++round) {
        for (const bool player : {round % 2 == 0, round % 2 != 0}) {
            auto profile = std::make_unique<QWebEngineProfile>();
            if (player) {
                quorvane::FlashPlayerSettings settings;
                settings.allowedHosts = {QString("127.0.0.1:%1").arg(port)};
                if (!quorvane::EnableFlashPlayer(profile.get(), settings)) {
                    std::fprintf(stderr, "player files missing\n");
                    return 1;
                }
            }
            auto view = std::make_unique<quorvane::BrowserView>(nullptr, profile.get());
            view->resize(847, 487);
            view->show();
            const double ms = TimeToLoadFinished(*view, url);
            view.reset();
            profile.reset();
            if (ms < 0) {
                std::fprintf(stderr, "the portal never finished loading\n");
                return 1;
            }
            // Round 0 warms the engine's processes for both sides and is not counted.
            if (round > 0)
                (player ? with : without).push_back(ms);
        }
    }
    site.stop();
    serving.join();

    const double a = Median(with), b = Median(without);
    std::printf("rounds %d\nportal with the player median %.1f ms\n", rounds, a);
    std::printf("portal without the player median %.1f ms\nratio %.3f (goal <= 1.05)\n", b, a / b);
    return 0;
}
