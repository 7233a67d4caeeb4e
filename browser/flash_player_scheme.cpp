/*
 * Answers page requests for the player's files, out of memory or from one folder. A request must
 * pass two checks in order, first the origin of the asking document and then the shape of the
 * path; failing either ends the job with an error. Names made in memory are then looked up before
 * the disk.
 */
#include "browser/flash_player_scheme.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>
#include <QWebEngineUrlRequestJob>

namespace quorvane {

namespace {
Q_LOGGING_CATEGORY(flashLog, "quorvane.flash")

QByteArray MimeTypeOf(const QString& name) {
    // Browsers compile WebAssembly while it loads only under this exact type.
    if (name.endsWith(".wasm"))
        return "application/wasm";
    if (name.endsWith(".js"))
        return "text/javascript";
    return "application/octet-stream";
}
} // namespace

FlashPlayerSchemeHandler::FlashPlayerSchemeHandler(QString playerDir, QStringList allowedHosts,
                                                   QMap<QString, QByteArray> madeFiles, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), playerDir_(std::move(playerDir)),
      allowedHosts_(std::move(allowedHosts)), madeFiles_(std::move(madeFiles)) {
    // InitiatorAllowed lowercases the initiator's host too, so case never decides a match.
    for (auto& host : allowedHosts_)
        host = host.toLower();
}

bool FlashPlayerSchemeHandler::InitiatorAllowed(const QUrl& initiator) const {
    if (initiator.scheme() != "http" && initiator.scheme() != "https")
        return false;
    const QString host = initiator.host().toLower();
    const int port = initiator.port(initiator.scheme() == "https" ? 443 : 80);
    return allowedHosts_.contains(host) || allowedHosts_.contains(host + ":" + QString::number(port));
}

void FlashPlayerSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (!InitiatorAllowed(job->initiator())) {
        qCWarning(flashLog) << "player file refused to" << job->initiator().toString();
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // One flat folder: a name of plain characters, never a path.
    static const QRegularExpression kPlainName(QStringLiteral("^/[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    const QString path = url.path();
    if (!kPlainName.match(path).hasMatch()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (const auto made = madeFiles_.constFind(path); made != madeFiles_.constEnd()) {
        // The engine reads the device after this function returns, so the job owns it.
        auto* buffer = new QBuffer(job);
        buffer->setData(*made);
        buffer->open(QIODevice::ReadOnly);
        job->reply(MimeTypeOf(path), buffer);
        return;
    }
    // The path keeps its leading slash, which separates folder and name.
    auto* file = new QFile(playerDir_ + path, job);
    if (!file->open(QIODevice::ReadOnly)) {
        qCWarning(flashLog) << "player file missing:" << file->fileName();
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(MimeTypeOf(path), file);
}

} // namespace quorvane
