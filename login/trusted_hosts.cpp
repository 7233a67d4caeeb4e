/*
 * Matches http and https addresses against a list of host patterns. HostEntryOf normalises an
 * address to a host and optional port, and both AddHostOf and Covers rely on it, so a stored
 * address and a tested one compare as equal text. Pattern lists enter through AddPatterns and end
 * in AddPattern, the one place that stores. DecideNavigationTrust narrows a navigation's addresses
 * to the covered ones and leaves the verdict to the overload taking a HostCoverage.
 */
#include "login/trusted_hosts.h"

#include "base/ascii_case.h"

#include <QUrl>

namespace quorvane {
namespace {

// "host[:port]" into its host and port ("" when none); IPv6 hosts keep their brackets.
void SplitEntry(const std::string& entry, std::string& host, std::string& port) {
    const std::size_t bracket = entry.rfind(']');
    const std::size_t colon = entry.rfind(':');
    // A colon starts a port only after the closing bracket: "[::1]:8080" splits into "[::1]" and
    // "8080", while "[::1]" stays whole.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = entry.substr(0, colon);
        port = entry.substr(colon + 1);
    } else {
        host = entry;
        port.clear();
    }
}

} // namespace

std::string HostEntryOf(const std::string& url) {
    const QUrl u(QString::fromStdString(url));
    if (!u.isValid() || (u.scheme() != "http" && u.scheme() != "https") || u.host().isEmpty())
        return {};
    QString entry = u.host(QUrl::FullyEncoded).toLower();
    // QUrl returns an IPv6 host without brackets; without them SplitEntry would take its last
    // group for a port.
    if (entry.contains(':'))
        entry = '[' + entry + ']';
    if (u.port() >= 0)
        entry += ':' + QString::number(u.port());
    return entry.toStdString();
}

TrustedHosts PortalHostsOf(const BuildProfile& p) {
    TrustedHosts hosts;
    for (const std::string* url : {&p.portalUrl, &p.loginPortalUrl})
        hosts.AddHostOf(*url);
    if (!p.portalHost.empty())
        hosts.AddHostOf("http://" + p.portalHost + "/");
    return hosts;
}

TrustedHosts TrustedHosts::Of(const BuildProfile& p) {
    TrustedHosts hosts = PortalHostsOf(p);
    if (!p.contentServerHost.empty())
        hosts.AddHostOf("http://" + p.contentServerHost + "/");
    hosts.AddPatterns(QUORVANE_TRUSTED_GAME_HOSTS);
    hosts.AddPatterns(p.operatorGameHosts);
    return hosts;
}

void TrustedHosts::AddPatterns(const std::string& list) {
    std::size_t start = 0;
    // Equality lets the empty piece after a trailing separator through, as in "a,"; AddPattern
    // drops it for having no host.
    while (start <= list.size()) {
        const std::size_t end = list.find_first_of(",;", start);
        AddPattern(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void TrustedHosts::AddHostOf(const std::string& url) {
    const std::string entry = HostEntryOf(url);
    if (!entry.empty())
        AddPattern(entry);
}

void TrustedHosts::AddPattern(const std::string& pattern) {
    std::string text = LowerAscii(pattern);
    // On blank text npos erases everything here, and npos + 1 wraps to 0 in the next line, so the
    // result is empty.
    text.erase(0, text.find_first_not_of(" \t"));
    text.erase(text.find_last_not_of(" \t") + 1);
    Pattern p;
    if (text.rfind("*.", 0) == 0) {
        p.below = true;
        text.erase(0, 2);
    }
    SplitEntry(text, p.host, p.port);
    // A pattern must name a host: "*" or "*." alone would trust every site.
    if (p.host.empty() || p.host.find('*') != std::string::npos || p.host.find('/') != std::string::npos)
        return;
    patterns_.push_back(std::move(p));
}

bool TrustedHosts::Covers(const std::string& url) const {
    const std::string entry = HostEntryOf(url);
    if (entry.empty())
        return false;
    std::string host;
    std::string port;
    SplitEntry(entry, host, port);
    if (port.empty())
        port = QUrl(QString::fromStdString(url)).scheme() == "https" ? "443" : "80";
    for (const Pattern& p : patterns_) {
        if (!p.port.empty() && p.port != port)
            continue;
        // The dot keeps "*.example.org" from matching "myexample.org", and the length test demands
        // at least one character before it; "example.org" itself is not covered.
        if (p.below ? host.size() > p.host.size() + 1 && host.ends_with("." + p.host) : host == p.host)
            return true;
    }
    return false;
}

HostCoverage TrustedHosts::CoverageOf(const std::vector<std::string>& addresses) const {
    HostCoverage coverage;
    for (const std::string& address : addresses)
        if (Covers(address))
            coverage.trusted.push_back(address);
    return coverage;
}

HostTrust DecideNavigationTrust(const TrustedHosts& hosts, const std::string& target,
                                const NavigationSource& from) {
    std::vector<std::string> addresses = from.redirectedFrom;
    addresses.push_back(target);
    addresses.push_back(from.page);
    return DecideNavigationTrust(hosts.CoverageOf(addresses), target, from);
}

} // namespace quorvane
