#include "browser/flash_player_warm_up.h"

#include "base/diag_log.h"
#include "base/text_format.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace quorvane {

QString FlashPlayerWarmUpPage() {
    return QStringLiteral(
               "<!DOCTYPE html><html><head><title>warming</title><script>"
               // A page that has asked for gamepads keeps the engine polling them 60 times a
               // second for as long as it lives; this one never needs them.
               "(() => { Object.defineProperty(Navigator.prototype, 'getGamepads',"
               " { value: () => [], configurable: true });"
               " const listen = EventTarget.prototype.addEventListener;"
               " EventTarget.prototype.addEventListener = function (type) {"
               " if (/^gamepad/.test(String(type))) return; return listen.apply(this, arguments); }; })();"
               "</script></head><body>"
               // A 20-byte SWF: version 10, a 1x1 pixel stage, 12 frames a second, one empty frame.
               "<embed src='data:application/x-shockwave-flash;base64,RldTChQAAAAwCgCgAAwBAEAAAAA='"
               " type='application/x-shockwave-flash' width='1' height='1'>"
               "<script>const wait = setInterval(() => {"
               " const player = document.querySelector('ruffle-embed, ruffle-object');"
               // Loaded: the module is compiled and the movie read.
               " if (!player || player.readyState !== 2) return;"
               " clearInterval(wait); player.remove(); document.title = '%1'; }, 50);"
               "</script></body></html>")
        .arg(QString::fromLatin1(kFlashPlayerWarmTitle));
}

FlashPlayerWarmUp::FlashPlayerWarmUp(QObject* parent) : QObject(parent) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { Finish(false); });
}

FlashPlayerWarmUp::~FlashPlayerWarmUp() {
    delete page_;
}

void FlashPlayerWarmUp::Start(QWebEngineProfile* profile, const QUrl& origin, int deadlineMs) {
    if (started_)
        return;
    started_ = true;
    clock_.start();
    page_ = new QWebEnginePage(profile);
    connect(page_, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        if (title == QLatin1String(kFlashPlayerWarmTitle))
            Finish(true);
    });
    deadline_.start(deadlineMs);
    page_->setHtml(FlashPlayerWarmUpPage(), origin);
}

void FlashPlayerWarmUp::Finish(bool warm) {
    if (!page_ || warm_)
        return;
    deadline_.stop();
    const std::string ms = std::to_string(clock_.elapsed());
    if (warm) {
        warm_ = true;
        // Nothing more to run: the page only holds the module.
        page_->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
        Log(FormatText("Flash player ready in %s ms", {ms}));
    } else {
        Log(FormatText("Flash player not readied: no answer in %s ms", {ms}));
        page_->deleteLater();
        page_ = nullptr;
    }
    emit finished(warm);
}

} // namespace quorvane
