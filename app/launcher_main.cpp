#include "app/launcher_main.h"

#include "app/boss_key.h"
#include "app/channel_choice.h"
#include "app/display_environment.h"
#include "app/flash_wiring.h"
#include "app/helper_deploy.h"
#include "app/launch_preparation.h"
#include "app/launcher_session.h"
#include "app/operator_config.h"
#include "app/silent_application.h"
#include "app/startup.h"
#include "app/terminal_switches.h"
#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/failure_log.h"
#include "base/runtime_values.h"
#include "base/text_format.h"
#include "browser/browser_view.h"
#include "browser/flash_player.h"
#include "browser/renderer_processes.h"
#include "desktop/desktop_animation.h"
#include "login/machine_identity.h"
#include "login/promotion_report.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/qt_dialogs.h"
#include "platform/qt_search_paths.h"
#include "platform/qt_shell_open.h"
#include "platform/scene_graph_choice.h"
#include "platform/window_class.h"
#include "skin/background_window.h"
#include "skin/desktop_identity.h"
#include "skin/layout_profile_text.h"
#include "skin/picture_preload.h"
#include "update/desktop_shortcut.h"
#include "update/replace_script.h"
#include "update/rollback.h"
#include "update/update_lifecycle.h"
#include "update/update_state.h"
#include "update/update_worker.h"

#include <QDBusConnection>
#include <QFile>
#include <QResource>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <utility>

