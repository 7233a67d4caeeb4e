#include "app/launcher_main.h"

#include "app/app_message_filter.h"
#include "app/flash_wiring.h"
#include "app/helper_deploy.h"
#include "app/hotkey_event.h"
#include "app/launch_preparation.h"
#include "app/operator_config.h"
#include "app/silent_application.h"
#include "app/startup.h"
#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/failure_log.h"
#include "base/runtime_values.h"
#include "base/text_format.h"
#include "browser/flash_player.h"
#include "desktop/desktop_ani.h"
#include "game/kvtgamefrmunit.h"
#include "game/launcher_commands.h"
#include "game/launcher_windows.h"
#include "login/flash_check.h"
#include "login/flash_check_handler.h"
#include "login/kvtloginfrmunit.h"
#include "login/machine_identity.h"
#include "login/promotion_report.h"
#include "login/server_name_handover.h"
#include "platform/drives.h"
#include "platform/global_hotkey.h"
#include "platform/paths.h"
#include "platform/qt_dialogs.h"
#include "platform/qt_shell_open.h"
#include "platform/scene_graph_choice.h"
#include "platform/window_class.h"
#include "skin/desktop_identity.h"
#include "skin/dlgbgfrm.h"
#include "skin/layout_profile_text.h"
#include "skin/picture_preload.h"
#include "tools/clearcachefrm.h"
#include "update/checkupdatefrm.h"
#include "update/desktop_shortcut.h"
#include "update/replace_script.h"
#include "update/rollback.h"
#include "update/update_lifecycle.h"
#include "update/update_state.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QResource>
#include <QTimer>
#include <QWebEngineProfile>
#include <X11/keysym.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <unistd.h>

namespace quorvane {
namespace {

constexpr char kAnimationWindowClass[] = "TRwpDesktopAniS5";

// The payloads are stored uncompressed, so their bytes are read straight from the mapped
// program file. One helper program serves both helper names.
std::optional<std::string_view> Payload(const char* name) {
    QString key = QString::fromLatin1(name);
    if (key == QLatin1String("reshelper4"))
        key = QStringLiteral("reshelper");
    QResource res(QStringLiteral(":/payload/") + key);
    if (!res.isValid() || res.compressionAlgorithm() != QResource::NoCompression)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(res.data()), static_cast<std::size_t>(res.size()));
}

// Swallows right-button presses inside the login browser, so the portal never shows a
// context menu of its own.
class RightButtonFilter : public QObject {
public:
    explicit RightButtonFilter(QPointer<Tkvtloginfrm> login) : login_(std::move(login)) {}
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton)
            return false;
        return login_ && login_->IsInLoginBrowser(target);
    }

private:
    QPointer<Tkvtloginfrm> login_;
};

// The windows of a normal run, as the shared commands see them.
class Windows : public LauncherWindows {
public:
    QPointer<TDLGBG> background;
    QPointer<Tkvtloginfrm> login;
    QPointer<Tcheckupdate> checkUpdate;
    QPointer<Tkvtgamefrm> game;
    QPointer<Tclearfrm> clear;
    std::function<void()> restartHelper;

    // The game window (with its browser page, which costs a renderer process) is made once the
    // portal is on screen, or at the hand-off if that comes first.
    Tkvtgamefrm* EnsureGame() {
        if (!game) {
            game = new Tkvtgamefrm();
            QObject::connect(game, &Tkvtgamefrm::helperRestartRequested, game, [this] { restartHelper(); });
        }
        return game;
    }

