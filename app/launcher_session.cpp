#include "app/launcher_session.h"

#include "app/app_message_filter.h"
#include "app/first_input_watch.h"
#include "app/first_run_health_watch.h"
#include "app/flash_wiring.h"
#include "app/helper_deploy.h"
#include "app/helper_port_watch.h"
#include "app/launcher_commands.h"
#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/overloaded.h"
#include "base/runtime_values.h"
#include "browser/browser_view.h"
#include "browser/flash_player_warm_up.h"
#include "game/game_window.h"
#include "login/flash_check_handler.h"
#include "login/login_window.h"
#include "login/server_name_handover.h"
#include "platform/shell_open.h"
#include "platform/tick_count.h"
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
#include <QWindowStateChangeEvent>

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

// Tells when a launcher window leaves the minimised state, whoever restored it.
class RestoreWatch : public QObject {
public:
    explicit RestoreWatch(std::function<void()> restored) : restored_(std::move(restored)) {}
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::WindowStateChange || !target->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(target);
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if (IsApplicationWindow(widget) && (change->oldState() & Qt::WindowMinimized) &&
            !widget->isMinimized())
            QTimer::singleShot(0, widget, restored_);
        return false;
    }

private:
    std::function<void()> restored_;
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
    : flash_(flash), helperPort_(std::make_unique<HelperPortWatch>(flash)), core_(Profile()),
      serverNames_(std::make_unique<ServerNameHandOver>()) {
    QObject::connect(serverNames_.get(), &ServerNameHandOver::serverNameArrived, serverNames_.get(),
                     [this](const QString&, const QString& name) {
                         if (game_)
                             ApplyServerNameTitle(game_, game_->TitleLabel(), name.toStdString());
                     });
}

LauncherSession::~LauncherSession() {
    playerWarmUpWatch_.reset();
    playerWarmUp_.reset();
    instance_.reset();
    if (rightButtons_)
        qApp->removeEventFilter(rightButtons_.get());
    if (restoreWatch_)
        qApp->removeEventFilter(restoreWatch_.get());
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
    login_ = new LoginWindow(background_, [&updates] { return updates.state.load(); });
    login_->setObjectName(QStringLiteral("kvtloginfrm"));
    updates_ = &updates;
    QObject::connect(login_, &LoginWindow::requested, login_, [this](const LoginRequest& r) { Handle(r); });
    background_->SetFollowingWindow(login_);
    QObject::connect(background_, &BackgroundWindow::placementRequested, background_, [this] {
        if (login_)
            login_->PlaceLoginWindows();
    });

    // The progress window first looks at the worker one poll interval after the start. It is made
    // then: its fonts and its native window would cost the portal's page some milliseconds.
    QTimer::singleShot(UpdateProgressWindow::kPollIntervalMs, login_.data(),
                       [this] { OpenUpdateProgress(); });
    clear_ = new CacheCleanerWindow();
    clear_->SetHost(this);

    messageFilter_ = std::make_unique<AppMessageFilter>();
    QObject::connect(messageFilter_.get(), &AppMessageFilter::requested, messageFilter_.get(),
                     [this](const LauncherRequest& r) { Handle(r); });
    qApp->installEventFilter(messageFilter_.get());
    rightButtons_ = std::make_unique<RightButtonFilter>(login_);
    qApp->installEventFilter(rightButtons_.get());
    restoreWatch_ =
        std::make_unique<RestoreWatch>([this] { Handle(LauncherRequest{requests::WindowRestored{}}); });
    qApp->installEventFilter(restoreWatch_.get());
    instance_ =
        std::make_unique<WindowClassRegistration>(kLauncherWindowClass, [this](const std::string& request) {
            std::string reply = "unknown";
            if (request == "show")
                Carry(core_.Handle(LauncherRequest{requests::SecondStart{}}, Facts()), &reply);
            return reply;
        });
    login_->show();
    firstRunHealth_ = std::make_unique<FirstRunHealthWatch>(kFirstRunWorkingAfter);
}

void LauncherSession::OpenUpdateProgress() {
    if (updateProgress_ || !updates_ || !login_)
        return;
    updateProgress_ = new UpdateProgressWindow(*updates_);
    updateProgress_->SetLoginWindow(login_);
    updateProgress_->SetVersionLabel(login_->VersionLabel());
    updateProgress_->StartPolling();
    updateProgress_->PollWorker();
}

void LauncherSession::Handle(const LoginRequest& request) {
    Carry(core_.Handle(request, Facts()));
}

