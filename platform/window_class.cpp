#include "platform/window_class.h"

#include "base/diag_log.h"
#include "platform/window_class_folder.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <cctype>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// Whether the process at the other end of a connected local socket runs as this user; else
// says who it is in the log. Root counts as another user too.
bool PeerIsThisUser(const QLocalSocket& socket, const std::string& className, const char* side) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        Log("window class " + className + ": the " + side + "'s user is unknown; ignored");
        return false;
    }
    if (peer.uid == ::geteuid())
        return true;
    Log("window class " + className + ": the " + side + " is user " + std::to_string(peer.uid) +
        ", not this one; ignored");
    return false;
}

// Connects to the holder of `className`; true only when one of this user's own answered.
bool ConnectToHolder(QLocalSocket& socket, const std::string& className) {
    const std::string name = WindowClassSocketName(className);
    if (name.empty())
        return false;
    socket.connectToServer(QString::fromStdString(name));
    return socket.waitForConnected(kProbeTimeoutMs) && PeerIsThisUser(socket, className, "holder");
}

// The lock file beside the socket, locked; -1 when there is none of this user's own.
int LockBeside(const std::string& socketName) {
    int lock = ::open((socketName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st {};
    if (lock >= 0 && (::fstat(lock, &st) != 0 || st.st_uid != ::geteuid() || !S_ISREG(st.st_mode))) {
        // Left in the folder while it was open to others: another user may hold its lock for ever.
        Log("window class lock not used (not this user's own file): " + socketName + ".lock");
        ::close(lock);
        return -1;
    }
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
    return lock;
}

} // namespace

std::string WindowClassSocketName(const std::string& className) {
    const std::string folder = WindowClassFolder();
    return folder.empty() ? std::string() : folder + "quorvane-" + SafeName(className);
}

bool WindowClassExists(const std::string& className) {
    QLocalSocket probe;
    bool found = ConnectToHolder(probe, className);
    probe.abort();
    return found;
}

std::optional<std::string> AskWindowClassHolder(const std::string& className, const std::string& request,
                                                int timeoutMs) {
    QLocalSocket socket;
    if (!ConnectToHolder(socket, className))
        return std::nullopt;
    socket.write(QByteArray::fromStdString(request + "\n"));
    socket.flush();
    QByteArray reply;
    QDeadlineTimer deadline(timeoutMs);
    while (!reply.contains('\n') && !deadline.hasExpired() &&
           socket.state() == QLocalSocket::ConnectedState) {
        if (socket.bytesAvailable() > 0 ||
            socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            reply += socket.readAll();
    }
    reply += socket.readAll();
    socket.abort();
    if (!reply.contains('\n'))
        return std::nullopt;
    return reply.left(reply.indexOf('\n')).toStdString();
}

WindowClassRegistration::WindowClassRegistration(const std::string& className, WindowClassAnswer answer) {
    std::string socketName = WindowClassSocketName(className);
    if (socketName.empty())
        return;
    QString name = QString::fromStdString(socketName);
    // Two starts at the same moment must not both see "none yet": the probe and the listen
    // happen under an exclusive lock. (Listening replaces an existing socket file, so the
    // probe is what keeps a live holder's name.)
    int lock = LockBeside(socketName);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer* s = server.get();
    QObject::connect(s, &QLocalServer::newConnection, s, [s, answer, className] {
        while (QLocalSocket* c = s->nextPendingConnection()) {
            if (!answer || !PeerIsThisUser(*c, className, "caller")) {
                c->abort();
                c->deleteLater();
                continue;
            }
            // A probe only connects and goes; a request is one line, answered with one line.
            QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
            QObject::connect(c, &QLocalSocket::readyRead, c, [c, answer] {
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
            // Nobody of this user answered on the socket: its holder is gone and left the file
            // behind, or it is another user's, planted while the folder was open to others.
            QLocalServer::removeServer(name);
            listening = server->listen(name);
        }
    }
    if (lock >= 0)
        ::close(lock);
    if (listening)
        server_ = std::move(server);
}

WindowClassRegistration::~WindowClassRegistration() = default;

bool WindowClassRegistration::Registered() const {
    return server_ != nullptr;
}

} // namespace quorvane
