#include "app/flash_wiring.h"

#include "base/runtime_values.h"
#include "browser/flash_player.h"

#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <array>

namespace quorvane {

std::string NewSocketSecret() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words).toHex().toStdString();
}

std::string HostEntryOf(const std::string& url) {
    const QUrl u(QString::fromStdString(url));
    if (!u.isValid() || (u.scheme() != "http" && u.scheme() != "https") || u.host().isEmpty())
        return {};
    QString entry = u.host(QUrl::FullyEncoded).toLower();
    if (entry.contains(':'))
        entry = '[' + entry + ']';
    if (u.port() >= 0)
        entry += ':' + QString::number(u.port());
    return entry.toStdString();
}

std::vector<std::string> PageOrigins(const QStringList& hosts) {
    std::vector<std::string> origins;
    auto add = [&origins](const std::string& o) {
        if (std::find(origins.begin(), origins.end(), o) == origins.end())
            origins.push_back(o);
    };
    for (const QString& host : hosts) {
        const std::string h = host.toLower().toStdString();
        for (const auto& [scheme, port] : {std::pair{"http://", ":80"}, std::pair{"https://", ":443"}}) {
            // Browsers leave their scheme's default port out of the Origin.
            const std::string suffix = port;
            if (h.size() > suffix.size() && h.ends_with(suffix))
                add(scheme + h.substr(0, h.size() - suffix.size()));
            else
                add(scheme + h);
        }
    }
    return origins;
}

FlashWiring::FlashWiring(std::string secret, QString playerDir)
    : secret_(std::move(secret)), playerDir_(std::move(playerDir)) {}

void FlashWiring::AddHostsOf(const BuildProfile& p) {
    for (const std::string* url : {&p.PortalUrl, &p.LoginPortalUrl})
        AddPageAddress(*url);
    for (const std::string* host : {&p.PortalHost, &p.ContentServerHost})
        if (!host->empty())
            AddPageAddress("http://" + *host + "/");
}

bool FlashWiring::AddPageAddress(const std::string& url) {
    const QString entry = QString::fromStdString(HostEntryOf(url));
    if (entry.isEmpty() || hosts_.contains(entry))
        return false;
    hosts_.push_back(entry);
    return true;
}

bool FlashWiring::Enable(QWebEngineProfile* profile) const {
    FlashPlayerSettings settings;
    settings.allowedHosts = hosts_;
    settings.socketProxies = {HelperSocketProxy(clientPort_, secret_)};
    settings.playerDir = playerDir_;
    return EnableFlashPlayer(profile, settings);
}

HelperSocketAccess FlashWiring::HelperAccess() const {
    HelperSocketAccess access;
    access.secret = secret_;
    access.origins = PageOrigins(hosts_);
    access.clientPort = clientPort_;
    access.policyPort = policyPort_;
    return access;
}

void FlashWiring::SetHelperPorts(int clientPort, int policyPort) {
    clientPort_ = clientPort;
    policyPort_ = policyPort;
}

void StartHelperWithOrigins(const FlashWiring& flash) {
    EndRunningHelpers(Profile());
    StartHelper(Profile(), Runtime(), flash.HelperAccess());
}

} // namespace quorvane
