// The boss key through the desktop portal, against a fake portal on a D-Bus daemon of the test's
// own: the binding, the presses that count and those that do not, and the fall-back to the
// launcher's own windows when the portal gives no shortcut.
#include "app/app_message_filter.h"
#include "app/boss_key.h"
#include "base/build_profile.h"
#include "fake_portal.h"
#include "support/private_bus.h"
#include "support/qt_wait.h"
#include "support/recording_session.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// The launcher's windows and its real session core and message filter, as the boss key reaches them.
struct Launcher {
    RecordingSession windows;
    AppMessageFilter filter;
    BossKey key;
    // Empty until the key reports its outcome, so a report that never came differs from a report
    // of false.
    std::optional<bool> systemWide;

    Launcher() {
        windows.Attach(filter);
        // Installed on the application object, the filter sees the events of every widget in this
        // thread, including the key clicks the tests send to the login window.
        qApp->installEventFilter(&filter);
        windows.login.show();
    }
    ~Launcher() {
        // The key stops while the filter and windows still exist. Members are then destroyed in
        // reverse order: key, filter, windows.
        key.Stop();
        qApp->removeEventFilter(&filter);
    }
    void Start(std::function<QDBusConnection()> bus, std::chrono::milliseconds deadline = 5s) {
        key.Start(
            true, std::move(bus), [this](bool wide) { systemWide = wide; }, deadline);
    }
    bool Shown() const { return windows.login.isVisible(); }
};

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class BossKeyPortal : public testing::Test {
protected:
    TempDir dir_;
    // The bus is built from dir_, so dir_ has to be declared first; it also outlives the bus.
    PrivateBus bus_{dir_};

    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a
        // bus.
        ASSERT_FALSE(bus_.Address().isEmpty()) << "dbus-daemon did not start";
        StartUpProfile().updateLogPath = dir_.File("log.txt");
    }
    std::string LogText() const { return ReadFile(dir_.File("log.txt")); }
    // Sends the portal's signal from whichever connection is given, so a test can match path,
    // interface, session and shortcut while only the sender differs.
    void SendActivated(QDBusConnection from, const QString& session, const QString& id) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPortalPath),
                                                         QString::fromLatin1(kPortalShortcutsInterface),
                                                         QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap();
        from.send(signal);
    }
};

TEST_F(BossKeyPortal, TheBoundShortcutTogglesTheLauncherAndOnlyThePortalPressesIt) {
    FakePortal portal(bus_.Connect(QStringLiteral("portal")), FakePortal::Answer::kGrant);
    Launcher launcher;
    launcher.Start([this] { return bus_.Connect(QStringLiteral("launcher")); });
    // The road stays unset until binding settles through the event loop. The wait is an ASSERT
    // because the next line dereferences the optional.
    ASSERT_TRUE(WaitUntil([&] { return launcher.key.Road().has_value(); }, 10000));
    EXPECT_EQ(*launcher.key.Road(), BossKeyRoad::kPortal);
    EXPECT_EQ(launcher.systemWide, std::optional<bool>(true));
    EXPECT_EQ(portal.bound,
              (QList<QPair<QString, QString>>{{QStringLiteral("boss-key"), QStringLiteral("F9")}}));
    EXPECT_EQ(Count(LogText(), "hot key: "), 1) << LogText();
    EXPECT_EQ(Count(LogText(), "F9 is bound through the desktop portal's global shortcuts"), 1) << LogText();

    portal.Activate(QStringLiteral("boss-key"));
    // The press travels over D-Bus and takes effect only once events are processed, hence a wait
    // instead of a direct check.
    EXPECT_TRUE(WaitUntil([&] { return !launcher.Shown(); }, 5000)) << "the portal's press hides";
    portal.Activate(QStringLiteral("boss-key"));
    EXPECT_TRUE(WaitUntil([&] { return launcher.Shown(); }, 5000)) << "a second press shows";

    // Another client sending the portal's signal for the launcher's session, the portal pressing
    // another shortcut, and F9 in a launcher window (the compositor's shortcut is the one road) do
    // nothing.
    SendActivated(bus_.Connect(QStringLiteral("other")), portal.session, QStringLiteral("boss-key"));
    portal.Activate(QStringLiteral("other-key"));
    QTest::keyClick(&launcher.windows.login, Qt::Key_F9);
    // Something that must not happen cannot be waited for, so the event loop runs for 300 ms to
    // let a wrongly accepted press show itself.
    Spin(300);
    EXPECT_TRUE(launcher.Shown());
}

