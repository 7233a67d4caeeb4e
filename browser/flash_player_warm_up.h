#pragma once
// Readies the Flash player before the first game page asks for it. The player's WebAssembly
// (about 14 MB) takes a second or more to compile; the engine compiles a module only once per
// renderer process while some page holds it (see ShareOneRendererProcess). While the portal is on
// screen, a page nobody sees has the player play an empty movie, which makes it choose, fetch and
// compile its module the way every game page's player will; the page then rests (frozen, nothing
// runs) and holds the module for the run. Every game page then starts its player without the
// compile.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>

class QWebEnginePage;
class QWebEngineProfile;

namespace quorvane {

class FlashPlayerWarmUp : public QObject {
    Q_OBJECT
public:
    explicit FlashPlayerWarmUp(QObject* parent = nullptr);
    ~FlashPlayerWarmUp() override;

    // Starts once (later calls do nothing): a hidden page of `profile`, a document of `origin` (a
    // host the player is installed for, so that the page gets it), plays the empty movie. A page
    // the player does not reach within `deadlineMs` is released and the player is not readied.
    void Start(QWebEngineProfile* profile, const QUrl& origin, int deadlineMs = 60000);
    // The module is compiled and held.
    bool Warm() const { return warm_; }

signals:
    void finished(bool warm);

private:
    void Finish(bool warm);

    QWebEnginePage* page_ = nullptr;
    QTimer deadline_;
    QElapsedTimer clock_;
    bool started_ = false;
    bool warm_ = false;
};

// The hidden page's document: an empty movie (one frame, nothing on it) and a script that sets the
// title to kFlashPlayerWarmTitle once the player has loaded it, then removes the movie (the
// compiled module stays with the page).
QString FlashPlayerWarmUpPage();
inline constexpr char kFlashPlayerWarmTitle[] = "quorvane-flash-player-warm";

} // namespace quorvane
