#pragma once
// Readies the Flash player before the first game page asks for it. The player's WebAssembly
// (about 14 MB) takes a second or more to compile; the engine compiles a module only once per
// renderer process while some page holds it, and the pages of one site share a process (see
// GiveEachSiteOneRendererProcess). While the portal is on screen, a page nobody sees, a document
// of the portal's origin, has the player play an empty movie, which makes it choose, fetch and
// compile its module the way every game page's player will; the page then rests (frozen, nothing
// runs) and holds the module for the run. Every game page of the portal's site then starts its
// player without the compile.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <string>

class QWebEnginePage;

namespace quorvane {

class FlashPlayerWarmUp : public QObject {
    Q_OBJECT
public:
    explicit FlashPlayerWarmUp(QObject* parent = nullptr);
    ~FlashPlayerWarmUp() override;

    // Starts once (later calls do nothing): a hidden page of `originPage`'s profile, a document of
    // the origin `originPage` shows (a host the player is installed for, so that the page gets
    // it), plays the empty movie. The document comes from `originPage` as a blob of that origin:
    // with a process per site the engine cannot give a page a document of a web origin that no
    // server sent (setHtml with a base address ends the browser process). A page the player
    // does not reach within `deadlineMs`, or an origin page that has moved to another origin
    // meanwhile, leaves the player not readied.
    void Start(QWebEnginePage* originPage, int deadlineMs = 60000);
    // The module is compiled and held.
    bool Warm() const { return warm_; }
    // The hidden page while it lives.
    const QWebEnginePage* Page() const { return page_; }

signals:
    void finished(bool warm);

private:
    void Load(const QUrl& origin, const QString& blobUrl);
    void Finish(bool warm, const std::string& why = {});

    QWebEnginePage* page_ = nullptr;
    QTimer deadline_;
    QElapsedTimer clock_;
    bool started_ = false;
    bool warm_ = false;
};

// The hidden page's document: an empty movie (one frame, nothing on it) and a script that sets the
// title to kFlashPlayerWarmTitle once the player has loaded it, then removes the movie (the
// compiled module stays with the page). It frees its own blob as it starts.
QString FlashPlayerWarmUpPage();
inline constexpr char kFlashPlayerWarmTitle[] = "quorvane-flash-player-warm";

} // namespace quorvane
