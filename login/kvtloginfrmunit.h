#pragma once
// Tkvtloginfrm: the skinned login window. Shows the operator's portal in `wbrwsrwth1` and
// watches its navigations; a game-boot address leaves as a signal, and the launcher session
// hands it to the game window. The window knows no other window but its background.
// (The launcher's environment -- game directory, configuration, helpers -- is prepared
// before the window is made: app/launch_preparation.h.)
#include "browser/WebBrowserWithUI.h"
#include "login/load_watch.h"
#include "login/tray_toggle.h"
#include "login/trusted_hosts.h"
#include "skin/dlgbgfrm.h"
#include "skin/launcher_requests.h"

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

class Tkvtloginfrm : public QWidget {
    Q_OBJECT
public:
    // `updateState` answers the update worker's State (0 when there is none); the load watch
    // waits on it.
    Tkvtloginfrm(TDLGBG* background, std::function<int()> updateState, QWidget* parent = nullptr);
    ~Tkvtloginfrm() override;

    // Shared operations.
    void LoginWeb(const std::string& url);
    void PlaceLoginWindows();
    // Starts the client updater with `url` and closes the launcher; the window calls it only for
    // a trusted navigation.
    void EnterAirClient(const std::string& url);
    void ReadLoginValue();

    TWebBrowserWithUI* loginBrowser() const { return wbrwsrwth1; }
    TWebBrowserWithUI* flashCheckBrowser() const { return wbrwsrwthcheckflashver; }
    TDLGBG* background() const { return background_; }
    QSystemTrayIcon* tray() const { return trycn1; }
    QMenu* trayMenu() const { return pm1; }
    // Shows "ver:<version>"; the update progress window sets it once the check has passed.
    QLabel* versionLabel() const { return lblVer; }
    const LoadWatch& loadWatch() const { return watch_; }
    bool IsInLoginBrowser(QObject* target) const;
    // Requests for the launcher as a whole from this window's buttons, menu and tray.
    LauncherRequests* requests() { return &requests_; }
    // While a message box of the launcher's is up, placing the windows leaves the focus alone.
    void SetMessageBoxUp(bool up) { messageBoxUp_ = up; }

signals:
    // Emitted when the login browser is shown at its final place (load watch done).
    void webShown();
    // The first showing: the update worker may start.
    void firstShown();
    // A game-boot address: `handOffUrl` is the game window's address ("" when the page stays
    // here, as for the air client); `zonePage` when the address names the zone entered;
    // `trusted` when a page of a trusted host navigated to a trusted host, so the hand-off may
    // give the game's host the player's socket and the helper's trust.
    void gameBootSeen(const QString& zone, const QString& handOffUrl, bool zonePage, bool trusted);
    // The hidden check browser exists; the Flash check may run in it (once per run).
    void flashCheckRequested();
    // The windows were placed on top; the launcher's other windows above them follow.
    void windowsPlaced();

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
    // Whether a navigation of `frame` to `target` is trusted (login/trusted_hosts.h).
    HostTrust NavigationTrust(const BrowserFrame& frame, const std::string& target) const;
    // Starts the air client for `url` when the navigation of `frame` to it is trusted.
    void EnterAirClientIfTrusted(const BrowserFrame& frame, const std::string& url);
    std::string BrowserSizeText() const;

    QPointer<TDLGBG> background_;
    std::function<int()> updateState_;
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
    bool messageBoxUp_ = false;
    bool captureAccount_ = false;
    std::string loginValue_;
    QRect loginBrowserRect_;

    LauncherRequests requests_;
};

} // namespace quorvane
