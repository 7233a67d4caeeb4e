#include "login/login_form_place.h"

#include <QUrl>

namespace quorvane {
namespace {

std::string HostOf(const std::string& url) {
    return QUrl(QString::fromStdString(url)).host(QUrl::FullyEncoded).toLower().toStdString();
}

} // namespace

std::string OriginOf(const std::string& url) {
    const QUrl u(QString::fromStdString(url));
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != "http" && scheme != "https") || u.host().isEmpty())
        return {};
    QString host = u.host(QUrl::FullyEncoded).toLower();
    if (host.contains(':'))
        host = '[' + host + ']';
    QString origin = scheme + "://" + host;
    const int port = u.port();
    if (port >= 0 && !(scheme == "http" && port == 80) && !(scheme == "https" && port == 443))
        origin += ':' + QString::number(port);
    return origin.toStdString();
}

TrustedHosts PortalHostsOf(const BuildProfile& p) {
    TrustedHosts hosts;
    for (const std::string* url : {&p.portalUrl, &p.loginPortalUrl})
        hosts.AddHostOf(*url);
    if (!p.portalHost.empty())
        hosts.AddHostOf("http://" + p.portalHost + "/");
    return hosts;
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
