/*
 * Start takes a key that works at once, the grab or, failing that, an event filter on the
 * application, and only then considers the portal. Choose settles the road, either directly from
 * Start or later on the portal's answer, and drops the first key if the portal took over. Every
 * road ends in Press.
 */
#include "app/boss_key.h"

#include "app/hotkey_event.h"
#include "base/diag_log.h"
#include "platform/portal_global_shortcut.h"

#include <QCoreApplication>
#include <QTimer>
#include <X11/keysym.h>
#include <utility>

namespace quorvane {

BossKey::BossKey(QObject* parent) : QObject(parent) {}

BossKey::~BossKey() {
    Stop();
}

void BossKey::Press() {
    // The event queue owns the event and deletes it after delivery. Press uses no object state, so
    // the grab can call it as a plain function.
    QCoreApplication::postEvent(QCoreApplication::instance(), new HotKeyEvent(Qt::Key_F9));
}

void BossKey::Start(bool waylandSession, std::function<QDBusConnection()> bus,
                    std::function<void(bool)> systemWide, std::chrono::milliseconds portalDeadline) {
    systemWide_ = std::move(systemWide);
    means_.waylandSession = waylandSession;
    means_.x11Grab = grab_.Register(XK_F9, &BossKey::Press);
    if (!means_.x11Grab) {
        windowKey_ = std::make_unique<WindowHotKey>(Qt::Key_F9);
        QCoreApplication::instance()->installEventFilter(windowKey_.get());
    }
    if (!AsksPortalForBossKey(means_)) {
        Choose(false, {});
        return;
    }
    QTimer::singleShot(0, this, [this, bus = std::move(bus), portalDeadline] {
        // Stop may have run between Start and this deferred call; without the check a portal
        // request would begin after shutdown.
        if (stopped_)
            return;
        PortalShortcutRequest request{QStringLiteral("boss-key"), QStringLiteral("Hide or show the launcher"),
                                      QStringLiteral("F9")};
        portal_ = std::make_unique<PortalGlobalShortcut>(bus(), request, portalDeadline);
        // Both signals are connected before the request starts, so an early answer is not missed.
        connect(portal_.get(), &PortalGlobalShortcut::settled, this,
                [this](bool bound, const QString& why) { Choose(bound, why.toStdString()); });
        connect(portal_.get(), &PortalGlobalShortcut::activated, this, &BossKey::Press);
        portal_->Start();
    });
}

void BossKey::Choose(bool portalBound, const std::string& portalWhy) {
    choice_ = ChooseBossKeyRoad(means_, portalBound, portalWhy);
    Log(choice_->logLine);
    if (choice_->road == BossKeyRoad::kPortal) {
        // One road for the key: the compositor's shortcut alone, never a second press through the
        // grab or the window filter as well.
        grab_.Unregister();
        if (windowKey_)
            QCoreApplication::instance()->removeEventFilter(windowKey_.get());
        windowKey_.reset();
    }
    if (systemWide_)
        systemWide_(choice_->systemWide);
}

void BossKey::Stop() {
    stopped_ = true;
    grab_.Unregister();
    // The destructor calls Stop too, perhaps after an explicit Stop or once the application object
    // is gone, hence both checks.
    if (windowKey_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(windowKey_.get());
    windowKey_.reset();
    portal_.reset();
}

std::optional<BossKeyRoad> BossKey::Road() const {
    // Stays empty while the portal's answer is pending.
    if (!choice_)
        return std::nullopt;
    return choice_->road;
}

} // namespace quorvane
