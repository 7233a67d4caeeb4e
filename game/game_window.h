#pragma once
// GameWindow: the borderless game window. Draws its own title bar (icon, title, six image
// buttons), is moved by its title bar and resized by its edges, maximises to the screen
// width × the work-area height, remembers its normal geometry in the update state file,
// and interprets the game page's navigations and client commands. It knows no other window:
// what concerns the launcher as a whole leaves as a signal, and the launcher session answers.
#include "base/geometry.h"
#include "browser/browser_view.h"
#include "game/client_command.h"
#include "game/game_requests.h"
#include "game/hit_test.h"
#include "game/zone_title.h"

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <string>

class QLabel;
class QMenu;
class QAction;
class QTimer;

namespace quorvane {

class PngButton;
struct ScreenMetrics;

class GameWindow : public QWidget {
    Q_OBJECT
public:
    explicit GameWindow(QWidget* parent = nullptr);
    ~GameWindow() override;

    // Opens a game address: no scroll bars, no 3-D border, no script-error dialogs.
    void NavigateGame(const QString& url);
    // Normal state at the default or the saved geometry (a maximised record counts as none).
    void PlaceGameWindow(bool restoreSaved);
    // Places browser and buttons for the current size and recomputes the title rectangle.
    void LayoutGameWindow();
    // Keyboard focus to the browser and into the page. Errors are ignored.
    void FocusGameDocument();
    // The zone title rule for `zone` (nothing for an empty zone); `suffix` is empty or ":"
    // followed by the player name.
    void ApplyZoneTitle(const std::string& zone, const std::string& suffix = {});
    // Whether the boss key lets the launcher's windows show; a hidden launcher is never
    // brought back by the page.
    void SetLauncherShown(bool shown) { launcherShown_ = shown; }

    bool FixedSizeMode() const { return fixedSizeMode_; }
    bool GameWindowReady() const { return gameWindowReady_; }
    // Maximised as the title bar shows it: the restore button instead of the maximise button.
    bool IsMaximised() const;
    // Where a double-click maximises or restores, in window coordinates.
    Rect TitleRect() const { return titleRect_; }
    HitZone HitTestAt(QPoint windowPos) const;
    BrowserView* GameBrowser() const { return gameBrowser_; }
    // The title label: the server-name lookup writes its answer here and into the caption.
    QLabel* TitleLabel() const { return titleLabel_; }
    QMenu* WindowMenu() const { return windowMenu_; }

    // Title-bar buttons (also run by the title double-click).
    void Maximise();
    void RestoreFromMaximised();
    void OnMinimiseButton();
    void OnTrayButton();
    void OnCloseButton();
    void PopUpWindowMenu();

    // Game browser events.
    void OnBeforeNavigate(const BrowserFrame& frame, const QString& url, bool& cancel);
    void OnNewWindow(const QString& url, bool& cancel);

signals:
    // What this window asks of the launcher (game/game_requests.h); connect directly.
    void requested(const quorvane::GameRequest& request);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildWindow();
    void BuildTitleIcon();
    void BuildWindowMenu();
    PngButton* MakeTitleButton(const char* face);
    ScreenMetrics CurrentScreen() const;
    QPoint ScreenOrigin() const;
    void SetTitles(const QString& text);
    void RunScreenCommand(const ScreenDecision& screen);
    void RunClientCommand(const std::string& url);
    void ReturnToPortal();
    void Ask(GameRequest request) { emit requested(request); }
    // The normal geometry goes to the update state file; while the window is dragged (by hand,
    // or by the window manager) only once the drag has ended.
    void RecordGeometry();
    void SaveGeometryNow();
    void SavePendingGeometry();
    // The window state as the frame records it: maximised by a system maximise, normal again
    // when restored or placed. Geometry is recorded only in the normal state.
    void LeaveMaximisedState();
    void SystemMaximise();
    void SystemFullScreen();
    void ApplyGeometry(const QRect& r);
    QRect SizedInWorkArea(int width, int height) const;

    QLabel* titleIcon_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    PngButton* menuButton_ = nullptr;
    PngButton* trayButton_ = nullptr;
    PngButton* minimiseButton_ = nullptr;
    PngButton* maximiseButton_ = nullptr;
    PngButton* restoreButton_ = nullptr;
    PngButton* closeButton_ = nullptr;
    BrowserView* gameBrowser_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QAction* reloadAction_ = nullptr;
    QAction* showHideAction_ = nullptr;
    QAction* clearCacheAction_ = nullptr;
    QAction* hostsAction_ = nullptr;
    QAction* resetWindowAction_ = nullptr;
    QAction* exitAction_ = nullptr;

    ZoneTitleState zoneTitles_;
    bool launcherShown_ = true;
    bool fixedSizeMode_ = false;
    bool gameWindowReady_ = false;
    bool stateMaximised_ = false;
    bool inStateChange_ = false;
    QRect normalGeometry_;
    Rect titleRect_;

    // Dragging by hand where the platform offers no system move or resize.
    HitZone dragZone_ = HitZone::kClient;
    bool dragging_ = false;
    QPoint dragStartGlobal_;
    QRect dragStartGeometry_;
    // A move or resize the window manager runs: no release reaches the window, so the
    // geometry is saved once the sizes have settled.
    bool systemDragging_ = false;
    bool geometrySavePending_ = false;
    QTimer* geometrySettle_ = nullptr;
    QPixmap titleStrip_;
};

} // namespace quorvane
