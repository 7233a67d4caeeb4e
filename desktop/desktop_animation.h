#pragma once
// DesktopAnimation: the small animated picture on the desktop that starts the launcher.
// It holds the "TRwpDesktopAniS5" window class registration for its lifetime, so a
// second animation start finds it and ends.
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "platform/window_class.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QMovie;

namespace quorvane {

struct DesktopScreen {
    int screenWidth = 0;
    int workAreaHeight = 0;
};

struct DesktopAnimationOptions {
    // The animation (the skin's "gifres"); a missing or unreadable file leaves the picture
    // stored with the form.
    QString gifPath = QStringLiteral(":/skin/gifres.gif");
    // The running program ("" = this process's file) and the temporary folder ("" = tempDir).
    std::string programPath;
    std::string tempDir;
    // The screen the window is placed on; the primary screen when unset.
    std::function<DesktopScreen()> screen;
    // Ends the application after the stop question; QCoreApplication::quit when unset.
    std::function<void()> endApplication;
};

class DesktopAnimation : public QWidget {
    Q_OBJECT
public:
    // The system command that minimises a window.
    static constexpr unsigned kScMinimize = 0xF020;

    DesktopAnimation(const BuildProfile& profile, const RuntimeValues& runtime,
                     DesktopAnimationOptions options = {}, QWidget* parent = nullptr);
    ~DesktopAnimation() override;

    // Shows the window at its place below all other windows.
    void ShowOnDesktop();

    void OnPictureDoubleClick();
    void OnStartGame();
    void OnPictureMouseDown(Qt::MouseButton button);
    void OnStopAnimation();
    // Returns true when the command was handled here (the minimise command is swallowed).
    bool OnSystemCommand(unsigned command);

    const std::string& AniSourcePath() const { return aniSourcePath_; }
    bool HoldsWindowClass() const { return registration_.Registered(); }

    QLabel* picture = nullptr;
    QMenu* menu = nullptr;
    QAction* startGameAction = nullptr;
    QAction* stopAction = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildWindow();
    void LoadPicture();

    BuildProfile profile_;
    RuntimeValues runtime_;
    DesktopAnimationOptions options_;
    QMovie* movie_ = nullptr;
    std::string aniSourcePath_;
    WindowClassRegistration registration_;
};

} // namespace quorvane
