#pragma once
// Tkvtgamefrm: the borderless game window. Draws its own title bar (icon, title, six image
// buttons), is moved by its title bar and resized by its edges, maximises to the screen
// width × the work-area height, remembers its normal geometry in the update state file,
// and interprets the game page's navigations and client commands. It knows no other window:
// what concerns the launcher as a whole leaves as a signal, and the launcher session answers.
#include "base/geometry.h"
#include "browser/WebBrowserWithUI.h"
#include "game/client_command.h"
#include "game/hit_test.h"
#include "game/zone_title.h"
#include "skin/launcher_requests.h"

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <string>

class QLabel;
class QMenu;
class QAction;

namespace quorvane {

class TPNGButton;
struct ScreenMetrics;

class Tkvtgamefrm : public QWidget {
    Q_OBJECT
public:
    explicit Tkvtgamefrm(QWidget* parent = nullptr);
    ~Tkvtgamefrm() override;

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

    QString GameUrl() const;
    void SetGameUrl(const QString& url);
    bool FixedSizeMode() const { return fixedSizeMode_; }
    bool GameWindowReady() const { return gameWindowReady_; }
    // Maximised as the title bar shows it: the restore button instead of the maximise button.
    bool IsMaximised() const;
    // Where a double-click maximises or restores, in window coordinates.
    Rect TitleRect() const { return titleRect_; }
    HitZone HitTestAt(QPoint windowPos) const;
    TWebBrowserWithUI* gameBrowser() const { return wbrwsrwth_game; }
    // The title label: the server-name lookup writes its answer here and into the caption.
    QLabel* titleLabel() const { return stlbr_title; }
    QMenu* windowMenu() const { return pm1; }
    // Requests for the launcher as a whole from this window's buttons, menu and tray.
    LauncherRequests* requests() { return &requests_; }

    // Title-bar buttons (also run by the title double-click).
    void smgbtnmaxClick();
    void smgbtnhuifuClick();
    void smgbtnminClick();
    void smgbtntuopanClick();
    void smgbtncloseClick();
    void smgbtnmenuMouseUp();

    // Game browser events.
    void wbrwsrwth_gameBeforeNavigate2(const BrowserFrame& frame, const QString& url, bool& cancel);
    void wbrwsrwth_gameNewWindow2(bool& cancel);
    void wbrwsrwth_gameNewWindow3(const QString& url, bool& cancel);

signals:
    // A client command asked for the resource helper to be started again.
    void helperRestartRequested();
    // The page started a game in `zone` (possibly empty).
    void gameBooted(const QString& zone);
    // The page jumped back to the portal; the window has stopped its page and hidden itself.
    void portalReturnRequested();
    // A client command named the zone and the player.
    void playerNamed(const QString& zone, const QString& playerName);
    // Alt+F4: the launcher ends without the quit question.
    void terminateRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FormCreate();
    void BuildTitleIcon();
    void BuildWindowMenu();
    TPNGButton* MakeTitleButton(const char* face);
    ScreenMetrics CurrentScreen() const;
    QPoint ScreenOrigin() const;
    void SetTitles(const QString& text);
    void RunScreenCommand(const ScreenDecision& screen);
    void RunClientCommand(const std::string& url);
    void ReturnToPortal();
    // The window state as the frame records it: maximised by a system maximise, normal again
    // when restored or placed. Geometry is recorded only in the normal state.
    void LeaveMaximisedState();
    void SystemMaximise();
    void SystemFullScreen();
    void ApplyGeometry(const QRect& r);
    QRect SizedInWorkArea(int width, int height) const;

    QLabel* titleimage = nullptr;
    QLabel* stlbr_title = nullptr;
    TPNGButton* smgbtnmenu = nullptr;
    TPNGButton* smgbtntuopan = nullptr;
    TPNGButton* smgbtnmin = nullptr;
    TPNGButton* smgbtnmax = nullptr;
    TPNGButton* smgbtnhuifu = nullptr;
    TPNGButton* smgbtnclose = nullptr;
    TWebBrowserWithUI* wbrwsrwth_game = nullptr;
    QMenu* pm1 = nullptr;
    QAction* mniNreloadweb = nullptr;
    QAction* mniNShowHide = nullptr;
    QAction* mniNclear = nullptr;
    QAction* mniNHosts = nullptr;
    QAction* mniNresetwin = nullptr;
    QAction* mniNclose = nullptr;

    QString gameUrl_;
    ZoneTitleState zoneTitles_;
    bool launcherShown_ = true;
    bool fixedSizeMode_ = false;
    bool gameWindowReady_ = false;
    bool stateMaximised_ = false;
    bool inStateChange_ = false;
    QRect normalGeometry_;
    Rect titleRect_;

    // Dragging by hand where the platform offers no system move or resize.
    HitZone dragZone_ = HitZone::Client;
    bool dragging_ = false;
    QPoint dragStartGlobal_;
    QRect dragStartGeometry_;

    LauncherRequests requests_;
};

} // namespace quorvane
