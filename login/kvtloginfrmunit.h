#pragma once
// Tkvtloginfrm: the skinned login window. Shows the operator's portal in `wbrwsrwth1`, watches
// its navigations and hands the game address to the game window; prepares the launcher's
// (The launcher's environment -- game directory, configuration, helpers -- is prepared
// before the window is made: app/launch_preparation.h.)
#include "browser/WebBrowserWithUI.h"
#include "login/load_watch.h"
#include "login/tray_toggle.h"
#include "skin/dlgbgfrm.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QMenu;
class QAction;
class QSystemTrayIcon;
class QTimer;

namespace quorvane {

class TPNGButton;

// The launcher's other parts as the login window sees them; start-up fills these in.
struct LoginWindowHooks {
    // The update worker's State (0 when there is none).
    std::function<int()> updateState;
    // The load watch ended ("timer check stop") and the login page is shown.
    std::function<void()> loginPageShown;
    // The first showing starts the worker (or marks the check as done when updating is off).
    std::function<void(bool autoUpdateEnabled)> startUpdateWorker;
    // Hand-off: store the address as the game window's GameUrl, show it, NavigateGame.
    std::function<void(const std::string& gameUrl)> handOffToGame;
    // Zone titles of the game window (the zone title rule with an empty suffix).
    std::function<void(const std::string& zone)> applyZoneTitle;
    // One server-name lookup per game-boot navigation.
    std::function<void(const std::string& zone)> startServerLookup;
    // Tray and menu commands.
    std::function<void()> showHide, reload, showClearCache, openHosts, confirmExit;
    // Minimises every window of the launcher.
    std::function<void()> minimiseApplication;
    // The update progress window, kept above the login window while it shows.
    std::function<QWidget*()> checkUpdateWindow;
    // Starts the Flash check in the hidden check browser (which it then handles).
    std::function<void(TWebBrowserWithUI* checkBrowser)> startFlashCheck;
};

class Tkvtloginfrm : public QWidget {
    Q_OBJECT
public:
    Tkvtloginfrm(TDLGBG* background, LoginWindowHooks hooks, QWidget* parent = nullptr);
    ~Tkvtloginfrm() override;

    // Shared operations.
    void LoginWeb(const std::string& url);
    void PlaceLoginWindows();
    void EnterAirClient(const std::string& url);
    void ReadLoginValue();

    TWebBrowserWithUI* loginBrowser() const { return wbrwsrwth1; }
    TWebBrowserWithUI* flashCheckBrowser() const { return wbrwsrwthcheckflashver; }
    TDLGBG* background() const { return background_; }
    QSystemTrayIcon* tray() const { return trycn1; }
    QMenu* trayMenu() const { return pm1; }
    const LoadWatch& loadWatch() const { return watch_; }
    bool IsInLoginBrowser(QObject* target) const;

signals:
    // Emitted when the login browser is shown at its final place (load watch done).
    void webShown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void FormFirstShow();
    void ApplyLayoutProfile();
    void LoadButtonFaces();
    void UpdateMask();
    void tmr1Timer();
    void wbrwsrwth1BeforeNavigate2(const BrowserFrame& frame, const QString& url, bool& cancel);
    void wbrwsrwth1DocumentComplete(const BrowserFrame& frame, const QString& url);
    void wbrwsrwth1NavigateError(const QString& url, int statusCode);
    void wbrwsrwth1StatusTextChange(const QString& text);
    void wbrwsrwth1DownloadBegin();
    void wbrwsrwth1DownloadComplete();
    void smgbtncloseClick();
    void smgbtnminiClick();
    void StartFlashCheckOnce();
    std::string BrowserSizeText() const;

    QPointer<TDLGBG> background_;
    LoginWindowHooks hooks_;
    TWebBrowserWithUI* wbrwsrwth1 = nullptr;
    TWebBrowserWithUI* wbrwsrwthcheckflashver = nullptr;
    QLabel* lblVer = nullptr;
    TPNGButton* smgbtnmini = nullptr;
    TPNGButton* smgbtnclose = nullptr;
    TPNGButton* smgbtnkefu = nullptr;
    TPNGButton* smgbtnother = nullptr;
    TPNGButton* smgbtnmainweb = nullptr;
    TPNGButton* smgbtnchongzhi = nullptr;
    TPNGButton* smgbtnbbs = nullptr;
    QSystemTrayIcon* trycn1 = nullptr;
    QMenu* pm1 = nullptr;
    QAction* mniNreloadweb = nullptr;
    QAction* mniNShowHide = nullptr;
    QAction* mniNclear = nullptr;
    QAction* mniHOSTS1 = nullptr;
    QAction* Nclose = nullptr;
    QTimer* tmr1 = nullptr;

    LoadWatch watch_;
    TrayToggle trayToggle_;
    bool firstShowDone_ = false;
    bool captureAccount_ = false;
    std::string loginValue_;
    QRect loginBrowserRect_;
};

} // namespace quorvane
