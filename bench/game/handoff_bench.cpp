// Time from the game-boot hand-off to the game page's DocumentComplete in the game window,
// against loading the same page in a bare QWebEngineView, both measured in this run on the
// same local server. The hand-off is what the login window does with a game-boot address:
// store it as gameUrl, show the game window (whose first showing places it and opens the
// address) and call NavigateGame with the address once more.
// Usage: game_handoff_bench [rounds]   (prints medians and the ratio)
#include "app/operator_config.h"
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "bench/bench_util.h"
#include "browser/browser_view.h"
#include "game/game_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <httplib.h>
#include <thread>
#include <vector>

namespace {

using quorvane::bench::Median;

std::string GamePage() {
    std::string html = "<html><head><title>game</title></head><body><div id=stage>";
    for (int i = 0; i < 400; ++i)
        html += "<p class=row>zone row " + std::to_string(i) + " lorem ipsum dolor sit amet</p>";
    html += "</div><script>var n=0; for (var i=0;i<20000;i++) n+=i; "
            "document.title='ready'+n;</script></body></html>";
    return html;
}

template <typename Start, typename Connect> double TimeOnce(Start start, Connect connectDone) {
    QEventLoop loop;
    bool done = false;
    connectDone([&] {
        done = true;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    start();
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    return done ? t.nsecsElapsed() / 1e6 : -1;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("TMPDIR", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    httplib::Server server;
    const std::string page = GamePage();
    server.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(page, "text/html; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string host = "127.0.0.1:" + std::to_string(port);

    quorvane::BuildProfile p = quorvane::MakeProfile(host, host);
    quorvane::DeriveNames(p);
    p.updateLogPath = (home.path() + "/log.txt").toStdString();
    p.updateParamPath = (home.path() + "/param.ini").toStdString();
    quorvane::StartUpProfile() = p;

    std::vector<double> ours, bare;
    for (int i = 0; i < rounds + 1; ++i) { // the first round warms the engine up and is dropped
        const QString url =
            QString::fromStdString("http://" + host + "/fennic_gameboot.php?zoneid=5&r=" + std::to_string(i));
        {
            quorvane::GameWindow game;
            double ms = TimeOnce(
                [&] {
                    game.show();
                    game.NavigateGame(url);
                },
                [&](auto done) {
                    QObject::connect(game.GameBrowser(), &quorvane::BrowserView::DocumentComplete, &game,
                                     [done](const quorvane::BrowserFrame& f, const QString&) {
                                         if (f.IsTopLevel())
                                             done();
                                     });
                });
            if (i > 0)
                ours.push_back(ms);
        }
        {
            // The same browser profile as the game window, so both load with the same cache rules.
            QWebEngineView view;
            view.setPage(new QWebEnginePage(quorvane::BrowserView::ApplicationProfile(), &view));
            view.resize(1664, 880);
            view.show();
            double ms = TimeOnce([&] { view.load(QUrl(url + "&bare=1")); },
                                 [&](auto done) {
                                     QObject::connect(&view, &QWebEngineView::loadFinished, &view,
                                                      [done](bool) { done(); });
                                 });
            if (i > 0)
                bare.push_back(ms);
        }
    }
    server.stop();
    serving.join();
    const double o = Median(ours), b = Median(bare);
    std::printf("game window hand-off %.1f ms, bare QWebEngineView %.1f ms (medians of %d); "
                "time ratio game/bare = %.2f (goal <= 1.10)\n",
                o, b, rounds, b > 0 ? o / b : 0.0);
    return 0;
}
