#pragma once
// Runs the Flash check in a hidden browser: starts the check page and handles the
// browser's navigations. The navigation decision is taken inside the engine's callback;
// the prompt follows from the event loop, since no modal box may run inside the engine.
// The check has answered once its page has sat still for a quiet period (no navigation, no
// prompt open, its document complete): then whoever owns the browser may release it, since
// an idle page still costs a renderer process and its wake-ups.
#include "login/flash_check.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QTimer;

namespace quorvane {

class BrowserFrame;
class BrowserView;

class FlashCheckHandler : public QObject {
public:
    // Handles every navigation of `browser` (not owned; it should outlive this object or
    // be its parent).
    FlashCheckHandler(BrowserView* browser, FlashCheckSettings settings, QObject* parent = nullptr);

    // Silent, the check page with the operator's name, then out of sight at (-100, -100)
    // with no size, also when opening failed.
    void Start();

    void OnBeforeNavigate(const BrowserFrame& frame, const QString& url, bool& cancel);

    FlashCheckSettings& Settings() { return settings_; }

    // Called once, from the event loop, when the check has answered. It may delete the
    // browser (and with it this handler) at once.
    void OnAnswered(std::function<void()> answered) { answered_ = std::move(answered); }
    // How long the page must sit still to count as answered.
    void SetQuietPeriod(int ms);

private:
    void Offer(const std::string& url);
    void OnDocumentComplete(const BrowserFrame& frame);
    void Answered();

    QPointer<BrowserView> browser_;
    FlashCheckSettings settings_;
    QTimer* quiet_ = nullptr;
    std::function<void()> answered_;
    bool offering_ = false;
};

// The check page's document must have been complete this long, with no navigation and no
// prompt, before the check counts as answered: a check page acts at its load (the demo's
// after 200 ms); one that waits longer would find its page released.
inline constexpr int kFlashCheckQuietMs = 5000;

// The login window's start of the check: a handler owned by `checkBrowser`, with the
// program's settings, `placeLoginWindows` as the stacking rule and `messageBoxUp` told of the
// prompt, started at once; `answered` (may be empty) is told when the check has answered.
FlashCheckHandler* StartFlashCheck(BrowserView* checkBrowser, std::function<void()> placeLoginWindows,
                                   std::function<void(bool up)> messageBoxUp,
                                   std::function<void()> answered = {});

} // namespace quorvane
