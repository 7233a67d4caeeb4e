// Loads one address in a plain QWebEngineView of the launcher's browser size (or WIDTHxHEIGHT)
// and prints "loaded" when the page has finished, then keeps running until killed (the
// benchmark reads its memory at that moment). A line "hide" on its standard input hides the
// view, as the launcher's boss key hides its window, for the idle benchmark's hidden peer.
// With --disk-profile the page gets a profile kept on disk with a disk HTTP cache, as the
// launcher's pages do (its portal's cookies survive a run), instead of the default in-memory one.
// Usage: bare_webview [--disk-profile] URL [WIDTHxHEIGHT]
#include <QApplication>
#include <QSocketNotifier>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool diskProfile = argc > 1 && std::strcmp(argv[1], "--disk-profile") == 0;
    if (diskProfile) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_webview [--disk-profile] URL [WIDTHxHEIGHT]\n");
        return 2;
    }
    int width = 847, height = 487;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "bad size %s\n", argv[2]);
        return 2;
    }
    // Made only when asked for: a second profile is work of its own for the engine.
    std::unique_ptr<QWebEngineProfile> profile;
    QWebEngineView view;
    if (diskProfile) {
        profile = std::make_unique<QWebEngineProfile>(QStringLiteral("bare"));
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        view.setPage(new QWebEnginePage(profile.get(), &view));
    }
    view.resize(width, height);
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
        std::printf("loaded %d\n", ok ? 1 : 0);
        std::fflush(stdout);
    });
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0)
            commands.setEnabled(false);
        else if (std::strncmp(line, "hide", 4) == 0)
            view.hide();
    });
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}
