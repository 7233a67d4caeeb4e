#pragma once
// A desktop keyring of the test's own: Debian's gnome-keyring-daemon (its Secret Service alone)
// on a D-Bus daemon of the test's own, its files in the test's folder, unlocked with a test
// password fed on its standard input. The launcher's code in this process reaches it through
// DBUS_SESSION_BUS_ADDRESS, set for the object's life. Both daemons end with the object.
#include "support/private_bus.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/prctl.h>

namespace quorvane::test {

class TestKeyring {
public:
    // `withService` false: the bus alone, with no Secret Service on it.
    explicit TestKeyring(bool withService = true) : bus_(dir_) {
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            oldAddress_ = old;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address().toUtf8().constData(), 1);
        if (!withService)
            return;
        for (const char* folder : {"home", "data", "config", "run"})
            std::filesystem::create_directories(dir_.File(folder));
        std::filesystem::permissions(dir_.File("run"), std::filesystem::perms::owner_all);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus_.Address());
        env.insert("HOME", QString::fromStdString(dir_.File("home")));
        env.insert("XDG_DATA_HOME", QString::fromStdString(dir_.File("data")));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.File("config")));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.File("run")));
        env.remove("GNOME_KEYRING_CONTROL");
        daemon_.setProcessEnvironment(env);
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test that dies takes the keyring with it.
        daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        daemon_.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                       QStringLiteral("--components=secrets")});
        if (!daemon_.waitForStarted(10000))
            return;
        daemon_.write("test keyring password");
        daemon_.closeWriteChannel();
        QDBusConnection watch = bus_.Connect(QStringLiteral("keyring-watch"));
        ready_ = WaitUntil(
            [&] {
                return watch.interface() &&
                       watch.interface()
                           ->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))
                           .value();
            },
            15000);
    }
    ~TestKeyring() {
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(5000)) {
                daemon_.kill();
                daemon_.waitForFinished(5000);
            }
        }
        if (oldAddress_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    TestKeyring(const TestKeyring&) = delete;
    TestKeyring& operator=(const TestKeyring&) = delete;

    // The Secret Service answers on the bus.
    bool Ready() const { return ready_; }
    std::string Address() const { return bus_.Address().toStdString(); }
    // The keyring's own files.
    std::string DataFolder() const { return dir_.File("data"); }

private:
    TempDir dir_;
    PrivateBus bus_;
    QProcess daemon_;
    bool ready_ = false;
    std::optional<std::string> oldAddress_;
};

} // namespace quorvane::test
