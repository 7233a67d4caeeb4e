#pragma once
// Serves the Flash player's files from one folder, and a few made in memory, to documents of the
// allowed hosts.
#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QWebEngineUrlSchemeHandler>

namespace quorvane {

class FlashPlayerSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // `madeFiles`: path ("/name.js") to the script served there instead of a file.
    FlashPlayerSchemeHandler(QString playerDir, QStringList allowedHosts, QMap<QString, QByteArray> madeFiles,
                             QObject* parent);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // Whether a request from a document at `initiator` may have the player.
    bool InitiatorAllowed(const QUrl& initiator) const;

private:
    QString playerDir_;
    QStringList allowedHosts_;
    QMap<QString, QByteArray> madeFiles_;
};

} // namespace quorvane
