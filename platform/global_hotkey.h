#pragma once
// A system-wide hot key without modifiers, grabbed on the X11 root window. Where there is no
// X11 (Wayland, offscreen) registration fails quietly and the launcher runs without it.
#include <QAbstractNativeEventFilter>
#include <functional>

namespace quorvane {

class GlobalHotKey : public QAbstractNativeEventFilter {
public:
    GlobalHotKey() = default;
    ~GlobalHotKey() override;
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    // Grabs the key with the X keysym `keysym` (e.g. XK_F9); `onPress` runs on the GUI thread.
    bool Register(unsigned long keysym, std::function<void()> onPress);
    void Unregister();
    bool Registered() const { return keycode_ != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    unsigned keycode_ = 0;
    std::function<void()> onPress_;
};

} // namespace quorvane
