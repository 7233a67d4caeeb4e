#include "browser/flash_player_warm_up.h"

#include "base/diag_log.h"
#include "base/text_format.h"
#include "browser/page_scripts.h"

#include <QPointer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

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
               " URL.revokeObjectURL(location.href);"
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

void FlashPlayerWarmUp::Start(QWebEnginePage* originPage, int deadlineMs) {
    if (started_ || !originPage)
        return;
    started_ = true;
    clock_.start();
    page_ = new QWebEnginePage(originPage->profile());
    connect(page_, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        if (title == QLatin1String(kFlashPlayerWarmTitle))
            Finish(true);
    });
    deadline_.start(deadlineMs);
    const QUrl origin = originPage->url();
    // In the script world of the launcher's own, which the page's scripts do not reach.
    const QString script =
        QStringLiteral("URL.createObjectURL(new Blob([%1], {type: 'text/html'}))")
            .arg(QString::fromStdString(JsStringLiteral(FlashPlayerWarmUpPage().toStdString())));
    QPointer<FlashPlayerWarmUp> self(this);
    originPage->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                              [self, origin](const QVariant& url) {
                                  if (self)
                                      self->Load(origin, url.toString());
                              });
}

void FlashPlayerWarmUp::Load(const QUrl& origin, const QString& blobUrl) {
    if (!page_ || warm_)
        return;
    // The page may have gone to another origin before the script ran.
    const QUrl inner(blobUrl.startsWith(QLatin1String("blob:")) ? blobUrl.mid(5) : QString());
    const auto port = [](const QUrl& url) {
        return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    };
    if (inner.scheme() != origin.scheme() || inner.host() != origin.host() || port(inner) != port(origin)) {
        Finish(false, "no document of the portal's origin");
        return;
    }
    page_->load(QUrl(blobUrl));
}

void FlashPlayerWarmUp::Finish(bool warm, const std::string& why) {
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
        Log(why.empty() ? FormatText("Flash player not readied: no answer in %s ms", {ms})
                        : FormatText("Flash player not readied: %s", {why}));
        page_->deleteLater();
        page_ = nullptr;
    }
    emit finished(warm);
}

} // namespace quorvane
