#include "app/launcher_session.h"

#include "app/app_message_filter.h"
#include "app/first_input_watch.h"
#include "app/flash_wiring.h"
#include "app/helper_deploy.h"
#include "app/helper_port_watch.h"
#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/runtime_values.h"
#include "browser/browser_view.h"
#include "browser/flash_player_warm_up.h"
#include "game/game_window.h"
#include "login/flash_check_handler.h"
#include "login/login_window.h"
#include "login/server_name_handover.h"
#include "platform/window_class.h"
#include "platform/window_exposure.h"
#include "skin/background_window.h"
#include "update/rollback.h"
#include "update/update_lifecycle.h"
#include "update/update_progress_window.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace quorvane {
namespace {

// A window manager frames and maps a window within milliseconds; the cap only keeps a display
// that never exposes the skin (a start on a hidden workspace) from holding up the start.
constexpr int kBackgroundExposeWaitMs = 300;
// A helper binds its port within milliseconds of its start; the cap keeps a helper that never
// comes up from holding the game's first page for long.
constexpr std::chrono::milliseconds kHandOffHelperPatience(2000);

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The tray shows the text as it is: a player name is no markup.
QString PlainTooltip(const QString& text) {
    return Qt::mightBeRichText(text) ? QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>")
                                     : text;
}

bool IsApplicationWindow(const QWidget* w) {
    if (!w->isWindow() || !w->isVisible())
        return false;
    Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

// Swallows right-button presses inside the login browser, so the portal never shows a
// context menu of its own.
class RightButtonFilter : public QObject {
public:
    explicit RightButtonFilter(QPointer<LoginWindow> login) : login_(std::move(login)) {}
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton)
            return false;
        return login_ && login_->IsInLoginBrowser(target);
    }

private:
    QPointer<LoginWindow> login_;
};

void SourceOf(BrowserView* browser, const SourceReady& done) {
    if (!browser) {
        done("");
        return;
    }
    browser->DocumentSourceAsync(
        [done](std::optional<QString> source) { done(source ? source->toStdString() : std::string()); });
}

} // namespace

LauncherSession::LauncherSession(FlashWiring& flash)
    : flash_(flash), helperPort_(std::make_unique<HelperPortWatch>(flash)),
      controller_(std::make_unique<SessionController>(*this)),
      serverNames_(std::make_unique<ServerNameHandOver>()) {
    QObject::connect(serverNames_.get(), &ServerNameHandOver::serverNameArrived, serverNames_.get(),
                     [this](const QString&, const QString& name) {
                         if (game_)
                             ApplyServerNameTitle(game_, game_->titleLabel(), name.toStdString());
                     });
}

LauncherSession::~LauncherSession() {
    playerWarmUpWatch_.reset();
    playerWarmUp_.reset();
    instance_.reset();
    if (rightButtons_)
        qApp->removeEventFilter(rightButtons_.get());
    if (messageFilter_)
        qApp->removeEventFilter(messageFilter_.get());
    delete clear_;
    delete game_;
    delete updateProgress_;
    delete login_;
    delete background_;
}

void LauncherSession::ShowBackground() {
    background_ = new BackgroundWindow();
    ShowAndWaitUntilExposed(background_, kBackgroundExposeWaitMs);
}

void LauncherSession::Open(UpdateWorker& updates) {
    login_ = new LoginWindow(background_, [&updates] { return updates.State.load(); });
    login_->setObjectName(QStringLiteral("kvtloginfrm"));
    updates_ = &updates;
    controller_->AttachLoginWindow(login_);
    background_->setFollowingWindow(login_);
    QObject::connect(background_, &BackgroundWindow::placementRequested, background_,
                     [this] { PlaceLoginWindows(); });

    updateProgress_ = new UpdateProgressWindow(updates);
    updateProgress_->setLoginWindow(login_);
    updateProgress_->setVersionLabel(login_->versionLabel());
    clear_ = new CacheCleanerWindow();
    clear_->setHost(this);

    messageFilter_ = std::make_unique<AppMessageFilter>(*controller_);
    qApp->installEventFilter(messageFilter_.get());
    rightButtons_ = std::make_unique<RightButtonFilter>(login_);
    qApp->installEventFilter(rightButtons_.get());
    updateProgress_->startPolling();
    instance_ =
        std::make_unique<WindowClassRegistration>(kLauncherWindowClass, [this](const std::string& request) {
            if (request != "show")
                return std::string("unknown");
            const bool wasAway = controller_->BringBack();
            Log(wasAway ? "second start: the launcher came back" : "second start: the launcher was in sight");
            return std::string(wasAway ? "shown" : "running");
        });
    login_->show();
}