void LauncherSession::Handle(const GameRequest& request) {
    Carry(core_.Handle(request, Facts()));
}

void LauncherSession::Handle(const LauncherRequest& request) {
    Carry(core_.Handle(request, Facts()));
}

WindowFacts LauncherSession::Facts() const {
    WindowFacts f;
    f.loginWindowExists = login_ != nullptr;
    f.loginWindowShowing = login_ && login_->isVisible();
    f.loginBrowserExists = login_ && login_->LoginBrowser();
    f.gameWindowExists = game_ != nullptr;
    f.gameWindowShowing = game_ && game_->isVisible();
    f.gameBrowserExists = game_ && game_->GameBrowser();
    f.applicationMinimised = ApplicationMinimised();
    f.hiddenLauncherCanComeBack =
        bossKeySystemWide_ || (login_ && login_->Tray() && login_->Tray()->isVisible());
    f.nowMs = static_cast<std::int64_t>(TickCountMs());
    return f;
}

void LauncherSession::Carry(const Effects& effects, std::string* reply) {
    for (const Effect& effect : effects)
        std::visit(
            Overloaded{
                [](const effects::Log& e) {
                    if (e.debugOnly)
                        DebugOutput(e.line);
                    else
                        Log(e.line);
                },
                [this](const effects::LoadPortal& e) {
                    if (login_)
                        login_->LoginWeb(e.url);
                },
                [this](const effects::OpenGame& e) { OpenGame(e); },
                [this](const effects::ReloadGame& e) {
                    if (game_)
                        game_->NavigateGame(Q(e.url));
                },
                [this](const effects::TitleGame& e) { EnsureGame()->ApplyZoneTitle(e.zone, e.suffix); },
                [this](const effects::LookUpServerName& e) { serverNames_->StartLookup(e.zone); },
                [this](const effects::TitleLauncher& e) { TitleLauncher(e.title); },
                [this](const effects::SetLoginWindowsVisible& e) { SetLoginWindowsVisible(e.visible); },
                [this](const effects::SetGameWindowVisible& e) {
                    if (game_)
                        game_->setVisible(e.visible);
                },
                [this](const effects::ShowLoginWindow&) {
                    if (login_)
                        login_->show();
                },
                [this](const effects::TellGameLauncherShown& e) {
                    if (game_)
                        game_->SetLauncherShown(e.shown);
                },
                [this](const effects::RestoreApplication&) { RestoreApplication(); },
                [this](const effects::MinimiseApplication&) { MinimiseApplication(); },
                [this](const effects::PlaceLoginWindows&) {
                    if (login_)
                        login_->PlaceLoginWindows();
                },
                [this](const effects::KeepAboveLoginWindows&) { KeepAboveLoginWindows(); },
                [this](const effects::ShowClearCache&) { ShowClearCache(); },
                [this](const effects::RestartHelper&) { RestartHelper(); },
                [this](const effects::StartUpdates&) { StartUpdates(); },
                [this](const effects::PortalOnScreen&) { PortalShown(); },
                [this](const effects::StartFlashCheck&) { StartFlashCheck(); },
                [](const effects::AskToQuit&) {
                    if (PersonConfirmsQuit())
                        QCoreApplication::quit();
                },
                [](const effects::OpenHostsFile&) { OpenHosts(); },
                [](const effects::OpenInBrowser& e) { GetShellOpener().OpenUrl(e.url); },
                [](const effects::StartClientUpdater& e) { StartClientUpdater(e.url); },
                [](const effects::EndLauncher& e) {
                    if (e.afterThisRequest)
                        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
                    else
                        QCoreApplication::quit();
                },
                [reply](const effects::AnswerSecondStart& e) {
                    if (reply)
                        *reply = e.reply;
                },
                [this](const effects::ShowPortalStopped& e) {
                    if (login_)
                        login_->ShowPortalStopped(e.reason);
                },
                [this](const effects::ShowGameStopped& e) {
                    if (game_)
                        game_->ShowGameStopped(e.reason, e.again);
                },
                [this](const effects::ReleaseFlashCheck&) {
                    if (login_)
                        login_->ReleaseFlashCheck();
                },
                [this](const effects::SilencePages& e) { SilencePages(e.silent); },
                [this](const effects::ConcealQuestions& e) {
                    if (login_)
                        login_->ConcealQuestions(e.concealed);
                },
            },
            effect);
}

void LauncherSession::StartUpdates() {
    if (updates_)
        StartUpdateWorkerAtFirstShow(*updates_, Runtime().autoUpdateEnabled);
}

