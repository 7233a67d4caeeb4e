#pragma once
// The per-run wiring of the bundled Flash player: which sites' pages get it, this run's
// secret for the resource helper's WebSocket, and the helper's matching start options.
#include "app/helper_deploy.h"
#include "base/build_profile.h"
#include "browser/flash_player.h"
#include "login/trusted_hosts.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

class QWebEngineProfile;

namespace quorvane {

// 32 random bytes from the system's generator as 64 hex digits.
std::string NewSocketSecret();

// The Origin header values a page of each host entry sends, over http and https.
std::vector<std::string> PageOrigins(const QStringList& hosts);

class FlashWiring {
public:
    explicit FlashWiring(std::string secret, QString playerDir = {});

    // The portal (its effective address after the operator configuration) and content hosts.
    void AddHostsOf(const BuildProfile& p);
    // Adds the host of a page address; true when it was not allowed before.
    bool AddPageAddress(const std::string& url);
    // Whether pages at `url` get the player.
    bool AllowsPageAddress(const std::string& url) const;
    // A trusted hand-off to `url`: its host gets the player (installed again into `profile`)
    // when it had not. True when the host is new, so the helper must be started again to accept
    // its origin.
    bool EnrolHandOff(const std::string& url, QWebEngineProfile* profile);

    // Installs the player with the current hosts, and the proxy to the helper's client port
    // once that port is known to be held by the helper this run started; a later call replaces
    // the earlier settings (pages loaded from then on see them). A player folder inside the game
    // directory, which the resource helper writes, is refused (logged): pages then get no player.
    bool Enable(QWebEngineProfile* profile);
    // Installs the player with the current hosts and no helper into a profile of a page that
    // plays no movie (the Flash check's, which looks for a player); changes none of this
    // wiring's state.
    bool EnableWithoutHelper(QWebEngineProfile* profile) const;
    // Whether the settings installed last carry the proxy.
    bool ProxyInstalled() const { return proxyInstalled_; }
    // Whether the last Enable installed the player.
    bool Enabled() const { return enabled_; }
    // A helper with this run's secret was started as process `pid` (-1: none was): the pages
    // get no proxy until ConfirmHelperPort finds that process listening on the client port.
    void HelperStarted(long pid);
    // A restart asked for while a helper may run: a confirmed helper still on the port keeps
    // serving (the new one ends as a duplicate); otherwise the new one is the one to confirm.
    void HelperRestarted(long pid);
    // Whether the started helper holds the client port now; a failure is logged only when
    // `logFailure` (the last try). Another user's or another program's listener on the port
    // would otherwise receive the pages' socket traffic and this run's secret.
    bool ConfirmHelperPort(bool logFailure);
    bool HelperPortConfirmed() const { return helperPortConfirmed_; }
    HelperSocketAccess HelperAccess() const;
    void SetHelperPorts(int clientPort, int policyPort);

    const QStringList& Hosts() const { return hosts_; }

private:
    // The player's settings with the current hosts, or nothing when its folder may not be used
    // (logged).
    std::optional<FlashPlayerSettings> PlayerSettings() const;

    std::string secret_;
    QString playerDir_;
    QStringList hosts_;
    int clientPort_ = 8485;
    int policyPort_ = 8586;
    long helperPid_ = -1;
    bool helperPortConfirmed_ = false;
    bool proxyInstalled_ = false;
    bool enabled_ = false;
};

// Ends a helper left running (it would keep the ports with another secret) and starts this
// run's with the wiring's origins and secret; the wiring withholds the proxy until the new
// helper's port is confirmed.
void StartHelperWithOrigins(FlashWiring& flash);

} // namespace quorvane
