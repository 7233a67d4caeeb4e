/*
 * Grabs one key on the X root window and calls a function when it is pressed. Register resolves
 * the keysym to a keycode, takes the grabs and then installs the object as a Qt native event
 * filter, where the press arrives. A nonzero keycode_ marks the registered state and is what
 * Unregister and the filter go by.
 */
#include "platform/global_hotkey.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace quorvane {
namespace {

struct X11Handles {
    Display* display = nullptr;
    xcb_connection_t* connection = nullptr;
};

// Both handles stay null without an application object or when Qt does not run on X11. They belong
// to Qt and must not be closed here.
X11Handles Handles() {
    X11Handles h;
    auto* app = qGuiApp;
    if (!app)
        return h;
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
        h.display = x11->display();
        h.connection = x11->connection();
    }
    return h;
}

xcb_window_t ScreenRoot(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.data ? it.data->root : 0;
}

// The key is grabbed with and without Caps Lock and Num Lock, which X reports as modifiers.
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                      XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

} // namespace

GlobalHotKey::~GlobalHotKey() {
    Unregister();
}

bool GlobalHotKey::Register(unsigned long keysym, std::function<void()> onPress) {
    // One object holds one key, so an earlier grab is given up first, even if the new one then
    // fails.
    Unregister();
    X11Handles h = Handles();
    if (!h.display || !h.connection)
        return false;
    KeyCode code = XKeysymToKeycode(h.display, keysym);
    xcb_window_t root = ScreenRoot(h.connection);
    if (code == 0 || root == 0)
        return false;
    bool ok = true;
    // X matches the modifiers of a grab exactly, so a grab with 0 alone would miss the key while
    // Num Lock is on.
    for (uint16_t mods : kLockVariants) {
        xcb_void_cookie_t cookie =
            xcb_grab_key_checked(h.connection, 1, root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* err = xcb_request_check(h.connection, cookie)) {
            free(err);
            // If the plain grab fails, ok turns false and stays so; if just the Num Lock variant
            // fails, ok keeps its value.
            ok = mods != 0 && ok; // the plain grab must succeed; lock variants are best effort
        }
    }
    // keycode_ is still 0 here, so Unregister would do nothing: the variants that did succeed are
    // released by hand.
    if (!ok) {
        for (uint16_t mods : kLockVariants)
            xcb_ungrab_key(h.connection, code, root, mods);
        xcb_flush(h.connection);
        return false;
    }
    keycode_ = code;
    onPress_ = std::move(onPress);
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

void GlobalHotKey::Unregister() {
    if (keycode_ == 0)
        return;
    // The object may outlive the application, in which case there is no filter list to leave.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    X11Handles h = Handles();
    if (h.connection) {
        xcb_window_t root = ScreenRoot(h.connection);
        for (uint16_t mods : kLockVariants)
            xcb_ungrab_key(h.connection, static_cast<xcb_keycode_t>(keycode_), root, mods);
        xcb_flush(h.connection);
    }
    keycode_ = 0;
    onPress_ = nullptr;
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (keycode_ == 0 || eventType != "xcb_generic_event_t")
        return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    if ((ev->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
    if (key->detail != keycode_)
        return false;
    if (onPress_)
        onPress_();
    // True ends the handling of this press, so Qt does not also deliver it to a window.
    return true;
}

} // namespace quorvane