void LauncherSession::PortalShown() {
    MarkFirstRunHealthy("reached the login page");
    QTimer::singleShot(0, login_, [this] { EnsureGame(); });
    // Readied once the person shows that a game may follow: a launcher left on the portal does
    // none of that work.
    if (!playerWarmUpWatch_ && login_)
        playerWarmUpWatch_ = std::make_unique<FirstInputWatch>(
            login_, [this] { QTimer::singleShot(0, login_, [this] { WarmUpFlashPlayer(); }); });
}

void LauncherSession::WarmUpFlashPlayer() {
    if (playerWarmUp_ || !flash_.Enabled() || !login_ || !login_->LoginBrowser())
        return;
    // A document of the portal's origin gets the player as the portal's pages do, and shares
    // their renderer process with the game pages of the portal's site.
    const QUrl portal = login_->LoginBrowser()->url();
    if (!flash_.AllowsPageAddress(portal.toString().toStdString()))
        return;
    playerWarmUp_ = std::make_unique<FlashPlayerWarmUp>();
    playerWarmUp_->Start(login_->LoginBrowser()->page());
}

void LauncherSession::StartFlashCheck() {
    QPointer<LoginWindow> login = login_;
    if (!login || !login->FlashCheckBrowser())
        return;
    // The check page looks for the player the portal's pages get; it plays no movie, so it
    // needs no helper.
    if (flash_.Enabled())
        flash_.EnableWithoutHelper(login->FlashCheckBrowser()->page()->profile());
    quorvane::StartFlashCheck(
        login->FlashCheckBrowser(),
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
        game_->SetLauncherShown(core_.LauncherShown());
        QObject::connect(game_, &GameWindow::requested, game_, [this](const GameRequest& r) { Handle(r); });
        if (messageFilter_)
            messageFilter_->SetGameWindow(game_);
        // Made while the boss key keeps the launcher silent: silent too.
        if (sound_.Silenced())
            sound_.Silence(ApplicationPages());
    }
    return game_;
}

// ---- the windows as the effects need them -------------------------------------------------

void LauncherSession::SetLoginWindowsVisible(bool visible) {
    // The background first, so the login window ends up above it.
    if (background_)
        background_->setVisible(visible);
    if (login_)
        login_->setVisible(visible);
}

void LauncherSession::SilencePages(bool silent) {
    if (silent)
        sound_.Silence(ApplicationPages());
    else
        sound_.Restore();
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

void LauncherSession::StartHelperForPages() {
    StartHelperWithOrigins(flash_);
    helperPort_->Start();
}

void LauncherSession::OpenGame(const effects::OpenGame& open) {
    // A trusted game on a host of its own: its pages get the player, and the helper (which takes
    // its accepted origins only at start) is started again with that origin. An untrusted one
    // (the login window logged why) opens with what its host already had.
    if (open.trusted && flash_.EnrolHandOff(open.url, BrowserView::ApplicationProfile()) &&
        ShouldDeployHelpers(Profile(), Runtime(), ProbeHelperRuntime())) {
        StartHelperWithOrigins(flash_);
        // The game page loads at once and takes the player's settings as they are then.
        helperPort_->WaitNow(kHandOffHelperPatience);
    }
    GameWindow* game = EnsureGame();
    // While the boss key hides the launcher, the game loads unseen until the next toggle.
    if (open.show)
        game->show();
    game->NavigateGame(Q(open.url));
}

void LauncherSession::TitleLauncher(const std::string& title) {
    if (!login_)
        return;
    if (QSystemTrayIcon* tray = login_->Tray())
        tray->setToolTip(PlainTooltip(Q(title)));
    // The login window (or the window that holds it) stands for the launcher in task bars.
    login_->setWindowTitle(Q(title));
    login_->window()->setWindowTitle(Q(title));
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
    const GameSession& s = core_.State();
    return game_ && game_->isVisible() && game_->GameBrowser() && !s.gameUrl.empty() && s.gameRunning;
}

void LauncherSession::GameDocumentSource(SourceReady done) {
    SourceOf(game_ ? game_->GameBrowser() : nullptr, done);
}

bool LauncherSession::LoginSessionReady() const {
    return login_ && login_->isVisible() && !core_.State().gameRunning;
}

void LauncherSession::LoginDocumentSource(SourceReady done) {
    SourceOf(login_ ? login_->LoginBrowser() : nullptr, done);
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
    Handle(LauncherRequest{requests::ToggleDebugMode{}});
}

} // namespace quorvane
