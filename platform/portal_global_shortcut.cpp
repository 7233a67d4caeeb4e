/*
 * Negotiates one global shortcut with the desktop portal as a chain of asynchronous D-Bus calls:
 * read the interface version, find the portal's unique bus name, create a session, bind the
 * shortcut. `step_` names the answer being waited for, and a callback that finds another step
 * returns without acting. The last two calls are answered twice: the method reply only names a
 * request, and the result follows as a Response signal, which OnResponse uses to move the chain
 * on. One timer covers the whole chain, and both outcomes end in Settle.
 */
#include "platform/portal_global_shortcut.h"

#include "platform/portal_shortcut_rules.h"

#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QRandomGenerator>
#include <algorithm>
#include <utility>

namespace quorvane {
namespace {

const QString kService = QString::fromLatin1(kPortalService);
const QString kPath = QString::fromLatin1(kPortalPath);
const QString kShortcuts = QString::fromLatin1(kPortalShortcutsInterface);
const QString kRequest = QString::fromLatin1(kPortalRequestInterface);

// The session handle comes as a string from some portals and as an object path from others.
QString HandleText(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcutEntry& entry) {
    arg.beginStructure();
    // The order is the wire format: a string, then a map, inside one structure. The reading
    // operator must take them in the same order.
    arg << entry.id << entry.options;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcutEntry& entry) {
    arg.beginStructure();
    arg >> entry.id >> entry.options;
    arg.endStructure();
    return arg;
}

// QtDBus cannot put a custom type into a message before it is registered, so this has to run
// before BindShortcuts builds its list. The static initialiser runs once, even with several
// threads.
void RegisterPortalShortcutTypes() {
    static const bool kRegistered = [] {
        qDBusRegisterMetaType<PortalShortcutEntry>();
        qDBusRegisterMetaType<PortalShortcutList>();
        return true;
    }();
    (void)kRegistered;
}

PortalGlobalShortcut::PortalGlobalShortcut(QDBusConnection bus, PortalShortcutRequest shortcut,
                                           std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), shortcut_(std::move(shortcut)), deadline_(deadline) {
    RegisterPortalShortcutTypes();
    deadlineTimer_.setSingleShot(true);
    connect(&deadlineTimer_, &QTimer::timeout, this,
            [this] { Fail(QStringLiteral("no answer within %1 ms").arg(deadline_.count())); });
}

// The handle is set only between a successful CreateSession answer and a failure, which clears it,
// so a session Fail has closed is not closed again here. No `settled` is emitted from here.
PortalGlobalShortcut::~PortalGlobalShortcut() {
    if (!sessionHandle_.isEmpty() && bus_.isConnected())
        bus_.send(QDBusMessage::createMethodCall(
            owner_, sessionHandle_, QString::fromLatin1(kPortalSessionInterface), QStringLiteral("Close")));
}

void PortalGlobalShortcut::Start() {
    // Only the first call does anything; after a failure a new object is needed to try again.
    if (step_ != Step::kIdle)
        return;
    step_ = Step::kVersion;
    deadlineTimer_.start(deadline_);
    if (!bus_.isConnected()) {
        // Settled from the event loop, as every other outcome is.
        QMetaObject::invokeMethod(
            this, [this] { Fail(QStringLiteral("no session bus")); }, Qt::QueuedConnection);
        return;
    }
    // Asking the service for its property starts a portal that is only activatable.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kShortcuts << QStringLiteral("version");
    // The watcher is a child of this object, so an unfinished call cannot reach the callback after
    // destruction.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, int(deadline_.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // After the deadline the step is kFailed, and an answer arriving then is dropped.
        if (step_ != Step::kVersion)
            return;
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            Fail(QStringLiteral("no desktop portal with global shortcuts (%1)").arg(reply.error().name()));
            return;
        }
        // toUInt gives 0 for a value that is no number, so such an answer is refused together with
        // a real version 0.
        const uint version = reply.value().variant().toUInt();
        if (version < 1) {
            Fail(QStringLiteral("the desktop portal's global shortcuts are version %1").arg(version));
            return;
        }
        AskOwner();
    });
}

