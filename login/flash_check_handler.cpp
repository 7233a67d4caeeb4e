#include "login/flash_check_handler.h"

#include "base/failure_log.h"
#include "browser/browser_view.h"

#include <QMetaObject>
#include <QTimer>

namespace quorvane {

FlashCheckHandler::FlashCheckHandler(BrowserView* browser, FlashCheckSettings settings, QObject* parent)
    : QObject(parent), browser_(browser), settings_(std::move(settings)), quiet_(new QTimer(this)) {
    quiet_->setSingleShot(true);
    quiet_->setInterval(kFlashCheckQuietMs);
    connect(quiet_, &QTimer::timeout, this, &FlashCheckHandler::Answered);
    connect(browser, &BrowserView::BeforeNavigate, this, &FlashCheckHandler::OnBeforeNavigate,
            Qt::DirectConnection);
    connect(browser, &BrowserView::DocumentComplete, this,
            [this](const BrowserFrame& frame, const QString&) { OnDocumentComplete(frame); });
}

void FlashCheckHandler::SetQuietPeriod(int ms) {
    quiet_->setInterval(ms);
}

void FlashCheckHandler::OnDocumentComplete(const BrowserFrame& frame) {
    if (frame.IsTopLevel() && !offering_)
        quiet_->start();
}

void FlashCheckHandler::Answered() {
    if (offering_ || !answered_)
        return;
    // Once: the owner releases the browser, and this handler with it.
    auto answered = std::move(answered_);
    answered_ = nullptr;
    answered();
}

void FlashCheckHandler::Start() {
    if (!browser_)
        return;
    try {
        browser_->SetSilent(true);
        browser_->Navigate(QString::fromStdString(FlashCheckStartUrl()));
    } catch (...) {
        LogCurrentFailure("opening the Flash check page");
    }
    browser_->setGeometry(-100, -100, 0, 0);
}

void FlashCheckHandler::OnBeforeNavigate(const BrowserFrame& frame, const QString& url, bool& cancel) {
    std::string address = url.toStdString();
    // The page is still at work: the quiet period starts again once its next document is complete.
    if (frame.IsTopLevel())
        quiet_->stop();
    try {
        if (!FlashCheckCancels(address, settings_))
            return;
    } catch (...) {
        LogCurrentFailure("reading the Flash check address");
        return;
    }
    cancel = true;
    QMetaObject::invokeMethod(
        this, [this, address] { Offer(address); }, Qt::QueuedConnection);
}

void FlashCheckHandler::Offer(const std::string& url) {
    // A page that keeps navigating while the question is open gets one question at a time.
    if (offering_)
        return;
    offering_ = true;
    try {
        OfferFlashDownload(url, settings_);
    } catch (...) {
        LogCurrentFailure("offering the Flash download");
    }
    offering_ = false;
    // The cancelled navigation left the check page as it was: the quiet period runs from here.
    quiet_->start();
}

FlashCheckHandler* StartFlashCheck(BrowserView* checkBrowser, std::function<void()> placeLoginWindows,
                                   std::function<void(bool up)> messageBoxUp,
                                   std::function<void()> answered) {
    if (!checkBrowser)
        return nullptr;
    FlashCheckSettings settings = FlashCheckSettings::FromProgram();
    settings.placeLoginWindows = std::move(placeLoginWindows);
    settings.messageBoxUp = std::move(messageBoxUp);
    auto* handler = new FlashCheckHandler(checkBrowser, std::move(settings), checkBrowser);
    handler->OnAnswered(std::move(answered));
    handler->Start();
    return handler;
}

} // namespace quorvane
