#pragma once
// The boss key (F9) taken the way this session allows (app/boss_key_road): an X11 grab, or a
// filter on the launcher's own windows, and in a Wayland session the desktop portal's global
// shortcut once the portal grants one. Every road posts the same HotKeyEvent, which the
// application's message filter turns into the one show/hide.
#include "app/boss_key_road.h"
#include "platform/global_hotkey.h"

#include <QDBusConnection>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class PortalGlobalShortcut;
class WindowHotKey;

// How long the portal may take for the whole negotiation, a question it puts to the player
// about the binding included; the key works on the focus road meanwhile.
inline constexpr std::chrono::milliseconds kPortalShortcutDeadline{30000};

class BossKey : public QObject {
    Q_OBJECT
public:
    explicit BossKey(QObject* parent = nullptr);
    ~BossKey() override;

    // Takes the key and returns at once. In a Wayland session the portal is asked over `bus` (made
    // once the event loop runs: connecting to a bus can take a moment); the road and its one log
    // line follow its answer. `systemWide` hears, once the road is chosen, whether the key reaches
    // the launcher while none of its windows has the focus.
    void Start(bool waylandSession, std::function<QDBusConnection()> bus,
               std::function<void(bool)> systemWide,
               std::chrono::milliseconds portalDeadline = kPortalShortcutDeadline);
    // Lets the key go (shutdown).
    void Stop();
    // The road chosen, once it is.
    std::optional<BossKeyRoad> Road() const;

private:
    void Choose(bool portalBound, const std::string& portalWhy);
    static void Press();

    std::function<void(bool)> systemWide_;
    GlobalHotKey grab_;
    std::unique_ptr<WindowHotKey> windowKey_;
    std::unique_ptr<PortalGlobalShortcut> portal_;
    BossKeyMeans means_;
    std::optional<BossKeyChoice> choice_;
    bool stopped_ = false;
};

} // namespace quorvane
