#pragma once
// Serves the Flash player's files from one folder to documents of the allowed hosts.
#include <QStringList>
#include <QWebEngineUrlSchemeHandler>

namespace quorvane {

class FlashPlayerSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    FlashPlayerSchemeHandler(QString playerDir, QStringList allowedHosts, QObject* parent);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // Whether a request from a document at `initiator` may have the player.
    bool InitiatorAllowed(const QUrl& initiator) const;

private:
    QString playerDir_;
    QStringList allowedHosts_;
};

} // namespace quorvane