// Signals carry the sender's unique name (of the form ":1.42"), not the service name, so
// OnResponse and OnActivated need it to recognise the portal. Later calls go to that name too: if
// the portal restarts midway, they fail instead of reaching a new process that does not know the
// session.
void PortalGlobalShortcut::AskOwner() {
    step_ = Step::kOwner;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << kService;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask, int(deadline_.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (step_ != Step::kOwner)
            return;
        QDBusPendingReply<QString> reply = *w;
        if (reply.isError() || reply.value().isEmpty()) {
            Fail(QStringLiteral("the desktop portal left the bus"));
            return;
        }
        owner_ = reply.value();
        CreateSession();
    });
}

void PortalGlobalShortcut::CreateSession() {
    step_ = Step::kCreateSession;
    // The same token goes into the options and to CallWithRequest, since both sides derive the
    // request path from it. The session's token is not kept because the handle is read from the
    // answer.
    const QString token = NewToken();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("session_handle_token"), NewToken());
    CallWithRequest(QStringLiteral("CreateSession"), {options}, token);
}

void PortalGlobalShortcut::BindShortcuts() {
    step_ = Step::kBindShortcuts;
    // Listening before the binding: the first press may follow its answer at once.
    listeningForActivation_ =
        bus_.connect(owner_, kPath, kShortcuts, QStringLiteral("Activated"), this,
                     SLOT(OnActivated(QDBusObjectPath, QString, qulonglong, QVariantMap, QDBusMessage)));
    PortalShortcutEntry entry;
    entry.id = shortcut_.id;
    entry.options.insert(QStringLiteral("description"), shortcut_.description);
    entry.options.insert(QStringLiteral("preferred_trigger"), shortcut_.preferredTrigger);
    const QString token = NewToken();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    // fromValue keeps the object path and the list as their own D-Bus types; a plain string for
    // the session would give the call a different signature.
    CallWithRequest(QStringLiteral("BindShortcuts"),
                    {QVariant::fromValue(QDBusObjectPath(sessionHandle_)),
                     QVariant::fromValue(PortalShortcutList{entry}), QString(), options},
                    token);
}

void PortalGlobalShortcut::CallWithRequest(const QString& method, const QList<QVariant>& args,
                                           const QString& token) {
    // Callers set `step_` before they call this. The Response can overtake the method reply: then
    // OnResponse has already moved from kCreateSession to kBindShortcuts, the captured step no
    // longer matches, and the old reply cannot add its path to those of the new request.
    const Step step = step_;
    ListenForResponse(
        QString::fromStdString(PortalRequestPath(bus_.baseService().toStdString(), token.toStdString())));
    QDBusMessage call = QDBusMessage::createMethodCall(owner_, kPath, kShortcuts, method);
    call.setArguments(args);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, int(deadline_.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, step, method](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (step_ != step)
                    return;
                QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (reply.isError()) {
                    Fail(QStringLiteral("%1 failed (%2)").arg(method, reply.error().name()));
                    return;
                }
                // A portal older than the handle tokens answers on a path of its own choosing.
                if (!requestPaths_.contains(reply.value().path()))
                    ListenForResponse(reply.value().path());
            });
}

// A path is noted only when the connection worked. The list serves twice: OnResponse accepts only
// paths in it, and StopListeningForResponse disconnects them.
void PortalGlobalShortcut::ListenForResponse(const QString& requestPath) {
    if (bus_.connect(owner_, requestPath, kRequest, QStringLiteral("Response"), this,
                     SLOT(OnResponse(uint, QVariantMap, QDBusMessage))))
        requestPaths_ << requestPath;
}

void PortalGlobalShortcut::StopListeningForResponse() {
    for (const QString& path : std::as_const(requestPaths_))
        bus_.disconnect(owner_, path, kRequest, QStringLiteral("Response"), this,
                        SLOT(OnResponse(uint, QVariantMap, QDBusMessage)));
    requestPaths_.clear();
}

