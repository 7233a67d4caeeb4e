// Loads one address in a plain QWebEngineView of the launcher's browser size (or WIDTHxHEIGHT)
// and prints "loaded" when the page has finished, then keeps running until killed (the
// benchmark reads its memory at that moment).
// Usage: bare_webview URL [WIDTHxHEIGHT]
#include <QApplication>
#include <QWebEngineView>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_webview URL [WIDTHxHEIGHT]\n");
        return 2;
    }
    int width = 847, height = 487;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "bad size %s\n", argv[2]);
        return 2;
    }
    QWebEngineView view;
    view.resize(width, height);
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
        std::printf("loaded %d\n", ok ? 1 : 0);
        std::fflush(stdout);
    });
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}
