#include "login/login_form_place.h"

#include <QUrl>

namespace quorvane {
namespace {

std::string HostOf(const std::string& url) {
    return QUrl(QString::fromStdString(url)).host(QUrl::FullyEncoded).toLower().toStdString();
}

} // namespace

std::string OriginOf(const std::string& url) {
    std::string entry = HostEntryOf(url);
    if (entry.empty())
        return {};
    const std::string scheme = QUrl(QString::fromStdString(url)).scheme().toStdString();
    const std::string defaultPort = scheme == "https" ? ":443" : ":80";
    // Only a port can end an entry in ":digits": an IPv6 host ends in its bracket.
    if (entry.ends_with(defaultPort))
        entry.erase(entry.size() - defaultPort.size());
    return scheme + "://" + entry;
}

LoginFormPlace DecideLoginFormPlace(const TrustedHosts& portalHosts,
                                    const std::vector<std::string>& portalUrls, const LoginFormPage& page) {
    LoginFormPlace place;
    if (!page.topLevel) {
        place.why = "not the top-level page";
        return place;
    }
    const std::string origin = OriginOf(page.address);
    if (origin.empty()) {
        place.why = "not a web page";
        return place;
    }
    if (page.reportedOrigin != origin) {
        place.why = "the page's report names another origin";
        return place;
    }
    if (!portalHosts.Covers(page.address)) {
        place.why = "not a page of the portal";
        return place;
    }
    if (origin.rfind("http://", 0) == 0) {
        const std::string host = HostOf(page.address);
        for (const std::string& portal : portalUrls) {
            if (OriginOf(portal).rfind("https://", 0) == 0 && HostOf(portal) == host) {
                place.why = "an http page of an https portal";
                return place;
            }
        }
    }
    place.allowed = true;
    place.origin = origin;
    return place;
}

} // namespace quorvane
