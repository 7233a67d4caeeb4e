#include "platform/qt_shell_open.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace quorvane {

bool QtShellOpener::OpenUrl(const std::string& url) {
    if (url.empty()) {
        // No address: let the default browser open its own home page.
        return QProcess::startDetached("xdg-open", {"about:blank"}) ||
               QProcess::startDetached("x-www-browser", {});
    }
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
}

bool QtShellOpener::OpenPath(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

} // namespace quorvane