TEST_F(BossKeyPortal, WithoutAShortcutTheKeyWorksInTheLaunchersWindowsAndSaysSoOnce) {
    struct Case {
        const char* what;
        std::optional<FakePortal::Answer> portal; // none: no portal on the bus
        bool busReachable;
        // Matched as a fragment of the log line. The "no portal" text leaves its bracket open, so
        // whatever follows it there is not checked.
        std::string why;
    };
    const Case cases[] = {
        {"refused", FakePortal::Answer::kRefuse, true, "(desktop portal: refused (response 2))"},
        {"never answers", FakePortal::Answer::kNever, true, "(desktop portal: no answer within 700 ms)"},
        {"no portal", std::nullopt, true, "(desktop portal: no desktop portal with global shortcuts"},
        {"no bus", std::nullopt, false, "(desktop portal: no session bus)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case its own log file and connection names, such as log1.txt, portal1 and
        // launcher1. Qt finds D-Bus connections by name, so a repeated name would return the
        // earlier case's connection.
        const QString suffix = QString::number(++n);
        StartUpProfile().updateLogPath = dir_.File("log" + suffix.toStdString() + ".txt");
        // Declared before the launcher, so the fake portal outlives it within each round.
        std::optional<FakePortal> portal;
        if (c.portal)
            portal.emplace(bus_.Connect(QStringLiteral("portal") + suffix), *c.portal);
        Launcher launcher;
        // The unreachable case points at a socket path in the temporary directory where no daemon
        // listens, so connecting fails.
        const QString address =
            c.busReachable ? bus_.Address() : QString::fromStdString("unix:path=" + dir_.File("none"));
        // The 700 ms deadline keeps the silent-portal case short and appears in that case's
        // expected text, so both change together.
        launcher.Start(
            [&] { return QDBusConnection::connectToBus(address, QStringLiteral("launcher") + suffix); },
            700ms);
        // Checked before the event loop runs again, so a Start that settled the road itself, even
        // by falling back, would fail here.
        EXPECT_FALSE(launcher.key.Road().has_value()) << "the start does not wait for the bus";
        ASSERT_TRUE(WaitUntil([&] { return launcher.key.Road().has_value(); }, 10000));
        EXPECT_EQ(*launcher.key.Road(), BossKeyRoad::kWindowFocus);
        EXPECT_EQ(launcher.systemWide, std::optional<bool>(false));
        const std::string log = ReadFile(dir_.File("log" + suffix.toStdString() + ".txt"));
        // Counts the common prefix as well as the full sentence, so an additional message with
        // another wording fails too.
        EXPECT_EQ(Count(log, "hot key: "), 1) << log;
        EXPECT_EQ(Count(log, "F9 works only while a launcher window has the focus " + c.why), 1) << log;

        // Here the key has to arrive through the application's event filter, the road that stays
        // inactive when the portal holds the shortcut.
        QTest::keyClick(&launcher.windows.login, Qt::Key_F9);
        EXPECT_TRUE(WaitUntil([&] { return !launcher.Shown(); }, 5000)) << "F9 in a launcher window hides";
        if (portal) {
            // A portal that gave no shortcut presses nothing.
            portal->Activate(QStringLiteral("boss-key"));
            Spin(300);
            EXPECT_FALSE(launcher.Shown());
        }
        // Qt keeps a named connection open until it is disconnected by name, so each round drops
        // its own.
        QDBusConnection::disconnectFromBus(QStringLiteral("launcher") + suffix);
    }
}

} // namespace
} // namespace quorvane::test
