// Time from load() to the demo movie's first frame (its constructor calls the page, which sets
// the title) with the launcher's facility against a bare QWebEngineView whose page loads the same
// player files with a plain <script> from a local file server.
// The facility runs as in the launcher: a renderer process per site, shared by the pages of one
// site, one profile for the run with EnableFlashPlayer, a portal page of the game's site, and the
// player readied by FlashPlayerWarmUp from it before the first game page (the launcher does that
// while the portal is shown). Each game start is a new view on that
// profile: the first start, then the later ones. Every bare round gets a fresh off-the-record
// profile, as a browser without the facility would start.
// Usage: flash_first_frame_bench [rounds]   (prints medians and the ratios)
#include "bench/bench_util.h"
#include "browser/browser_view.h"
#include "browser/flash_player.h"
#include "browser/flash_player_warm_up.h"
#include "browser/renderer_processes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using quorvane::bench::Median;

const char kConfig[] =
    "{autoplay:'on',unmuteOverlay:'hidden',splashScreen:false,warnOnUnsupportedContent:false,"
    "showSwfDownload:false,letterbox:'on',logLevel:'error'}";

std::string Page(const std::string& head) {
    return "<html><head><title>start</title>" + head +
           "</head><body style='margin:0'><script>function "
           "quorvaneMovieReady(){document.title='ready';}</script>"
           "<embed src='/demo.swf' type='application/x-shockwave-flash' width='640' height='100'"
           " allowScriptAccess='always' flashvars='zoneid=1&player=p&cmdurl=/c.html'></body></html>";
}

// Milliseconds from load() to the title "ready"; -1 after 60 s.
double TimeToFirstFrame(QWebEngineView& view, const QString& url) {
    QEventLoop loop;
    QElapsedTimer clock;
    double result = -1;
    auto c = QObject::connect(view.page(), &QWebEnginePage::titleChanged, [&](const QString& title) {
        if (title == "ready") {
            result = clock.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    clock.start();
    view.load(QUrl(url));
    loop.exec();
    QObject::disconnect(c);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    quorvane::RegisterFlashPlayerScheme();
    quorvane::GiveEachSiteOneRendererProcess();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const QString playerDir = quorvane::FlashPlayerDefaultDir();

    QFile movieFile(QUORVANE_DEMO_MOVIE);
    if (!movieFile.open(QIODevice::ReadOnly) || !QFile::exists(playerDir + "/ruffle.js")) {
        std::fprintf(stderr, "demo movie or player files missing\n");
        return 1;
    }
    const std::string movie = movieFile.readAll().toStdString();

    httplib::Server files;
    files.set_mount_point("/", playerDir.toStdString());
    files.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
    files.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    const int filesPort = files.bind_to_any_port("127.0.0.1");
    std::thread filesThread([&] { files.listen_after_bind(); });

    httplib::Server site;
    const std::string barePage = Page(
        "<script>window.RufflePlayer={config:" + std::string(kConfig) +
        "};</script><script src='http://127.0.0.1:" + std::to_string(filesPort) + "/ruffle.js'></script>");
    const std::string ourPage = Page("");
    site.Get("/bare.html", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(barePage, "text/html");
    });
    site.Get("/ours.html",
             [&](const httplib::Request&, httplib::Response& res) { res.set_content(ourPage, "text/html"); });
    site.Get("/portal.html", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>portal</title></head><body>portal</body></html>", "text/html");
    });
    site.Get("/demo.swf", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(movie, "application/x-shockwave-flash");
    });
    const int sitePort = site.bind_to_any_port("127.0.0.1");
    std::thread siteThread([&] { site.listen_after_bind(); });
    const QString origin = QString("http://127.0.0.1:%1").arg(sitePort);

    // The launcher's profile for the run, readied as while the portal is on screen.
    QWebEngineProfile launcherProfile;
    {
        quorvane::FlashPlayerSettings settings;
        settings.allowedHosts = {QString("127.0.0.1:%1").arg(sitePort)};
        quorvane::EnableFlashPlayer(&launcherProfile, settings);
    }
    QWebEnginePage portal(&launcherProfile);
    {
        QEventLoop loop;
        QObject::connect(&portal, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
        portal.load(QUrl(origin + "/portal.html"));
        loop.exec();
    }
    quorvane::FlashPlayerWarmUp warmUp;
    {
        QEventLoop loop;
        QObject::connect(&warmUp, &quorvane::FlashPlayerWarmUp::finished, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        warmUp.Start(&portal);
        loop.exec();
        if (!warmUp.Warm()) {
            std::fprintf(stderr, "the player was never readied\n");
            return 1;
        }
        std::printf("player readied in %lld ms (off the game's path: while the portal shows)\n",
                    static_cast<long long>(clock.elapsed()));
    }

    std::vector<double> ours, bare;
    double firstStart = -1;
    for (int round = 0; round < rounds + 1; ++round) {
        for (const bool facility : {round % 2 == 0, round % 2 != 0}) {
            // Round 0 starts the bare side's engine processes and is not counted for it.
            std::unique_ptr<QWebEngineProfile> profile;
            std::unique_ptr<QWebEngineView> view;
            if (facility) {
                view = std::make_unique<quorvane::BrowserView>(nullptr, &launcherProfile);
            } else {
                profile = std::make_unique<QWebEngineProfile>();
                view = std::make_unique<QWebEngineView>();
                view->setPage(new QWebEnginePage(profile.get(), view.get()));
            }
            view->resize(800, 600);
            view->show();
            const double ms = TimeToFirstFrame(*view, origin + (facility ? "/ours.html" : "/bare.html"));
            view.reset();
            profile.reset();
            if (ms < 0) {
                std::fprintf(stderr, "%s: the movie's first frame never came\n",
                             facility ? "facility" : "bare");
                return 1;
            }
            if (facility && firstStart < 0)
                firstStart = ms;
            else if (facility)
                ours.push_back(ms);
            else if (round > 0)
                bare.push_back(ms);
        }
    }
    files.stop();
    site.stop();
    filesThread.join();
    siteThread.join();

    const double a = Median(ours), b = Median(bare);
    std::printf("rounds %d\n", rounds);
    std::printf("facility, first game start of the run %.1f ms\n", firstStart);
    std::printf("facility, later game starts median %.1f ms\n", a);
    std::printf("bare QWebEngineView + <script> median %.1f ms\n", b);
    std::printf("first start ratio %.3f (goal <= 0.5)\nlater starts ratio %.3f (goal <= 0.25)\n",
                firstStart / b, a / b);
    return 0;
}
