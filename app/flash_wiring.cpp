/*
 * Keeps one list of host entries and derives from it both the hosts that get the Flash player and
 * the origins the resource helper accepts. The socket proxy depends on an order of calls:
 * HelperStarted records a process, ConfirmHelperPort finds it on the client port, and the next
 * Enable puts the proxy into the profile. Enable builds its settings afresh each time, so later
 * changes to hosts or ports need another call.
 */
#include "app/flash_wiring.h"

#include "base/diag_log.h"
#include "base/runtime_values.h"
#include "base/text_format.h"
#include "platform/port_owner.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <array>

namespace quorvane {
namespace {

// Whether `path` is `dir` or lies beneath it: as written, or resolved through its links (a
// link inside the folder counts as inside, whatever it points to now, since whoever writes the
// folder can replace it).
bool PathIsWithin(const QString& path, const QString& dir) {
    // Empty when the folder does not exist, in which case nothing counts as inside it.
    const QString folder = QFileInfo(dir).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    const auto within = [&folder](const QString& p) {
        // The added slash keeps "/games/q2" from passing as part of "/games/q".
        return !p.isEmpty() && (p == folder || p.startsWith(folder + '/'));
    };
    // The parent resolved, the last name as written: a link named there is inside.
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    const QString parent = QFileInfo(info.path()).canonicalFilePath();
    // Each form catches a different link. With folder /g, a link /g/p to /opt/p resolves outside
    // but is inside as written; if /h links to /g, then /h/p is found through its resolved parent
    // as /g/p.
    return within(QFileInfo(path).canonicalFilePath()) || within(info.absoluteFilePath()) ||
           (!parent.isEmpty() && within(parent + '/' + info.fileName()));
}

} // namespace

std::string NewSocketSecret() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words).toHex().toStdString();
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
    for (const std::string* url : {&p.portalUrl, &p.loginPortalUrl})
        AddPageAddress(*url);
    // These fields hold bare hosts, so they are dressed as addresses to go through the same
    // reduction as the URLs.
    for (const std::string* host : {&p.portalHost, &p.contentServerHost})
        if (!host->empty())
            AddPageAddress("http://" + *host + "/");
}

bool FlashWiring::AddPageAddress(const std::string& url) {
    const QString entry = QString::fromStdString(HostEntryOf(url));
    // False means either no host entry could be made from the address or the host is already
    // listed; in both cases EnrolHandOff leaves the profile alone.
    if (entry.isEmpty() || hosts_.contains(entry))
        return false;
    hosts_.push_back(entry);
    return true;
}

bool FlashWiring::AllowsPageAddress(const std::string& url) const {
    const QString entry = QString::fromStdString(HostEntryOf(url));
    return !entry.isEmpty() && hosts_.contains(entry);
}

bool FlashWiring::EnrolHandOff(const std::string& url, QWebEngineProfile* profile) {
    if (!AddPageAddress(url))
        return false;
    // The result is not passed on: true from this method means a new host, even if the player was
    // refused. Enabled() tells whether it was installed.
    Enable(profile);
    return true;
}

std::optional<FlashPlayerSettings> FlashWiring::PlayerSettings() const {
    FlashPlayerSettings settings;
    settings.allowedHosts = hosts_;
    settings.playerDir = playerDir_.isEmpty() ? FlashPlayerDefaultDir() : playerDir_;
    // The helper stores whatever the game's pages ask for beneath the game directory; a player
    // read from there would be code any page (or another local user) could have planted.
    const std::string gameDir = Runtime().gameDir;
    if (!gameDir.empty() && PathIsWithin(settings.playerDir, QString::fromStdString(gameDir))) {
        Log(FormatText("the Flash player at %s is inside the game directory %s, which the resource helper "
                       "writes: the player is not loaded",
                       {settings.playerDir.toStdString(), gameDir}));
        return std::nullopt;
    }
    return settings;
}

bool FlashWiring::Enable(QWebEngineProfile* profile) {
    std::optional<FlashPlayerSettings> settings = PlayerSettings();
    if (!settings)
        return enabled_ = false;
    // Port and secret are taken as they stand now, so SetHelperPorts has to come before this call
    // to have an effect on it.
    if (helperPortConfirmed_)
        settings->socketProxies = {HelperSocketProxy(clientPort_, secret_)};
    enabled_ = EnableFlashPlayer(profile, *settings);
    proxyInstalled_ = enabled_ && !settings->socketProxies.empty();
    return enabled_;
}

bool FlashWiring::EnableWithoutHelper(QWebEngineProfile* profile) const {
    const std::optional<FlashPlayerSettings> settings = PlayerSettings();
    return settings && EnableFlashPlayer(profile, *settings);
}

HelperSocketAccess FlashWiring::HelperAccess() const {
    HelperSocketAccess access;
    access.secret = secret_;
    // A snapshot of the hosts: one added later is unknown to a helper started with this access.
    access.origins = PageOrigins(hosts_);
    access.clientPort = clientPort_;
    access.policyPort = policyPort_;
    return access;
}

void FlashWiring::SetHelperPorts(int clientPort, int policyPort) {
    clientPort_ = clientPort;
    policyPort_ = policyPort;
}

void FlashWiring::HelperStarted(long pid) {
    helperPid_ = pid;
    // Confirmation belongs to one process, so a new pid has to earn it again.
    helperPortConfirmed_ = false;
}

void FlashWiring::HelperRestarted(long pid) {
    // If confirmed helper 100 still holds the port when 200 is started, 100 stays on record; if
    // 100 has lost the port, 200 replaces it unconfirmed.
    if (helperPortConfirmed_ && LoopbackPortHolder(clientPort_, helperPid_) == PortHolder::kProcess)
        return;
    HelperStarted(pid);
}

bool FlashWiring::ConfirmHelperPort(bool logFailure) {
    // Covers the -1 recorded when no helper was started.
    if (helperPid_ <= 0)
        return false;
    // Once confirmed, the port is not looked at again here until HelperStarted clears the flag.
    if (!helperPortConfirmed_)
        helperPortConfirmed_ = logFailure
                                   ? HelperServesPort(helperPid_, clientPort_)
                                   : LoopbackPortHolder(clientPort_, helperPid_) == PortHolder::kProcess;
    return helperPortConfirmed_;
}

void StartHelperWithOrigins(FlashWiring& flash) {
    EndRunningHelpers(Profile());
    // Ports and hosts must be set before this, because HelperAccess copies them for the new
    // process.
    flash.HelperStarted(StartHelper(Profile(), Runtime(), flash.HelperAccess()));
}

} // namespace quorvane