void LauncherSession::StartUpdates() {
    if (updates_)
        StartUpdateWorkerAtFirstShow(*updates_, Runtime().AutoUpdateEnabled);
}

void LauncherSession::PortalShown() {
    MarkFirstRunHealthy();
    QTimer::singleShot(0, login_, [this] { EnsureGame(); });
    // Readied once the person shows that a game may follow: a launcher left on the portal does
    // none of that work.
    if (!playerWarmUpWatch_ && login_)
        playerWarmUpWatch_ = std::make_unique<FirstInputWatch>(
            login_, [this] { QTimer::singleShot(0, login_, [this] { WarmUpFlashPlayer(); }); });
}

void LauncherSession::WarmUpFlashPlayer() {
    if (playerWarmUp_ || !flash_.Enabled() || !login_ || !login_->loginBrowser())
        return;
    // A document of the portal's origin gets the player as the portal's pages do, and shares
    // their renderer process with the game pages of the portal's site.
    const QUrl portal = login_->loginBrowser()->url();
    if (!flash_.AllowsPageAddress(portal.toString().toStdString()))
        return;
    playerWarmUp_ = std::make_unique<FlashPlayerWarmUp>();
    playerWarmUp_->Start(login_->loginBrowser()->page());
}

void LauncherSession::StartFlashCheck() {
    QPointer<LoginWindow> login = login_;
    if (!login || !login->flashCheckBrowser())
        return;
    // The check page looks for the player the portal's pages get; it plays no movie, so it
    // needs no helper.
    if (flash_.Enabled())
        flash_.EnableWithoutHelper(login->flashCheckBrowser()->page()->profile());
    quorvane::StartFlashCheck(
        login->flashCheckBrowser(),
        [login] {
            if (login)
                login->PlaceLoginWindows();
        },
        [login](bool up) {
            if (login)
                login->SetMessageBoxUp(up);
        },
        [login] {
            if (login)
                login->ReleaseFlashCheck();
        });
}

// The update progress window stays above the login windows while it shows.
void LauncherSession::KeepAboveLoginWindows() {
    if (updateProgress_ && updateProgress_->isVisible()) {
        Log("setwindowpos on checkupdate!");
        updateProgress_->raise();
    }
}

GameWindow* LauncherSession::EnsureGame() {
    if (!game_) {
        game_ = new GameWindow();
        controller_->AttachGameWindow(game_);
    }
    return game_;
}

// ---- the shared commands' view ------------------------------------------------------------

bool LauncherSession::LoginWindowShowing() const {
    return login_ && login_->isVisible();
}

bool LauncherSession::LoginBrowserExists() const {
    return login_ && login_->loginBrowser();
}

bool LauncherSession::GameWindowExists() const {
    return game_ != nullptr;
}

bool LauncherSession::GameWindowShowing() const {
    return game_ && game_->isVisible();
}

bool LauncherSession::GameBrowserExists() const {
    return game_ && game_->gameBrowser();
}

void LauncherSession::SetLoginWindowsVisible(bool visible) {
    // The background first, so the login window ends up above it.
    if (background_)
        background_->setVisible(visible);
    if (login_)
        login_->setVisible(visible);
}

void LauncherSession::SetGameWindowVisible(bool visible) {
    if (game_)
        game_->setVisible(visible);
}

void LauncherSession::RestoreApplication() {
    // A Wayland client neither learns that its window was minimised nor can it take the window
    // out of that state: a window not in use is mapped anew and comes back as a new one.
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!IsApplicationWindow(w))
            continue;
        if (wayland && !w->isActiveWindow()) {
            w->hide();
            w->showNormal();
        } else if (w->isMinimized()) {
            w->showNormal();
        }
    }
}

bool LauncherSession::ApplicationMinimised() const {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsApplicationWindow(w) && w->isMinimized())
            return true;
    return false;
}

bool LauncherSession::HiddenLauncherCanComeBack() const {
    return bossKeySystemWide_ || (login_ && login_->tray() && login_->tray()->isVisible());
}

void LauncherSession::PlaceLoginWindows() {
    if (login_)
        login_->PlaceLoginWindows();
}

void LauncherSession::LoginWeb(const std::string& url) {
    if (login_)
        login_->LoginWeb(url);
}

void LauncherSession::NavigateGame(const std::string& url) {
    if (game_)
        game_->NavigateGame(Q(url));
}

