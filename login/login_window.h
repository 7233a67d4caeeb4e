#pragma once
// LoginWindow: the skinned login window. Shows the operator's portal in `loginBrowser_` and
// watches its navigations; a game-boot address leaves as a signal, and the launcher session
// hands it to the game window. The window knows no other window but its background.
// (The launcher's environment -- game directory, configuration, helpers -- is prepared
// before the window is made: app/launch_preparation.h.)
#include "browser/browser_view.h"
#include "login/load_watch.h"
#include "login/login_requests.h"
#include "login/navigation_decision.h"
#include "login/tray_toggle.h"
#include "skin/background_window.h"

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

class LoginMemory;
class PngButton;
class StoppedPage;

class LoginWindow : public QWidget {
    Q_OBJECT
public:
    // `updateState` answers the update worker's State (0 when there is none); the load watch
    // waits on it.
    LoginWindow(BackgroundWindow* background, std::function<int()> updateState, QWidget* parent = nullptr);
    ~LoginWindow() override;

    // Held by the background's window, the login window shows with it.
    void setVisible(bool visible) override;

    // Shared operations.
    void LoginWeb(const std::string& url);
    void PlaceLoginWindows();
    void ReadLoginValue();

    BrowserView* LoginBrowser() const { return loginBrowser_; }
    // The hidden Flash check's browser: null before the check starts and once it is released.
    BrowserView* FlashCheckBrowser() const { return flashCheckBrowser_; }
    // The check has answered: its browser (page and renderer process) goes.
    void ReleaseFlashCheck();
    BackgroundWindow* Background() const { return background_; }
    QSystemTrayIcon* Tray() const { return tray_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    // Shows "ver:<version>"; the update progress window sets it once the check has passed.
    QLabel* VersionLabel() const { return versionLabel_; }
    const LoadWatch& GetLoadWatch() const { return watch_; }
    // The portal's remembered logins (the keyring opens at the first showing).
    LoginMemory* GetLoginMemory() const { return loginMemory_; }
    QAction* ForgetLoginsAction() const { return forgetLoginsAction_; }
    bool IsInLoginBrowser(QObject* target) const;
    // While a message box of the launcher's is up, placing the windows leaves the focus alone.
    void SetMessageBoxUp(bool up) { messageBoxUp_ = up; }
    // The launcher's own page over the portal, whose renderer keeps ending: `reason` and a
    // button that asks for the portal again. The next LoginWeb takes it away.
    void ShowPortalStopped(const std::string& reason);
    // The remembered-login question waiting for an answer out of sight (the boss key), or back.
    void ConcealQuestions(bool concealed);
    StoppedPage* GetStoppedPage() const { return stoppedPage_; }

signals:
    // What this window asks of the launcher and what it tells it (login/login_requests.h);
    // connect directly.
    void requested(const quorvane::LoginRequest& request);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildWindow();
    void OnFirstShow();
    void ApplyLayoutProfile();
    void LoadButtonFaces();
    void UpdateMask();
    void OnLoadWatchTick();
    void OnBeforeNavigate(const BrowserFrame& frame, const QString& url, bool& cancel);
    void OnDocumentComplete(const BrowserFrame& frame, const QString& url);
    void OnNavigateError(const QString& url, int statusCode);
    void OnStatusText(const QString& text);
    void OnDownloadBegin();
    void OnDownloadComplete();
    void OnCloseButton();
    void OnMinimiseButton();
    void StartFlashCheckOnce();
    // What the window knows of a navigation of `frame` to `url`, for DecideLoginNavigation.
    LoginNavigationFacts NavigationFacts(const BrowserFrame& frame, const std::string& url) const;
    // Carries out a navigation's decision.
    void Apply(const LoginNavigation& decision);
    // Asks for the air client at `url` when the navigation of `frame` to it is trusted.
    void EnterAirClientIfTrusted(const BrowserFrame& frame, const std::string& url);
    std::string BrowserSizeText() const;
    void Ask(LoginRequest request) { emit requested(request); }

    QPointer<BackgroundWindow> background_;
    std::function<int()> updateState_;
    BrowserView* loginBrowser_ = nullptr;
    BrowserView* flashCheckBrowser_ = nullptr;
    StoppedPage* stoppedPage_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    PngButton* minimiseButton_ = nullptr;
    PngButton* closeButton_ = nullptr;
    PngButton* serviceButton_ = nullptr;
    PngButton* otherButton_ = nullptr;
    PngButton* homePageButton_ = nullptr;
    PngButton* rechargeButton_ = nullptr;
    PngButton* forumButton_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* reloadAction_ = nullptr;
    QAction* showHideAction_ = nullptr;
    QAction* clearCacheAction_ = nullptr;
    QAction* hostsAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* forgetLoginsAction_ = nullptr;
    LoginMemory* loginMemory_ = nullptr;
    QTimer* loadWatchTimer_ = nullptr;

    LoadWatch watch_;
    TrayToggle trayToggle_;
    bool firstShowDone_ = false;
    bool flashCheckStarted_ = false;
    bool messageBoxUp_ = false;
    bool captureAccount_ = false;
    std::string loginValue_;
    QRect loginBrowserRect_;
};

} // namespace quorvane
