/*
 * Runs the shared launcher commands against whichever windows are installed. Each free command
 * returns at once when nothing is installed; otherwise it wraps the installed object in a
 * WindowsHost that lives for that one call and passes it to the overload taking a host. The host
 * looks windows up afresh on each query, so a window that has gone reads as absent or its action
 * is skipped. The default minimise and restore walk Qt's top-level widgets instead of the
 * installed set.
 */
#include "game/launcher_windows.h"

#include "browser/WebBrowserWithUI.h"
#include "game/kvtgamefrmunit.h"
#include "game/launcher_commands.h"

#include <QApplication>
#include <QWidget>

namespace quorvane {
namespace {

// The commands test this for null only, so an installed object must be uninstalled before it is
// destroyed.
LauncherWindows* g_windows = nullptr;

bool IsApplicationWindow(const QWidget* w) {
    // Qt counts a minimised window as visible, so RestoreApplication() still finds it, while a
    // hidden window fails here and is not brought back.
    if (!w->isWindow() || !w->isVisible())
        return false;
    Qt::WindowType type = w->windowType();
    // Menus, tool tips and splash screens are top-level widgets too; the type test keeps them from
    // being minimised.
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

// The commands' view of the installed windows.
class WindowsHost : public LauncherCommandHost {
public:
    explicit WindowsHost(LauncherWindows& w) : w_(w) {}

    bool LoginWindowShowing() const override {
        QWidget* login = w_.loginWindow();
        return login && login->isVisible();
    }
    bool LoginBrowserExists() const override { return w_.loginBrowser() != nullptr; }
    bool GameWindowExists() const override { return w_.gameWindow() != nullptr; }
    bool GameWindowShowing() const override {
        Tkvtgamefrm* game = w_.gameWindow();
        return game && game->isVisible();
    }
    bool GameBrowserExists() const override {
        Tkvtgamefrm* game = w_.gameWindow();
        return game && game->gameBrowser();
    }
    void SetLoginWindowsVisible(bool visible) override {
        // The background first, so the login window ends up above it.
        if (QWidget* bg = w_.backgroundWindow())
            bg->setVisible(visible);
        if (QWidget* login = w_.loginWindow())
            login->setVisible(visible);
    }
    void SetGameWindowVisible(bool visible) override {
        if (Tkvtgamefrm* game = w_.gameWindow())
            game->setVisible(visible);
    }
    void RestoreApplication() override { w_.RestoreApplication(); }
    void PlaceLoginWindows() override { w_.PlaceLoginWindows(); }
    void LoginWeb(const std::string& url) override { w_.LoginWeb(url); }
    void NavigateGame(const std::string& url) override {
        if (Tkvtgamefrm* game = w_.gameWindow())
            game->NavigateGame(QString::fromStdString(url));
    }
    void Terminate() override { w_.Terminate(); }

private:
    LauncherWindows& w_;
};

} // namespace

void LauncherWindows::Terminate() {
    // This only asks the event loop to end, so the caller keeps running after it returns.
    QCoreApplication::quit();
}

void LauncherWindows::MinimiseApplication() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsApplicationWindow(w) && !w->isMinimized())
            w->showMinimized();
}

void LauncherWindows::RestoreApplication() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsApplicationWindow(w) && w->isMinimized())
            w->showNormal();
}

LauncherWindows* launcherWindows() {
    return g_windows;
}

void setLauncherWindows(LauncherWindows* windows) {
    g_windows = windows;
}

void ConfirmExit() {
    if (!g_windows)
        return;
    WindowsHost host(*g_windows);
    // Picks the overload that takes a host, so this is not recursion.
    ConfirmExit(host);
}

void ShowHide() {
    if (!g_windows)
        return;
    WindowsHost host(*g_windows);
    ShowHide(host, LauncherShowState(), Runtime());
}

void Reload() {
    if (!g_windows)
        return;
    WindowsHost host(*g_windows);
    Reload(host, Runtime(), Profile());
}

} // namespace quorvane
