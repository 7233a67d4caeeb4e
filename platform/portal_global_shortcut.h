#pragma once
// One global shortcut bound through the desktop portal's GlobalShortcuts interface (a Wayland
// session's way to a key that reaches a program whichever window has the focus). Every call is
// asynchronous and the whole negotiation has a deadline: the caller's start-up never waits on the
// bus, and it hears the outcome once, through `settled`.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <chrono>

namespace quorvane {

// One entry of the portal's a(sa{sv}) shortcut lists: the id and its options ("description",
// "preferred_trigger" asked, "trigger_description" answered).
struct PortalShortcutEntry {
    QString id;
    QVariantMap options;
};
using PortalShortcutList = QList<PortalShortcutEntry>;
QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcutEntry& entry);
const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcutEntry& entry);
// Registers the list with QtDBus (once per process; called by the constructor).
void RegisterPortalShortcutTypes();

struct PortalShortcutRequest {
    QString id;
    QString description;
    QString preferredTrigger; // e.g. "F9"
};

class PortalGlobalShortcut : public QObject {
    Q_OBJECT
public:
    PortalGlobalShortcut(QDBusConnection bus, PortalShortcutRequest shortcut,
                         std::chrono::milliseconds deadline, QObject* parent = nullptr);
    // Closes the session the portal made, if any.
    ~PortalGlobalShortcut() override;

    // Begins the negotiation and returns at once.
    void Start();
    bool Bound() const { return step_ == Step::kBound; }

signals:
    // Emitted once: the shortcut is bound, or why not (no bus, no portal, no interface, a refusal,
    // the deadline).
    void settled(bool bound, const QString& why);
    // The portal pressed the shortcut (only its own signal for this session and id counts).
    void activated();

private slots:
    void OnResponse(uint code, const QVariantMap& results, const QDBusMessage& message);
    void OnActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options, const QDBusMessage& message);

private:
    enum class Step { kIdle, kVersion, kOwner, kCreateSession, kBindShortcuts, kBound, kFailed };

    void AskOwner();
    void CreateSession();
    void BindShortcuts();
    // Calls `method` on the portal's object once its answer is listened for on the request path
    // `token` gives; an error reply ends the negotiation.
    void CallWithRequest(const QString& method, const QList<QVariant>& args, const QString& token);
    void ListenForResponse(const QString& requestPath);
    void StopListeningForResponse();
    void Fail(const QString& why);
    void Settle(bool bound, const QString& why);
    QString NewToken() const;

    QDBusConnection bus_;
    PortalShortcutRequest shortcut_;
    std::chrono::milliseconds deadline_;
    QTimer deadlineTimer_;
    Step step_ = Step::kIdle;
    QString owner_;
    QStringList requestPaths_;
    QString sessionHandle_;
    bool listeningForActivation_ = false;
};

} // namespace quorvane

Q_DECLARE_METATYPE(quorvane::PortalShortcutEntry)
