/*
 * Plays the server end of a WebSocket on a local port that the system picks. Bytes from the socket
 * gather in input_, the upgrade request is answered once, and later frames are unmasked and their
 * payloads joined in stream_, from which HandleStream cuts the requests and writes the replies.
 * Both buffers and upgraded_ belong to the object and not to a connection, so it serves one client
 * at a time.
 */
#include "browser/helper_socket_stub.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QtEndian>

namespace {

// Server frames go out unmasked. 0x82 marks a final binary frame, and a size below 126 fits into
// the second byte. From 126 on, that byte is 126 and a 16-bit big-endian size follows, so 300
// bytes give 126, 0x01, 0x2c.
QByteArray BinaryMessage(const QByteArray& payload) {
    QByteArray frame;
    frame.append(char(0x82));
    if (payload.size() < 126) {
        frame.append(char(payload.size()));
    } else {
        frame.append(char(126));
        frame.append(char((payload.size() >> 8) & 0xff));
        frame.append(char(payload.size() & 0xff));
    }
    return frame + payload;
}

} // namespace

HelperSocketStub::HelperSocketStub() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (auto* socket = server_.nextPendingConnection())
            Serve(socket);
    });
}

void HelperSocketStub::Serve(QTcpSocket* socket) {
    // Bytes an earlier connection left half read must not be taken for the start of this one's
    // handshake.
    input_.clear();
    stream_.clear();
    upgraded_ = false;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnData(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void HelperSocketStub::OnData(QTcpSocket* socket) {
    input_ += socket->readAll();
    if (!upgraded_) {
        const int end = input_.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = input_.left(end).split('\n');
        input_.remove(0, end + 4);
        path = QString::fromUtf8(lines.value(0).split(' ').value(1));
        QByteArray key;
        for (const auto& raw : lines) {
            const QByteArray line = raw.trimmed();
            const int colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "sec-websocket-key")
                key = value;
            else if (name == "origin")
                origin = QString::fromUtf8(value);
        }
        // The client takes the upgrade only if this is the Base64 of the SHA-1 over its own key
        // and the protocol's fixed GUID.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                .toBase64();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " +
                      accept + "\r\n\r\n");
        upgraded_ = true;
    }
    // Client messages: masked, short or 16-bit lengths are all this stub needs.
    while (input_.size() >= 6) {
        const int opcode = input_[0] & 0x0f;
        int length = input_[1] & 0x7f;
        int offset = 2;
        if (length == 126) {
            length = (uchar(input_[2]) << 8) | uchar(input_[3]);
            offset = 4;
        }
        // An incomplete frame stays in input_ and is parsed again from its header at the next
        // readyRead. A masked payload of 5 bytes needs 2 + 4 + 5 = 11 bytes.
        if (input_.size() < offset + 4 + length)
            return;
        const QByteArray mask = input_.mid(offset, 4);
        QByteArray payload = input_.mid(offset + 4, length);
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char(payload[i] ^ mask[i % 4]);
        input_.remove(0, offset + 4 + length);
        if (opcode == 0x8) {
            socket->disconnectFromHost();
            return;
        }
        // Frame borders carry no meaning here: a request may span several frames, or one frame may
        // hold several requests.
        if (opcode == 0x2 || opcode == 0x0)
            stream_ += payload;
        HandleStream(socket);
    }
}

void HelperSocketStub::HandleStream(QTcpSocket* socket) {
    if (stream_.startsWith("<policy-file-request/>")) {
        // The request text has 22 characters; the 23rd byte is the zero that ends it.
        stream_.remove(0, 23);
        socket->write(
            BinaryMessage(QByteArray("<?xml version=\"1.0\"?><cross-domain-policy><allow-access-from "
                                     "domain=\"*\" to-ports=\"*\"/></cross-domain-policy>") +
                          '\0'));
    }
    while (stream_.size() >= 4) {
        const qint32 length = qFromLittleEndian<qint32>(stream_.constData());
        if (stream_.size() < 4 + length)
            return;
        const QString text = QString::fromUtf8(stream_.mid(4, length));
        stream_.remove(0, 4 + length);
        requests << text;
        const QStringList fields = text.split(',');
        if (fields.size() != 3 || fields[0] != "getfile")
            continue;
        const QByteArray key = fields[1].toUtf8();
        const QByteArray data = files_.value(fields[1], QByteArray(1, char(0xff)));
        // The reply is a 16-bit little-endian key length, the key, a 32-bit little-endian data
        // size and the data. Three bytes for the key "a.txt" make 2 + 5 + 4 + 3 = 14 bytes.
        QByteArray reply(2, '\0');
        qToLittleEndian<quint16>(quint16(key.size()), reply.data());
        reply += key;
        QByteArray size(4, '\0');
        qToLittleEndian<qint32>(qint32(data.size()), size.data());
        reply += size + data;
        socket->write(BinaryMessage(reply));
    }
}
