#pragma once
// Runs the Flash check in a hidden browser: starts the check page and handles the
// browser's navigations. The navigation decision is taken inside the engine's callback;
// the prompt follows from the event loop, since no modal box may run inside the engine.
#include "login/flash_check.h"

#include <QObject>
#include <QPointer>
#include <QString>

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

private:
    void Offer(const std::string& url);

    QPointer<BrowserView> browser_;
    FlashCheckSettings settings_;
    bool offering_ = false;
};

// The login window's start of the check: a handler owned by `checkBrowser`, with the
// program's settings, `placeLoginWindows` as the stacking rule and `messageBoxUp` told of the
// prompt, started at once.
FlashCheckHandler* StartFlashCheck(BrowserView* checkBrowser, std::function<void()> placeLoginWindows,
                                   std::function<void(bool up)> messageBoxUp);

} // namespace quorvane
