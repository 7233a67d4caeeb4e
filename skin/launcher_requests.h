#pragma once
// What a window's buttons, menus and tray ask of the launcher as a whole. Each window that
// offers these owns one; the launcher session connects it once, whichever window it belongs to.
#include <QObject>

namespace quorvane {

class LauncherRequests : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void showHideRequested();
    void reloadRequested();
    void clearCacheRequested();
    void hostsRequested();
    void exitRequested();
    void minimiseAllRequested();
};

} // namespace quorvane