    QWidget* loginWindow() override { return login; }
    QWidget* backgroundWindow() override { return background; }
    TWebBrowserWithUI* loginBrowser() override { return login ? login->loginBrowser() : nullptr; }
    Tkvtgamefrm* gameWindow() override { return game; }
    QSystemTrayIcon* tray() override { return login ? login->tray() : nullptr; }
    void LoginWeb(const std::string& url) override {
        if (login)
            login->LoginWeb(url);
    }
    void PlaceLoginWindows() override {
        if (login)
            login->PlaceLoginWindows();
    }
    void ShowClearCache() override {
        if (!clear || clear->isVisible())
            return;
        // Modal over the window the person works in, which it stays above.
        QWidget* owner = game && game->isVisible() ? static_cast<QWidget*>(game) : login.data();
        if (owner && clear->parentWidget() != owner)
            clear->setParent(owner, clear->windowFlags());
        clear->exec();
        // Without a window manager nobody hands the focus back.
        if (owner && owner->isVisible() && !owner->isActiveWindow())
            owner->activateWindow();
    }
    void StartServerInfoLookup(const std::string&) override { StartServerNameLookup(); }
};

void SourceOf(TWebBrowserWithUI* browser, const SourceReady& done) {
    if (!browser) {
        done("");
        return;
    }
    browser->DocumentSourceAsync(
        [done](std::optional<QString> source) { done(source ? source->toStdString() : std::string()); });
}

ClearCacheHooks ClearCacheWiring(Windows& windows) {
    ClearCacheHooks h;
    h.gameWindowReady = [&windows] {
        return windows.game && windows.game->isVisible() && windows.game->gameBrowser();
    };
    h.gameDocumentSource = [&windows](SourceReady done) {
        SourceOf(windows.game ? windows.game->gameBrowser() : nullptr, done);
    };
    h.loginWindowReady = [&windows] { return windows.login && windows.login->isVisible(); };
    h.loginDocumentSource = [&windows](SourceReady done) {
        SourceOf(windows.login ? windows.login->loginBrowser() : nullptr, done);
    };
    h.placeGameWindow = [&windows](const Rect& r) {
        if (windows.game) {
            windows.game->setGeometry(r.left, r.top, r.width, r.height);
            windows.game->update();
        }
    };
    h.browserCacheDirs = [] {
        return std::vector<std::string>{TWebBrowserWithUI::ApplicationProfile()->cachePath().toStdString()};
    };
    h.engineStorageDirs = [] {
        const QString storage = TWebBrowserWithUI::ApplicationProfile()->persistentStoragePath();
        return std::vector<std::string>{(storage + "/Local Storage").toStdString()};
    };
    h.clearEngineCache = [] { TWebBrowserWithUI::ApplicationProfile()->clearHttpCache(); };
    return h;
}

void StartHelperWithOrigins(const FlashWiring& flash) {
    EndRunningHelpers(Profile());
    StartHelper(Profile(), Runtime(), flash.HelperAccess());
}

void Shutdown(GlobalHotKey& hotKey) {
    FreeUpdateWorker();
    if (UsesGlobalHotKey(Profile()))
        hotKey.Unregister();
    doCopyOnExit();
}

} // namespace