void PortalGlobalShortcut::OnResponse(uint code, const QVariantMap& results, const QDBusMessage& message) {
    if (message.service() != owner_ || !requestPaths_.contains(message.path()))
        return;
    // Must come before BindShortcuts, which adds the path of the next request; done afterwards, it
    // would drop that path and the binding's answer would be missed.
    StopListeningForResponse();
    if (const std::string refusal = PortalRefusal(code); !refusal.empty()) {
        Fail(QString::fromStdString(refusal));
        return;
    }
    // The same slot serves both requests, and the step tells which one this answer belongs to.
    if (step_ == Step::kCreateSession) {
        sessionHandle_ = HandleText(results.value(QStringLiteral("session_handle")));
        if (sessionHandle_.isEmpty()) {
            Fail(QStringLiteral("the portal made no session"));
            return;
        }
        BindShortcuts();
        return;
    }
    if (step_ != Step::kBindShortcuts)
        return;
    PortalShortcutList shortcuts;
    const QVariant list = results.value(QStringLiteral("shortcuts"));
    // A nested list arrives as a QDBusArgument still to be unpacked. When the entry is absent the
    // list stays empty, which ends as "not bound" below.
    if (list.canConvert<QDBusArgument>())
        list.value<QDBusArgument>() >> shortcuts;
    // A success code alone is not enough: the portal's list has to contain our id.
    const bool ours = std::any_of(shortcuts.begin(), shortcuts.end(),
                                  [this](const PortalShortcutEntry& e) { return e.id == shortcut_.id; });
    if (!ours) {
        Fail(QStringLiteral("the shortcut was not bound"));
        return;
    }
    // Set before Settle, so a receiver of `settled` already sees Bound() as true and a later Fail
    // has no effect.
    step_ = Step::kBound;
    Settle(true, {});
}

void PortalGlobalShortcut::OnActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                       const QVariantMap&, const QDBusMessage& message) {
    // The signal is connected before the binding is confirmed, so an activation can arrive early;
    // it is dropped until the outcome is known.
    if (step_ != Step::kBound)
        return;
    const PortalShortcutSignal signal{message.service().toStdString(), message.path().toStdString(),
                                      session.path().toStdString(), id.toStdString()};
    if (IsOwnActivation(signal, owner_.toStdString(), sessionHandle_.toStdString(),
                        shortcut_.id.toStdString()))
        emit activated();
}

void PortalGlobalShortcut::Fail(const QString& why) {
    // Both end states are final, which is what keeps `settled` to one emission: a failure after
    // binding or a second failure stops here.
    if (step_ == Step::kBound || step_ == Step::kFailed)
        return;
    step_ = Step::kFailed;
    StopListeningForResponse();
    if (listeningForActivation_)
        bus_.disconnect(owner_, kPath, kShortcuts, QStringLiteral("Activated"), this,
                        SLOT(OnActivated(QDBusObjectPath, QString, qulonglong, QVariantMap, QDBusMessage)));
    listeningForActivation_ = false;
    // A failure during the binding leaves an open session at the portal, so it is closed here.
    // Clearing the handle afterwards keeps the destructor from sending Close a second time.
    if (!sessionHandle_.isEmpty())
        bus_.send(QDBusMessage::createMethodCall(
            owner_, sessionHandle_, QString::fromLatin1(kPortalSessionInterface), QStringLiteral("Close")));
    sessionHandle_.clear();
    // Comes last, so that a receiver of `settled` finds the connections and the session already
    // cleared away.
    Settle(false, why);
}

void PortalGlobalShortcut::Settle(bool bound, const QString& why) {
    // Stopped before the signal, so the deadline cannot fire while receivers are handling the
    // outcome.
    deadlineTimer_.stop();
    emit settled(bound, why);
}

// A fresh random 64-bit number for each token keeps the request paths of the two calls apart. It
// is written in decimal, without a sign.
QString PortalGlobalShortcut::NewToken() const {
    // Object path elements: letters, digits and '_'.
    return QStringLiteral("quorvane_%1").arg(QRandomGenerator::global()->generate64());
}

} // namespace quorvane
