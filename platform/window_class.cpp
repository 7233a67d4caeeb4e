/*
 * Turns a class name into a per-user local socket path and uses that socket as proof that a holder
 * is alive. A registration probes the path under a file lock and listens only when nobody answers.
 * Other processes then either just connect to learn that a holder exists, or send one line and
 * read one line back. All sides must build the path through WindowClassSocketName, or they would
 * miss each other.
 */
#include "platform/window_class.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvane {
namespace {

constexpr int kProbeTimeoutMs = 500;
constexpr qint64 kMaxRequestBytes = 256;

// Characters that could split or alter the path become underscores, so "My App/1" gives
// "My_App_1".
std::string SafeName(const std::string& className) {
    std::string out;
    for (unsigned char c : className)
        out += (std::isalnum(c) || c == '_' || c == '-') ? static_cast<char>(c) : '_';
    return out;
}

} // namespace

std::string WindowClassSocketName(const std::string& className) {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    // A relative or empty value is ignored. With "/run/user/1000" the class "Chat" gives
    // "/run/user/1000/quorvane-Chat"; the fallback for user 1000 is "/tmp/quorvane-Chat-1000".
    if (runtimeDir && *runtimeDir == '/') {
        std::string dir = runtimeDir;
        if (dir.back() != '/')
            dir += '/';
        return dir + "quorvane-" + SafeName(className);
    }
    return "/tmp/quorvane-" + SafeName(className) + "-" + std::to_string(::getuid());
}

bool WindowClassExists(const std::string& className) {
    QLocalSocket probe;
    probe.connectToServer(QString::fromStdString(WindowClassSocketName(className)));
    bool found = probe.waitForConnected(kProbeTimeoutMs);
    probe.abort();
    return found;
}

std::optional<std::string> AskWindowClassHolder(const std::string& className, const std::string& request,
                                                int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(WindowClassSocketName(className)));
    if (!socket.waitForConnected(kProbeTimeoutMs))
        return std::nullopt;
    socket.write(QByteArray::fromStdString(request + "\n"));
    socket.flush();
    QByteArray reply;
    // The caller's timeout covers only the wait for the answer; connecting has its own limit
    // before it.
    QDeadlineTimer deadline(timeoutMs);
    while (!reply.contains('\n') && !deadline.hasExpired() &&
           socket.state() == QLocalSocket::ConnectedState) {
        if (socket.bytesAvailable() > 0 ||
            socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            reply += socket.readAll();
    }
    // The holder disconnects right after answering, so the loop can end on the state change with
    // the answer still in the buffer.
    reply += socket.readAll();
    socket.abort();
    if (!reply.contains('\n'))
        return std::nullopt;
    return reply.left(reply.indexOf('\n')).toStdString();
}

WindowClassRegistration::WindowClassRegistration(const std::string& className, WindowClassAnswer answer) {
    std::string socketName = WindowClassSocketName(className);
    QString name = QString::fromStdString(socketName);
    // Two starts at the same moment must not both see "none yet": the probe and the listen
    // happen under an exclusive lock. (Listening replaces an existing socket file, so the
    // probe is what keeps a live holder's name.)
    int lock = ::open((socketName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The server is also the connection's context object, so the handler goes away with it. Moving
    // the unique_ptr later leaves the captured address valid.
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [s = server.get(), answer] {
        while (QLocalSocket* c = s->nextPendingConnection()) {
            if (!answer) {
                c->abort();
                c->deleteLater();
                continue;
            }
            // A probe only connects and goes; a request is one line, answered with one line.
            QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
            QObject::connect(c, &QLocalSocket::readyRead, c, [c, answer] {
                // A request may arrive in pieces; nothing is answered until its newline is there.
                if (!c->canReadLine())
                    return;
                const QByteArray line = c->readLine(kMaxRequestBytes).trimmed();
                c->write(QByteArray::fromStdString(answer(line.toStdString()) + "\n"));
                c->flush();
                c->disconnectFromServer();
            });
        }
    });
    bool listening = false;
    if (!WindowClassExists(className)) {
        listening = server->listen(name);
        if (!listening && server->serverError() == QAbstractSocket::AddressInUseError) {
            // Nobody answered on the socket: its holder is gone and left the file behind.
            QLocalServer::removeServer(name);
            listening = server->listen(name);
        }
    }
    // Closing the descriptor also drops the lock, by which time the name is either held or given
    // up.
    if (lock >= 0)
        ::close(lock);
    if (listening)
        server_ = std::move(server);
}

WindowClassRegistration::~WindowClassRegistration() = default;

bool WindowClassRegistration::registered() const {
    return server_ != nullptr;
}

} // namespace quorvane
