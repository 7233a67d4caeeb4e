#pragma once
// A stand-in for the resource helper's WebSocket side on 127.0.0.1: accepts the upgrade at
// any path, then speaks the helper's framed protocol inside binary messages ("getfile" of
// the files it was given; the Flash policy request answered as the helper does).
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTcpServer>

class HelperSocketStub : public QObject {
    Q_OBJECT
public:
    HelperSocketStub();
    int Port() const { return server_.serverPort(); }
    void AddFile(const QString& path, const QByteArray& content) { files_[path] = content; }

    // Of the last upgrade request.
    QString path;
    QString origin;
    QStringList requests;

private:
    void Serve(QTcpSocket* socket);
    void OnData(QTcpSocket* socket);
    void HandleStream(QTcpSocket* socket);

    QTcpServer server_;
    QMap<QString, QByteArray> files_;
    QByteArray input_;  // bytes of the socket not yet parsed
    QByteArray stream_; // payload of the binary messages: the client's TCP stream
    bool upgraded_ = false;
};