int RunLauncher(int argc, char** argv) {
    // 1. The application object; an exception in an event handler is dropped silently.
    // Decoded while the application object connects to the display.
    PicturePreload backgroundPicture(TDLGBG::picturePath());
    RegisterFlashPlayerScheme();
    SilentApplication app(argc, argv);
    ApplyDesktopIdentity();
    PreferSoftwareSceneOnSoftwareOpenGl();
    QtDialogs qtDialogs;
    setDialogs(&qtDialogs);
    QtShellOpener qtShell;
    setShellOpener(&qtShell);

    BuildProfile& p = Profile();
    RuntimeValues& r = Runtime();
    // 2. - 6. Names, configuration templates and the command line.
    r.TempTag = MakeTempTag(p);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    LoadOperatorConfig(p, LayoutProfileText());
    ApplyCommandLine(r, args);

    GlobalHotKey hotKey;
    int exitCode = 0;
    try {
        // 7. Debug builds ask whether to turn automatic updating off.
        std::string programPath = RunningProgramPath();
        if (IsDebugBuildName(FileNameOf(programPath))) {
            if (dialogs().ask(DebugPromptText(p), "hint", DialogButtons::YesNo, DialogIcon::Question) ==
                DialogResult::Yes)
                r.AutoUpdateEnabled = false;
        }
        // 8. - 11. Random seed, temporary names, the update state.
        std::mt19937 random(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(::getpid()));
        SetTempPaths(p, r, TempDirectory());
        initloaclparam();
        if (std::find(args.begin(), args.end(), "--rollback") != args.end()) {
            bool restored = RollBackProgram(programPath);
            Shutdown(hotKey);
            return restored ? 0 : 1;
        }
        if (RollBackFailedFirstRun(programPath)) {
            // Go on as the restored program.
            ::execv(programPath.c_str(), argv);
            Log(std::string("rollback: cannot start the restored program: ") + std::strerror(errno));
        }
        r.ProcessTempName = MakeProcessTempName(r.TempDir, static_cast<long>(::getpid()), r.TempTag);
        r.ManifestRequestUrl = ManifestRequestBase(p);

        // 12. Builds that must not run end here.
        bool animationRuns = WindowClassExists(kAnimationWindowClass);
        RunWay way = DecideRunWay(p, r, animationRuns);
        if (way == RunWay::NoWindow || way == RunWay::AnimationDuplicate) {
            Shutdown(hotKey);
            return 0;
        }
        // 13. - 14. The manifest address and the update worker (suspended).
        r.ManifestRequestUrl = MakeManifestRequestUrl(
            r.ManifestRequestUrl, TickCountMs(),
            static_cast<long>(std::uniform_int_distribution<long>(0, 2147483646)(random)));
        if (InstalledByPackage()) {
            Log("updates come from the package manager: the self-update check is skipped");
            r.AutoUpdateEnabled = false;
        }
        CreateUpdateWorker(r.ManifestRequestUrl, p.UpdateMode, r.ProcessTempName, r.AutoUpdateEnabled);

        if (way == RunWay::AnimationOnly) {
            // 16. The desktop animation alone.
            app.setQuitOnLastWindowClosed(true);
            auto* ani = new TRwpDesktopAniS5(p, r);
            ani->ShowOnDesktop();
            exitCode = app.exec();
            delete ani;
            Shutdown(hotKey);
            return exitCode;
        }

        // 17. The normal launcher.
        if (ShouldStartDesktopAni(p, animationRuns))
            StartDesktopAni(p, TempDirectory(), programPath);

        // The configuration is settled before the first window is made; the helper files and the
        // rest of the deployment follow once the background is on screen, before the login window.
        LaunchInputs launch;
        // A packaged program's folders belong to the system: the game directory decision never
        // picks them (nothing of the user's is ever written there).
        launch.programDir = InstalledByPackage() ? UserDataDirectory() : ProgramDirectory();
        launch.gameRoots = CandidateGameRoots();
        launch.readMacAddress = [] {
            RuntimeValues copy;
            IdentifyMachine(copy);
            return copy.MacAddress;
        };
        launch.startPromotionReport = [] { TSendAdInfo::Start(TSendAdInfo::FromProgram()); };
        launch.payload = [](const char* name) { return Payload(name); };
        launch.createDesktopShortcut = [programPath] {
            const BuildProfile& prof = Profile();
            CreateDesktopShortcut(programPath, "", prof.LauncherTitleFormat + ".lnk",
                                  prof.LauncherTitleFormat);
        };
        ConfigureLaunch(p, r, launch);

        // The game's movie plays in the portal's, the content server's and the game's pages, and
        // reaches the resource helper through its WebSocket with this run's secret. A helper left
        // by an earlier run knows another secret and would keep the ports: it is ended first.
        FlashWiring flash(NewSocketSecret());
        flash.AddHostsOf(p);
        launch.startHelper = [&flash] { StartHelperWithOrigins(flash); };

        Windows windows;
        windows.restartHelper = [&flash] { StartHelper(Profile(), Runtime(), flash.HelperAccess()); };
        setLauncherWindows(&windows);
        auto* handOver = new ServerNameHandOver(&app);

        // The skinned background goes on screen before any browser-engine object exists: the
        // engine's start is the long part of the launcher's start, and the user sees the skin
        // meanwhile.
        windows.background = new TDLGBG();
        windows.background->show();
        windows.background->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        DeployLaunch(p, r, launch);
        flash.Enable(TWebBrowserWithUI::ApplicationProfile());

        LoginWindowHooks hooks;
        hooks.updateState = [] { return UpdateWorkerState(); };
        hooks.loginPageShown = [] { MarkFirstRunHealthy(); };
        hooks.startUpdateWorker = [](bool autoUpdate) { StartUpdateWorkerAtFirstShow(autoUpdate); };
        hooks.handOffToGame = [&windows, &flash](const std::string& url) {
            // A game on a host of its own: its pages get the player, and the helper (which takes
            // its accepted origins only at start) is started again with that origin.
            if (flash.AddPageAddress(url)) {
                flash.Enable(TWebBrowserWithUI::ApplicationProfile());
                if (ShouldDeployHelpers(Profile(), Runtime(), ProbeHelperRuntime()))
                    StartHelperWithOrigins(flash);
            }
            Tkvtgamefrm* game = windows.EnsureGame();
            game->SetGameUrl(QString::fromStdString(url));
            // While the boss key hides the launcher, the game loads unseen until the next toggle.
            if (LauncherShowState().shown)
                game->show();
            game->NavigateGame(QString::fromStdString(url));
        };
        hooks.applyZoneTitle = [&windows](const std::string&) { windows.EnsureGame()->ApplyZoneTitle(); };
        hooks.startServerLookup = [](const std::string&) { StartServerNameLookup(); };
        hooks.showHide = [] { ShowHide(); };
        hooks.reload = [] { Reload(); };
        hooks.showClearCache = [&windows] { windows.ShowClearCache(); };
        hooks.openHosts = [] { OpenHosts(); };
        hooks.confirmExit = [] { ConfirmExit(); };
        hooks.minimiseApplication = [&windows] { windows.MinimiseApplication(); };
        hooks.checkUpdateWindow = [&windows]() -> QWidget* { return windows.checkUpdate; };
        hooks.startFlashCheck = [&windows](TWebBrowserWithUI* browser) {
            StartFlashCheck(browser, [&windows] { windows.PlaceLoginWindows(); });
        };
        windows.login = new Tkvtloginfrm(windows.background, hooks);
        windows.login->setObjectName(QStringLiteral("kvtloginfrm"));
        windows.background->setLoginWindowLink(
            LoginWindowLink{windows.login, [&windows] { windows.PlaceLoginWindows(); }});
        windows.checkUpdate = new Tcheckupdate();
        windows.checkUpdate->setLoginWindow(windows.login);
        QObject::connect(windows.login, &Tkvtloginfrm::webShown, windows.login, [&windows] {
            QTimer::singleShot(0, windows.login, [&windows] { windows.EnsureGame(); });
        });
        handOver->OnServerName = [&windows](const std::string&, const std::string& name) {
            if (windows.game)
                ApplyServerNameTitle(windows.game, windows.game->titleLabel(), name);
        };
        windows.clear = new Tclearfrm();
        windows.clear->setHooks(ClearCacheWiring(windows));

        // F9 toggles the launcher; the game window's filter handles the key.
        if (UsesGlobalHotKey(p)) {
            hotKey.Register(XK_F9, [] { QCoreApplication::postEvent(qApp, new HotKeyEvent(Qt::Key_F9)); });
        }
        AppMessageFilter messageFilter;
        app.installEventFilter(&messageFilter);
        RightButtonFilter rightButtons(windows.login);
        app.installEventFilter(&rightButtons);
        windows.checkUpdate->startPolling();

        app.setQuitOnLastWindowClosed(false);
        windows.login->show();
        exitCode = app.exec();

        app.removeEventFilter(&rightButtons);
        app.removeEventFilter(&messageFilter);
        setLauncherWindows(nullptr);
        delete windows.clear;
        delete windows.game;
        delete windows.checkUpdate;
        delete windows.login;
        delete windows.background;
    } catch (...) {
        LogCurrentFailure("the launcher run");
    }
    Shutdown(hotKey);
    return exitCode;
}

} // namespace quorvane
