#include "platform/window_class.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <cctype>
#include <cstdlib>
#include <unistd.h>

namespace quorvane {
namespace {

constexpr int kProbeTimeoutMs = 500;

std::string SafeName(const std::string& className) {
    std::string out;
    for (unsigned char c : className)
        out += (std::isalnum(c) || c == '_' || c == '-') ? static_cast<char>(c) : '_';
    return out;
}

} // namespace

std::string WindowClassSocketName(const std::string& className) {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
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

WindowClassRegistration::WindowClassRegistration(const std::string& className) {
    QString name = QString::fromStdString(WindowClassSocketName(className));
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [s = server.get()] {
        while (QLocalSocket* c = s->nextPendingConnection()) {
            c->abort();
            c->deleteLater();
        }
    });
    if (!server->listen(name)) {
        if (server->serverError() != QAbstractSocket::AddressInUseError || WindowClassExists(className))
            return;
        // Nobody answers on the socket: its holder is gone and left the file behind.
        QLocalServer::removeServer(name);
        if (!server->listen(name))
            return;
    }
    server_ = std::move(server);
}

WindowClassRegistration::~WindowClassRegistration() = default;

bool WindowClassRegistration::registered() const {
    return server_ != nullptr;
}

} // namespace quorvane
