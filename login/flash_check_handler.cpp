#include "login/flash_check_handler.h"

#include "base/failure_log.h"
#include "browser/browser_view.h"

#include <QMetaObject>

namespace quorvane {

FlashCheckHandler::FlashCheckHandler(BrowserView* browser, FlashCheckSettings settings, QObject* parent)
    : QObject(parent), browser_(browser), settings_(std::move(settings)) {
    connect(browser, &BrowserView::BeforeNavigate, this, &FlashCheckHandler::OnBeforeNavigate,
            Qt::DirectConnection);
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

void FlashCheckHandler::OnBeforeNavigate(const BrowserFrame&, const QString& url, bool& cancel) {
    std::string address = url.toStdString();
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
}

FlashCheckHandler* StartFlashCheck(BrowserView* checkBrowser, std::function<void()> placeLoginWindows,
                                   std::function<void(bool up)> messageBoxUp) {
    if (!checkBrowser)
        return nullptr;
    FlashCheckSettings settings = FlashCheckSettings::FromProgram();
    settings.placeLoginWindows = std::move(placeLoginWindows);
    settings.messageBoxUp = std::move(messageBoxUp);
    auto* handler = new FlashCheckHandler(checkBrowser, std::move(settings), checkBrowser);
    handler->Start();
    return handler;
}

} // namespace quorvane