namespace quorvane {
namespace {

constexpr char kAnimationWindowClass[] = "TRwpDesktopAniS5";
// A running launcher answers within one pass of its event loop; a busy one may take a moment.
constexpr int kBringBackWaitMs = 2000;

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

// The worker is stopped before anything else ends; the update it leaves replaces the program
// once the launcher is gone.
void Shutdown(BossKey& bossKey, std::unique_ptr<UpdateWorker>& updateWorker) {
    std::optional<PendingUpdate> pending = FinishUpdateWorker(std::move(updateWorker));
    bossKey.Stop();
    ApplyPendingUpdateAtExit(pending);
}

} // namespace

int RunLauncher(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    // A terminal's questions are answered before anything starts, with or without a display.
    const DisplayEnvironment display = CurrentDisplayEnvironment();
    std::optional<TerminalAnswer> answer = AnswerTerminal(args, display);
    // The person's channel needs no display; only help and version come before it.
    if (!(answer && answer->exitCode == 0))
        if (std::optional<TerminalAnswer> chosen = AnswerChannelChoice(args))
            answer = chosen;
    if (answer) {
        std::fputs(answer->out.c_str(), stdout);
        std::fputs(answer->err.c_str(), stderr);
        return answer->exitCode;
    }
    const PlatformChoice platform = ChoosePlatform(display);
    if (!platform.platform.empty())
        ::setenv("QT_QPA_PLATFORM", platform.platform.c_str(), 1);
    // A Wayland compositor takes the application id from the first window's surface.
    ApplyDesktopEntryName();

    // Before Qt reads anything: its configuration and plug-ins never come from beside the program,
    // which can be the game directory.
    const QtSearchSetUp qtSearch = KeepProgramFolderOutOfQtSearch();
    // An exception in an event handler is dropped silently (SilentApplication). The background
    // picture is decoded while the application object connects to the display.
    PicturePreload backgroundPicture(BackgroundWindow::PicturePath());
    RegisterFlashPlayerScheme();
    GiveEachSiteOneRendererProcess();
    DeferSharedOpenGlContext();
    SilentApplication app(argc, argv);
    const bool programFolderSearched = FinishQtSearchSetUp(qtSearch);
    // The icons and the desktop entry's name matter from the first window with a title, the
    // engine's shared OpenGL context (with the scene-graph choice) from the first browser view:
    // they wait until the background is on screen.
    bool identityApplied = false;
    auto applyIdentity = [&identityApplied] {
        if (!std::exchange(identityApplied, true))
            ApplyDesktopIdentity();
    };
    bool openGlSetUp = false;
    auto setUpOpenGl = [&openGlSetUp] {
        if (!std::exchange(openGlSetUp, true))
            SetUpSharedOpenGl();
    };
    auto prepareDesktop = [&] {
        applyIdentity();
        setUpOpenGl();
    };
    QtDialogs qtDialogs;
    SetDialogs(&qtDialogs);
    QtShellOpener qtShell;
    SetShellOpener(&qtShell);

    BuildProfile& p = StartUpProfile();
    RuntimeValues& r = StartUpRuntime();
    // Names, the operator's configuration and the command line.
    r.tempTag = MakeTempTag(p);
    LoadOperatorConfig(p, LayoutProfileText());
    ApplyCommandLine(r, args);

    BossKey bossKey;
    std::unique_ptr<UpdateWorker> updateWorker;
    int exitCode = 0;
    try {
        // Debug builds ask whether to turn automatic updating off.
        std::string programPath = RunningProgramPath();
        if (IsDebugBuildName(FileNameOf(programPath))) {
            prepareDesktop();
            if (GetDialogs().Ask(DebugPromptText(p), "hint", DialogButtons::kYesNo, DialogIcon::kQuestion) ==
                DialogResult::kYes)
                r.autoUpdateEnabled = false;
        }
        // Random seed, temporary names and what an earlier run left in the update state file.
        std::mt19937 random(static_cast<unsigned>(std::time(nullptr)) ^
                            static_cast<unsigned>(CurrentProcessId()));
        SetTempPaths(p, r, TempDirectory());
        Log(platform.logLine);
        if (programFolderSearched)
            Log("Qt searched the program's folder for plug-ins while starting; it is out of the search now");
        StoredUpdateState storedUpdate = LoadUpdateState();
        if (std::find(args.begin(), args.end(), "--rollback") != args.end()) {
            // The person's own decision: the next check must not bring the release straight back.
            bool restored = RollBackProgram(programPath, PutAsideRelease::kRefusedFromNowOn);
            Shutdown(bossKey, updateWorker);
            return restored ? 0 : 1;
        }
        const bool firstRunBegins = BeginPendingFirstRun();
        r.processTempName = MakeProcessTempName(r.tempDir, CurrentProcessId(), r.tempTag);
        r.manifestRequestUrl = ManifestRequestBase(p);

        // Builds that must not run end here, and so does a second desktop animation.
        bool animationRuns = WindowClassExists(kAnimationWindowClass);
        RunWay way = DecideRunWay(p, r, animationRuns);
        if (way == RunWay::kNoWindow || way == RunWay::kAnimationDuplicate) {
            Shutdown(bossKey, updateWorker);
            return 0;
        }
        // The manifest address and the update worker, suspended until the login window shows.
        r.manifestRequestUrl = MakeManifestRequestUrl(
            r.manifestRequestUrl, TickCountMs(),
            static_cast<long>(std::uniform_int_distribution<long>(0, 2147483646)(random)));
        if (InstalledByPackage()) {
            Log("updates come from the package manager: the self-update check is skipped");
            r.autoUpdateEnabled = false;
        }
        updateWorker = MakeUpdateWorker(r.manifestRequestUrl, p.updateMode, r.processTempName,
                                        r.autoUpdateEnabled, std::move(storedUpdate));

        if (way == RunWay::kAnimationOnly) {
            prepareDesktop();
            FreezeLaunchConfiguration();
            // The desktop animation alone.
            app.setQuitOnLastWindowClosed(true);
            auto* ani = new DesktopAnimation(p, r);
            ani->ShowOnDesktop();
            exitCode = app.exec();
            delete ani;
            Shutdown(bossKey, updateWorker);
            return exitCode;
        }

        // The normal launcher. One that the boss key hid (or that was minimised) comes back
        // instead of a second one starting beside it.
        const std::optional<std::string> running =
            AskWindowClassHolder(kLauncherWindowClass, "show", kBringBackWaitMs);
        if (running == "shown") {
            Log("second start: the running launcher came back; this one ends");
            Shutdown(bossKey, updateWorker);
            return 0;
        }
        // Neither the first run itself nor one that still runs (a launcher answered) is judged.
        if (!firstRunBegins && !running && RollBackFailedFirstRun(programPath))
            Log("rollback: cannot start the restored program: " + ReplaceProcess(programPath, argv));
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
            return copy.macAddress;
        };
        launch.startPromotionReport = [] { PromotionReport::Start(PromotionReport::FromProgram()); };
        launch.payload = [](const char* name) { return Payload(name); };
        launch.createDesktopShortcut = [programPath] {
            const BuildProfile& prof = Profile();
            CreateDesktopShortcut(programPath, "", prof.launcherTitleFormat + ".lnk",
                                  prof.launcherTitleFormat);
        };
        ConfigureLaunch(p, r, launch);

        // The game's movie plays in the portal's, the content server's and the game's pages, and
        // reaches the resource helper through its WebSocket with this run's secret. A helper left
        // by an earlier run knows another secret and would keep the ports: it is ended first.
        FlashWiring flash(NewSocketSecret());
        flash.AddHostsOf(p);
        LauncherSession session(flash);
        launch.startHelper = [&session] { session.StartHelperForPages(); };
        // The skinned background goes on screen before any browser-engine object exists: the
        // engine's start is the long part of the launcher's start, and the user sees the skin
        // meanwhile.
        session.ShowBackground();
        setUpOpenGl();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        DeployLaunch(p, r, launch);
        flash.Enable(BrowserView::ApplicationProfile());
        // From here on the profile and the start-up values are only read.
        FreezeLaunchConfiguration();

        // F9 toggles the launcher; the application's message filter handles the key.
        if (UsesGlobalHotKey(p))
            bossKey.Start(
                WaylandReachable(display), [] { return QDBusConnection::sessionBus(); },
                [&session](bool systemWide) { session.SetBossKeySystemWide(systemWide); });
        app.setQuitOnLastWindowClosed(false);
        session.Open(*updateWorker);
        // The icons are read in the event loop's first turn, while the portal's page process
        // starts: the login window takes them before the desktop shows it.
        QTimer::singleShot(0, &app, applyIdentity);
        exitCode = app.exec();
    } catch (...) {
        LogCurrentFailure("the launcher run");
    }
    Shutdown(bossKey, updateWorker);
    return exitCode;
}

} // namespace quorvane
