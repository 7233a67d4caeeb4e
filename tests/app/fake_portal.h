#pragma once
// The desktop portal's GlobalShortcuts as far as a program binding one shortcut needs it, on a
// connection of its own: CreateSession and BindShortcuts answered through the Request's Response
// signal (granted, refused, or never), and Activated sent on demand.
#include "platform/portal_global_shortcut.h"
#include "platform/portal_shortcut_rules.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

namespace quorvane::test {

class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ Version)
public:
    enum class Answer { kGrant, kRefuse, kNever };

    FakePortal(QDBusConnection bus, Answer answer) : bus_(std::move(bus)), answer_(answer) {
        RegisterPortalShortcutTypes();
        bus_.registerObject(QString::fromLatin1(kPortalPath), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        bus_.registerService(QString::fromLatin1(kPortalService));
    }
    ~FakePortal() override {
        bus_.unregisterService(QString::fromLatin1(kPortalService));
        bus_.unregisterObject(QString::fromLatin1(kPortalPath));
    }
    uint Version() const { return 1; }

    // What the caller asked to bind: id and preferred trigger of each.
    QList<QPair<QString, QString>> bound;
    QString session;

    // The portal presses `id` on the session it made.
    void Activate(const QString& id) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPortalPath),
                                                         QString::fromLatin1(kPortalShortcutsInterface),
                                                         QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap();
        bus_.send(signal);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& call) {
        const std::string caller = call.service().toStdString();
        const QString request = RequestPath(caller, options);
        session = QString::fromStdString(PortalSessionPath(
            caller, options.value(QStringLiteral("session_handle_token")).toString().toStdString()));
        Respond(request, {{QStringLiteral("session_handle"), session}});
        return QDBusObjectPath(request);
    }
    // QtDBus finds a slot's types by their full names.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath&,
                                  const QList<quorvane::PortalShortcutEntry>& shortcuts, const QString&,
                                  const QVariantMap& options, const QDBusMessage& call) {
        PortalShortcutList answered;
        for (const PortalShortcutEntry& s : shortcuts) {
            const QString trigger = s.options.value(QStringLiteral("preferred_trigger")).toString();
            bound << qMakePair(s.id, trigger);
            answered << PortalShortcutEntry{s.id, {{QStringLiteral("trigger_description"), trigger}}};
        }
        const QString request = RequestPath(call.service().toStdString(), options);
        Respond(request, {{QStringLiteral("shortcuts"), QVariant::fromValue(answered)}});
        return QDBusObjectPath(request);
    }

private:
    static QString RequestPath(const std::string& caller, const QVariantMap& options) {
        return QString::fromStdString(PortalRequestPath(
            caller, options.value(QStringLiteral("handle_token")).toString().toStdString()));
    }
    // After the method's reply, as a portal that asks the user answers.
    void Respond(const QString& request, const QVariantMap& results) {
        if (answer_ == Answer::kNever)
            return;
        const uint code = answer_ == Answer::kGrant ? 0 : 2;
        QTimer::singleShot(10, this, [this, request, results, code] {
            QDBusMessage response = QDBusMessage::createSignal(
                request, QString::fromLatin1(kPortalRequestInterface), QStringLiteral("Response"));
            response << code << (code == 0 ? results : QVariantMap());
            bus_.send(response);
        });
    }

    QDBusConnection bus_;
    Answer answer_;
};

} // namespace quorvane::test