void LauncherSession::Terminate() {
    QCoreApplication::quit();
}

// ---- what the controller does to the windows ----------------------------------------------

QWidget* LauncherSession::LoginWidget() {
    return login_;
}

GameWindow* LauncherSession::GameWindowIfMade() {
    return game_;
}

void LauncherSession::StartHelperForPages() {
    StartHelperWithOrigins(flash_);
    helperPort_->Start();
}

void LauncherSession::HandOffToGame(const std::string& url, bool launcherShown, bool trusted) {
    // A trusted game on a host of its own: its pages get the player, and the helper (which takes
    // its accepted origins only at start) is started again with that origin. An untrusted one
    // (the login window logged why) opens with what its host already had.
    if (trusted && flash_.EnrolHandOff(url, BrowserView::ApplicationProfile()) &&
        ShouldDeployHelpers(Profile(), Runtime(), ProbeHelperRuntime())) {
        StartHelperWithOrigins(flash_);
        // The game page loads at once and takes the player's settings as they are then.
        helperPort_->WaitNow(kHandOffHelperPatience);
    }
    GameWindow* game = EnsureGame();
    // While the boss key hides the launcher, the game loads unseen until the next toggle.
    if (launcherShown)
        game->show();
    game->NavigateGame(Q(url));
}

void LauncherSession::ApplyZoneTitle(const std::string& zone, const std::string& suffix) {
    EnsureGame()->ApplyZoneTitle(zone, suffix);
}

void LauncherSession::StartServerNameLookup(const std::string& zone) {
    serverNames_->StartLookup(zone);
}

void LauncherSession::ShowLauncherTitle(const std::string& title) {
    if (!login_)
        return;
    if (QSystemTrayIcon* tray = login_->tray())
        tray->setToolTip(PlainTooltip(Q(title)));
    // The login window (or the window that holds it) stands for the launcher in task bars.
    login_->setWindowTitle(Q(title));
    login_->window()->setWindowTitle(Q(title));
}

void LauncherSession::ShowLoginWindows() {
    if (login_)
        login_->show();
}

void LauncherSession::MinimiseApplication() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsApplicationWindow(w) && !w->isMinimized())
            w->showMinimized();
}

void LauncherSession::ShowClearCache() {
    if (!clear_ || clear_->isVisible())
        return;
    // Modal over the window the person works in, which it stays above.
    QWidget* owner = game_ && game_->isVisible() ? static_cast<QWidget*>(game_) : login_.data();
    if (owner && clear_->parentWidget() != owner)
        clear_->setParent(owner, clear_->windowFlags());
    clear_->exec();
    // Without a window manager nobody hands the focus back.
    if (owner && owner->isVisible() && !owner->isActiveWindow())
        owner->activateWindow();
}

void LauncherSession::RestartHelper() {
    flash_.HelperRestarted(StartHelper(Profile(), Runtime(), flash_.HelperAccess()));
    if (!flash_.HelperPortConfirmed())
        helperPort_->Start();
}

// ---- the cache cleaner's view ------------------------------------------------------------

bool LauncherSession::GameSessionReady() const {
    const GameSession& s = controller_->State();
    return game_ && game_->isVisible() && game_->gameBrowser() && !s.GameUrl.empty() && s.GameRunning;
}

void LauncherSession::GameDocumentSource(SourceReady done) {
    SourceOf(game_ ? game_->gameBrowser() : nullptr, done);
}

bool LauncherSession::LoginSessionReady() const {
    return login_ && login_->isVisible() && !controller_->State().GameRunning;
}

void LauncherSession::LoginDocumentSource(SourceReady done) {
    SourceOf(login_ ? login_->loginBrowser() : nullptr, done);
}

void LauncherSession::PlaceGameWindow(const Rect& r) {
    if (game_) {
        game_->setGeometry(r.left, r.top, r.width, r.height);
        game_->update();
    }
}

std::vector<std::string> LauncherSession::BrowserCacheDirs() const {
    return {BrowserView::ApplicationProfile()->cachePath().toStdString()};
}

std::vector<std::string> LauncherSession::EngineStorageDirs() const {
    const QString storage = BrowserView::ApplicationProfile()->persistentStoragePath();
    return {(storage + "/Local Storage").toStdString()};
}

void LauncherSession::ClearEngineCache() {
    BrowserView::ApplicationProfile()->clearHttpCache();
}

void LauncherSession::ToggleDebugMode() {
    controller_->ToggleDebugMode();
}

} // namespace quorvane
