/*
 * Runs the window that shows the portal and carries the jump from it into the game. The
 * constructor builds browser, buttons, menu and tray; the first show starts the load watch and
 * navigates. Browser signals and a 200 ms tick then feed watch_, whose answers reload the page or
 * bring it on screen. Each navigation is gathered into facts, a decision function judges them, and
 * Apply carries the decision out. Whatever concerns the rest of the launcher leaves as a typed
 * request. The mask has to follow every change of a visible control, so code that shows or hides
 * one calls UpdateMask afterwards.
 */
#include "login/login_window.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/geometry.h"
#include "base/layout_profile.h"
#include "base/message_texts.h"
#include "base/overloaded.h"
#include "base/query_string.h"
#include "base/runtime_values.h"
#include "base/session_state.h"
#include "base/text_format.h"
#include "login/login_memory.h"
#include "login/trusted_hosts.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tick_count.h"
#include "skin/background_window.h"
#include "skin/layered_rules.h"
#include "skin/layout_profile_text.h"
#include "skin/png_button.h"
#include "skin/skin_resources.h"
#include "skin/stopped_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTimer>

namespace quorvane {
namespace {

std::string Str(const QString& s) {
    return s.toStdString();
}

// A failing step of a window event is logged and the event goes on with the next one.
template <typename F> void Guarded(F&& f) {
    // A throw skips the rest of the same lambda, so a statement that has to run in any case
    // belongs after the Guarded call, as the end of OnFirstShow shows.
    try {
        f();
    } catch (const std::exception& e) {
        Log(std::string("login window step failed: ") + e.what());
    } catch (...) {
        Log("login window step failed");
    }
}

} // namespace

namespace {

// Where the background holds the login window (a Wayland session), it is a part of the
// background's window at its origin; otherwise a frameless window of its own.
Qt::WindowFlags LoginFlags(const BackgroundWindow* background) {
    if (background && background->HoldsLoginWindow())
        return Qt::Widget;
    return Qt::Window | Qt::FramelessWindowHint;
}

} // namespace

// The parent is the background when it holds this window, otherwise `parent`, and the background
// again when `parent` is null. LoginFlags tests the same condition, so the parent and the window
// type agree.
LoginWindow::LoginWindow(BackgroundWindow* background, std::function<int()> updateState, QWidget* parent)
    : QWidget(background && background->HoldsLoginWindow() ? background : (parent ? parent : background),
              LoginFlags(background)),
      background_(background), updateState_(std::move(updateState)),
      watch_([](const std::string& line) { Log(line); }) {
    // A window of the background's (a transient of it): window managers keep it above the
    // background, which never takes the focus. So this window is the one a person types into
    // and the one task bars and Alt-Tab list, under the launcher's title. Held by the background,
    // the background's window is that window.
    setWindowTitle(QString::fromStdString(Profile().launcherTitleFormat));
    if (!isWindow())
        window()->setWindowTitle(windowTitle());
    // Closing this window does not end the application through Qt; closeEvent asks for that with a
    // Quit request.
    setAttribute(Qt::WA_QuitOnClose, false);
    // paintEvent covers everything that can show; no background fill of the whole window first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Lasts only while the background has no picture; BuildWindow otherwise takes over the
    // picture's size.
    resize(956, 611);
    setMinimumHeight(32);
    InitSkinResources();

    versionLabel_ = new QLabel(QStringLiteral("ver:1.0.0.0"), this);
    versionLabel_->setObjectName(QStringLiteral("lblVer"));
    versionLabel_->setGeometry(760, 163, 66, 12);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    versionLabel_->setFont(font);
    // 3099227 is a BGR value: blue 0x2F, green 0x4A, red 0x5B.
    versionLabel_->setStyleSheet(QStringLiteral("color: #5B4A2F; background: transparent;"));

    minimiseButton_ = new PngButton(this);
    minimiseButton_->setObjectName(QStringLiteral("smgbtnmini"));
    minimiseButton_->setGeometry(838, 161, 20, 20);
    closeButton_ = new PngButton(this);
    closeButton_->setGeometry(866, 161, 20, 20);
    connect(minimiseButton_, &QAbstractButton::clicked, this, &LoginWindow::OnMinimiseButton);
    connect(closeButton_, &QAbstractButton::clicked, this, &LoginWindow::OnCloseButton);
    serviceButton_ = new PngButton(this);
    serviceButton_->setGeometry(258, 156, 78, 34);
    otherButton_ = new PngButton(this);
    otherButton_->setGeometry(320, 116, 78, 34);
    homePageButton_ = new PngButton(this);
    homePageButton_->setGeometry(396, 156, 78, 34);
    rechargeButton_ = new PngButton(this);
    rechargeButton_->setGeometry(533, 156, 78, 34);
    forumButton_ = new PngButton(this);
    forumButton_->setGeometry(665, 156, 78, 34);

    loginBrowser_ = new BrowserView(this);
    loginBrowser_->setGeometry(258, 205, 672, 384);
    connect(loginBrowser_, &BrowserView::BeforeNavigate, this, &LoginWindow::OnBeforeNavigate);
    connect(loginBrowser_, &BrowserView::DocumentComplete, this, &LoginWindow::OnDocumentComplete);
    connect(loginBrowser_, &BrowserView::NavigateError, this, &LoginWindow::OnNavigateError);
    connect(loginBrowser_, &BrowserView::StatusTextChange, this, &LoginWindow::OnStatusText);
    connect(loginBrowser_, &BrowserView::DownloadBegin, this, &LoginWindow::OnDownloadBegin);
    connect(loginBrowser_, &BrowserView::DownloadComplete, this, &LoginWindow::OnDownloadComplete);
    connect(loginBrowser_, &BrowserView::RendererEnded, this, [this](RendererEnd end, int exitCode) {
        Ask(requests::PortalRendererEnded{RendererEndReason(end, exitCode)});
    });
    stoppedPage_ = new StoppedPage(this);

    trayMenu_ = new QMenu(this);
    reloadAction_ = trayMenu_->addAction(QString());
    reloadAction_->setShortcut(QKeySequence(Qt::Key_F5));
    showHideAction_ = trayMenu_->addAction(QString());
    showHideAction_->setShortcut(QKeySequence(Qt::Key_F9));
    clearCacheAction_ = trayMenu_->addAction(QString());
    hostsAction_ = trayMenu_->addAction(QString());
    forgetLoginsAction_ = trayMenu_->addAction(QStringLiteral("Forget remembered logins"));
    forgetLoginsAction_->setObjectName(QStringLiteral("mniForgetLogins"));
    // Stays disabled until keyringOpened reports true; the signal's bool goes straight into
    // setEnabled.
    forgetLoginsAction_->setEnabled(false);
    trayMenu_->addSeparator();
    exitAction_ = trayMenu_->addAction(QString());
    connect(reloadAction_, &QAction::triggered, this, [this] { Ask(SharedRequest{requests::Reload{}}); });
    connect(showHideAction_, &QAction::triggered, this, [this] { Ask(SharedRequest{requests::ShowHide{}}); });
    connect(clearCacheAction_, &QAction::triggered, this,
            [this] { Ask(SharedRequest{requests::ClearCache{}}); });
    connect(hostsAction_, &QAction::triggered, this, [this] { Ask(SharedRequest{requests::OpenHosts{}}); });
    connect(exitAction_, &QAction::triggered, this, [this] { Ask(SharedRequest{requests::Exit{}}); });

    loginMemory_ = new LoginMemory(loginBrowser_, this, NeverRememberSitesPath(), this);
    connect(loginMemory_, &LoginMemory::keyringOpened, forgetLoginsAction_, &QAction::setEnabled);
    connect(forgetLoginsAction_, &QAction::triggered, this, [this] {
        // Marks a message box as up for as long as the confirmation runs, and clears the mark once
        // it returns.
        SetMessageBoxUp(true);
        loginMemory_->ForgetAfterConfirmation();
        SetMessageBoxUp(false);
    });

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(QIcon(SkinResourcePath("tray32", "png")), this);
        tray_->setContextMenu(trayMenu_);
        tray_->setToolTip(QString::fromStdString(Profile().titleFormat));
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            const auto kind = reason == QSystemTrayIcon::Trigger       ? TrayActivation::kSingle
                              : reason == QSystemTrayIcon::DoubleClick ? TrayActivation::kDouble
                                                                       : TrayActivation::kOther;
            // Desktops may report a double click as a single one followed by a double one.
            // trayToggle_ therefore gets the kind, the time and the desktop's double-click
            // interval before it says whether this activation toggles the windows.
            if (trayToggle_.Toggles(kind, static_cast<std::int64_t>(TickCountMs()),
                                    QApplication::doubleClickInterval()))
                Ask(SharedRequest{requests::ShowHide{}});
        });
        tray_->show();
    } else {
        Log("tray: none on this desktop");
    }

    loadWatchTimer_ = new QTimer(this);
    loadWatchTimer_->setInterval(200);
    connect(loadWatchTimer_, &QTimer::timeout, this, &LoginWindow::OnLoadWatchTick);

    // Comes last because it uses the buttons, menu actions and browser made above.
    BuildWindow();
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::BuildWindow() {
    // The window takes the size of its background's picture, whose parts it lets show.
    if (background_ && !background_->Content().isNull())
        resize(background_->Content().size());
    Guarded([&] {
        std::string layout = LayoutProfileText();
        if (!layout.empty()) {
            Log(FormatText("config ini:%s", {layout}));
            ApplyLayoutProfile();
        }
    });
    Guarded([&] { LoadButtonFaces(); });
    // Hidden children are left out of the mask, so these five buttons neither show nor cut into
    // the background's picture.
    for (PngButton* b : {homePageButton_, serviceButton_, forumButton_, rechargeButton_, otherButton_})
        b->hide();
    // Taken after ApplyLayoutProfile may have moved the browser, because OnLoadWatchTick puts the
    // browser back at this place when the portal is shown.
    loginBrowserRect_ = loginBrowser_->geometry();
    Log(FormatText("back web window size:%d,%d,%d,%d",
                   {std::to_string(loginBrowserRect_.x()), std::to_string(loginBrowserRect_.y()),
                    std::to_string(loginBrowserRect_.width()), std::to_string(loginBrowserRect_.height())}));

    const MessageTexts& t = Texts();
    reloadAction_->setText(QString::fromStdString(t.menuReload));
    showHideAction_->setText(QString::fromStdString(t.menuShowHide));
    clearCacheAction_->setText(QString::fromStdString(t.menuClearCache));
    hostsAction_->setText(QString::fromStdString(t.menuOpenHosts));
    exitAction_->setText(QString::fromStdString(t.menuExit));

    // The check browser is made and its page opened once the portal is on screen: an extra
    // page costs a renderer process of its own, and the user waits for the portal, not for
    // the check.
    // A portal that hands the game off before it is shown starts the check at the hand-off.
    UpdateMask();
    PlaceLoginWindows();
}

// Called both when the portal is shown and after a hand-off, whichever comes first. The flag, not
// the pointer, makes it run once: ReleaseFlashCheck clears the pointer, and a later hand-off must
// not start a second check.
void LoginWindow::StartFlashCheckOnce() {
    if (flashCheckStarted_)
        return;
    flashCheckStarted_ = true;
    // Its own profile, so its own renderer process, which ends when the page is released:
    // in the renderer the portal shares, the check's garbage would cost a collection some
    // seconds later, while the launcher sits idle on the portal.
    flashCheckBrowser_ = BrowserView::OnOwnProfile(this);
    // Zero size and outside the window, so the check's page is never seen.
    flashCheckBrowser_->setGeometry(-100, -100, 0, 0);
    connect(flashCheckBrowser_, &BrowserView::RendererEnded, this, [this](RendererEnd end, int exitCode) {
        Ask(requests::FlashCheckRendererEnded{RendererEndReason(end, exitCode)});
    });
    // The browser has to exist before this is emitted, since the receiver runs the check in it.
    // Its geometry is set again afterwards, so a receiver that resized it leaves nothing on
    // screen.
    Guarded([&] { emit requested(requests::FlashCheckWanted{}); });
    flashCheckBrowser_->setGeometry(-100, -100, 0, 0);
}

void LoginWindow::ReleaseFlashCheck() {
    if (!flashCheckBrowser_)
        return;
    Log("Flash check answered: its page is released");
    // Later: the check's own handler (the browser's child) may be the caller.
    flashCheckBrowser_->deleteLater();
    // Cleared at once although the widget lives until the event loop deletes it, so a second call
    // returns early and no one is handed a dying browser.
    flashCheckBrowser_ = nullptr;
}

void LoginWindow::ApplyLayoutProfile() {
    // Entries absent from the plan leave their control where the constructor put it. Hiding the
    // version label takes precedence over a position given for it.
    LayoutPlan plan = PlanLayout(ReadLayoutProfile(LayoutProfileText()));
    if (plan.browser)
        loginBrowser_->setGeometry(plan.browser->left, plan.browser->top, plan.browser->width,
                                   plan.browser->height);
    if (plan.hideVersionLabel)
        versionLabel_->hide();
    else if (plan.versionLabel)
        versionLabel_->move(plan.versionLabel->x, plan.versionLabel->y);
    if (plan.closeButton)
        closeButton_->move(plan.closeButton->x, plan.closeButton->y);
    if (plan.minimiseButton)
        minimiseButton_->move(plan.minimiseButton->x, plan.minimiseButton->y);
}

void LoginWindow::LoadButtonFaces() {
    closeButton_->LoadFaces(SkinResourcePath("closeup", "png"), SkinResourcePath("closeover", "png"),
                            SkinResourcePath("closedown", "png"));
    minimiseButton_->LoadFaces(SkinResourcePath("miniup", "png"), SkinResourcePath("miniover", "png"),
                               SkinResourcePath("minidown", "png"));
}

void LoginWindow::setVisible(bool visible) {
    // A child of a hidden window gets no showEvent, so the check made there would never run for a
    // login window held by the background. The background is shown first here instead.
    if (visible && !isWindow() && background_ && !background_->isVisible())
        background_->show();
    QWidget::setVisible(visible);
}

// A spontaneous show comes from the window system, for example when the window is restored, and
// does not bring back a background that is hidden.
void LoginWindow::showEvent(QShowEvent* event) {
    // The login window never shows without its background: the skin and the dragging are there.
    if (background_ && !background_->isVisible() && !event->spontaneous())
        background_->show();
    QWidget::showEvent(event);
    if (!firstShowDone_)
        OnFirstShow();
    PlaceLoginWindows();
}

void LoginWindow::OnFirstShow() {
    const BuildProfile& p = Profile();
    Guarded([&] {
        HostUiSettings& ui = loginBrowser_->UISettings();
        ui.enableScrollBars = false;
        ui.enableFlatScrollBars = false;
        ui.enableContextMenu = false;
        ui.enable3DBorder = false;
        // Only a window of its own is centred; one held by the background keeps its origin. On a
        // screen of 1920 by 1080 a window of 956 by 611 gives 482 across and 234.5 down, which is
        // why the division is done in floating point and then rounded.
        if (QScreen* screen = this->screen(); screen && isWindow()) {
            QRect s = screen->geometry();
            move(static_cast<int>(RoundHalfEven((s.width() - width()) / 2.0)),
                 static_cast<int>(RoundHalfEven((s.height() - height()) / 2.0)));
        }
        // The worker's start writes "UpdateSelfThread.Start" itself.
        emit requested(requests::FirstShown{});
        firstShowDone_ = true;
        versionLabel_->setText(QString::fromStdString("ver:" + CurrentLauncherVersion()));
        loginBrowser_->SetSilent(true);
        Log("call LoginWeb:" + p.portalUrl);
    });
    // Repeated outside the guard: if a step above threw, the next show must not run all of this
    // again. The portal is loaded in that case too.
    firstShowDone_ = true;
    LoginWeb(p.portalUrl);
    // Its own thread: the window never waits on the session bus.
    Guarded([&] { loginMemory_->Start(); });
}

void LoginWindow::PlaceLoginWindows() {
    // Raises the background first and this window second, so this one ends on top in both
    // branches. With a message box up it takes neither activation nor focus, which would pull the
    // keys away from the question. changeEvent calls this again once the window is active; the
    // isActiveWindow test below keeps that from activating it a second time.
    if (messageBoxUp_) {
        Log("setwindowpos on messagebox!");
        if (background_)
            background_->raise();
        raise();
    } else {
        Log("setwindowpos!");
        if (background_)
            background_->raise();
        raise();
        // The keys go to the login window and its page, never to the background.
        if (isVisible() && isEnabled() && !isActiveWindow())
            activateWindow();
        // Only when no widget of the window holds the focus, so one that already has it is not
        // interrupted.
        if (isVisible() && !focusWidget())
            loginBrowser_->setFocus(Qt::ActiveWindowFocusReason);
    }
    // Sent in both branches, after the raises, because windows that stay above these have to be
    // raised later than they are.
    emit requested(requests::WindowsPlaced{});
}

void LoginWindow::LoginWeb(const std::string& url) {
    Guarded([&] {
        Log("LoginWeb:" + url);
        // The page that stands in for the portal goes before a new load, and the mask is rebuilt
        // so that its area is no longer counted.
        if (stoppedPage_->isVisible()) {
            stoppedPage_->hide();
            UpdateMask();
        }
        // The watch and its timer run before Navigate, so signals raised by the navigation already
        // meet a started watch.
        watch_.Start(static_cast<std::int64_t>(TickCountMs()));
        loadWatchTimer_->start();
        loginBrowser_->Navigate(QString::fromStdString(url));
        loginBrowser_->SetSilent(true);
    });
}

void LoginWindow::ConcealQuestions(bool concealed) {
    loginMemory_->Question()->SetConcealed(concealed);
}

void LoginWindow::ShowPortalStopped(const std::string& reason) {
    // `reason` completes the sentence after "process", so it has to be a verb phrase.
    const QString text =
        QStringLiteral("The portal stopped: its page's process %1, and again soon after it was "
                       "loaded again.")
            .arg(QString::fromStdString(reason));
    stoppedPage_->ShowOver(
        loginBrowser_->geometry(), text,
        {{QStringLiteral("load the portal again"), [this] { Ask(requests::LoadPortalAgain{}); }}});
    // The stopped page became visible just now; without a new mask, parts of it outside the other
    // controls would be cut off.
    UpdateMask();
}

std::string LoginWindow::BrowserSizeText() const {
    QRect g = loginBrowser_->geometry();
    return FormatText("web window size:%d,%d,%d,%d", {std::to_string(g.x()), std::to_string(g.y()),
                                                      std::to_string(g.width()), std::to_string(g.height())});
}

void LoginWindow::OnLoadWatchTick() {
    Guarded([&] {
        // The timer may still fire after the watch has ended, as may the extra call queued by
        // OnDocumentComplete. Such a tick stops the timer and does nothing else.
        if (!watch_.TimerEnabled()) {
            loadWatchTimer_->stop();
            return;
        }
        // Without a callback the watch is given state 2 on each tick.
        int state = updateState_ ? updateState_() : 2;
        switch (watch_.Tick(static_cast<std::int64_t>(TickCountMs()), state)) {
        case LoadWatch::TickAction::kWait:
            break;
        case LoadWatch::TickAction::kRefresh:
            loginBrowser_->Refresh();
            break;
        case LoadWatch::TickAction::kShowWeb:
            loadWatchTimer_->stop();
            // Each of these four calls changes one value and keeps the other as the browser has it
            // now. Together they restore loginBrowserRect_ exactly, whatever geometry the browser
            // had while loading.
            loginBrowser_->resize(loginBrowserRect_.width(), loginBrowser_->height());
            loginBrowser_->move(loginBrowserRect_.x(), loginBrowser_->y());
            loginBrowser_->resize(loginBrowser_->width(), loginBrowserRect_.height());
            loginBrowser_->move(loginBrowser_->x(), loginBrowserRect_.y());
            loginBrowser_->show();
            // From now on the portal rests whenever the boss key puts it out of sight.
            loginBrowser_->SetRestWhileHidden(true);
            Log(BrowserSizeText());
            // Follows show(), because the mask counts visible children only; before it the
            // browser's area could be missing.
            UpdateMask();
            StartFlashCheckOnce();
            emit requested(requests::PortalShown{});
            break;
        }
    });
}

void LoginWindow::OnDownloadBegin() {
    Log("login DownloadBegin");
}

void LoginWindow::OnDownloadComplete() {
    watch_.OnDownloadComplete(static_cast<std::int64_t>(TickCountMs()));
}

// Starts the timer only when this text switched the watch from off to on. QTimer::start restarts a
// running interval, so starting it for each text would let messages less than 200 ms apart hold
// the tick back for as long as they kept coming.
void LoginWindow::OnStatusText(const QString& text) {
    bool wasEnabled = watch_.TimerEnabled();
    watch_.OnStatusText(Str(text), Profile().loginErrorStatusText, static_cast<std::int64_t>(TickCountMs()));
    if (!wasEnabled && watch_.TimerEnabled())
        loadWatchTimer_->start();
}

void LoginWindow::OnNavigateError(const QString& url, int statusCode) {
    Guarded([&] {
        watch_.OnNavigateError();
        // Started without asking the watch: if the watch is not enabled, the next tick stops the
        // timer again.
        loadWatchTimer_->start();
        Log(FormatText("login url(%s) error:%d", {Str(url), std::to_string(statusCode)}));
        // An address that failed to load can still be the air client's page, so it is judged here
        // as well. The signal names no frame, and the top-level one is used.
        EnterAirClientIfTrusted(loginBrowser_->Application(), Str(url));
    });
}

void LoginWindow::OnDocumentComplete(const BrowserFrame& frame, const QString& url) {
    Guarded([&] {
        // Remembered so that only the step from not loaded to loaded queues the extra tick, not
        // each later frame that completes.
        bool wasLoaded = watch_.LoadState() > 0;
        watch_.OnDocumentComplete(loginBrowser_->ReadyState());
        // Run the watch at once instead of up to one tick later: the page shows as soon as
        // the rules allow.
        if (!wasLoaded && watch_.LoadState() > 0 && watch_.TimerEnabled())
            QTimer::singleShot(0, this, &LoginWindow::OnLoadWatchTick);
        // While an account is being watched for, the field is read when the top-level page
        // completes, or when another frame does and the browser is no longer busy. ReadLoginValue
        // tests Busy itself, so a call that comes too early reads nothing.
        if (captureAccount_ && watch_.LoadState() > 0 &&
            (frame == loginBrowser_->Application() || !loginBrowser_->Busy()))
            ReadLoginValue();
        EnterAirClientIfTrusted(frame, Str(url));
    });
}

// Collects what the decision functions need and decides nothing itself. A start by anything but
// the launcher's control or the top-level document is reported as unknown.
LoginNavigationFacts LoginWindow::NavigationFacts(const BrowserFrame& frame, const std::string& url) const {
    LoginNavigationFacts facts;
    facts.url = url;
    facts.topLevel = frame.IsTopLevel();
    const NavigationStart start = loginBrowser_->StartOf(frame);
    facts.startAddress = Str(start.address);
    facts.startedBy = start.by == NavigationStart::By::kControl ? NavigationSource::StartedBy::kLauncher
                      : start.by == NavigationStart::By::kTopLevelDocument
                          ? NavigationSource::StartedBy::kTopLevelPage
                          : NavigationSource::StartedBy::kUnknown;
    facts.startPage = Str(start.document);
    for (const QString& address : start.redirectedFrom)
        facts.redirectedFrom.push_back(Str(address));
    // Trust is looked up for the whole path, not just its end: with redirects from A and B to
    // `url` and a start page D, the list is A, B, `url`, D. startAddress is passed on as a fact
    // but is not part of this list.
    std::vector<std::string> addresses = facts.redirectedFrom;
    addresses.push_back(url);
    addresses.push_back(facts.startPage);
    facts.trustedAddresses = TrustedHosts::Of(Profile()).CoverageOf(addresses);
    facts.capturingAccount = captureAccount_;
    return facts;
}

// Carries out a decision in a fixed order: read the page being left, write the log lines, then
// act. The read is requested first because the action may hide the window and stop the browser.
void LoginWindow::Apply(const LoginNavigation& decision) {
    if (decision.readLeavingPage) {
        // Ends the watching before the read, so completed documents no longer trigger reads until
        // a WatchAccount decision sets it again.
        captureAccount_ = false;
        ReadLoginValue();
    }
    for (const std::string& line : decision.log)
        Log(line);
    std::visit(Overloaded{
                   [](const navigation::Allow&) {},
                   [](const navigation::Refuse&) {},
                   [this](const navigation::WatchAccount&) { captureAccount_ = true; },
                   [this](const requests::GameBootKept& kept) { Ask(kept); },
                   [this](const requests::HandOff& handOff) {
                       hide();
                       if (background_)
                           background_->hide();
                       // Watch and timer stop together; otherwise a tick still due could refresh
                       // the portal or show it again while the game starts.
                       watch_.Stop();
                       loadWatchTimer_->stop();
                       loginBrowser_->Stop();
                       // The portal keeps running beside the game, as it did before the hand-off
                       // (its session may need its own timers while the player plays); it rests
                       // again once the return to the portal has shown it.
                       loginBrowser_->SetRestWhileHidden(false);
                       // Queued, so the second browser is made after the handler of the current
                       // navigation has returned. It does nothing when the portal was shown before
                       // and started the check then.
                       QTimer::singleShot(0, this, &LoginWindow::StartFlashCheckOnce);
                       // A portal that enters the game at its login button took the login.
                       if (handOff.trusted)
                           loginMemory_->OnHandOff();
                       // Asked last, when the login windows are hidden and the login memory has
                       // been told.
                       Ask(handOff);
                   },
                   [this](const requests::EnterAirClient& enter) {
                       // The watch counts the portal as loaded before the request goes out, as no
                       // further portal page is expected.
                       watch_.MarkLoaded();
                       Ask(enter);
                   },
               },
               decision.action);
}

// Second place where the air client's page is recognised, after OnBeforeNavigate. Both callers
// report a navigation that has already finished or failed, so the decision's cancel is not used.
void LoginWindow::EnterAirClientIfTrusted(const BrowserFrame& frame, const std::string& url) {
    Apply(DecideAirClientEntry(Profile(), NavigationFacts(frame, url)));
}

void LoginWindow::OnBeforeNavigate(const BrowserFrame& frame, const QString& qurl, bool& cancel) {
    // Stays false when the decision cannot be made because something threw; the navigation then
    // goes on.
    cancel = false;
    const std::string url = Str(qurl);
    Log(FormatText("login before navigate:%s", {url}));
    Log(BrowserSizeText());
    try {
        DebugOutput(url);
        const LoginNavigation decision = DecideLoginNavigation(Profile(), NavigationFacts(frame, url));
        // Set before Apply, so an action that throws still leaves the navigation cancelled. Both
        // catches keep the exception from leaving a Qt slot.
        cancel = decision.cancel;
        Apply(decision);
    } catch (const std::exception& e) {
        Log(LoginNavigationErrorLine(url, e.what()));
    } catch (...) {
        Log(LoginNavigationErrorLine(url, "unknown"));
    }
}

// Only asks for the field: loginValue_ changes later, when the page answers, and keeps its former
// value if no answer with a value comes. Nothing is read while the browser is busy, before the
// watch has seen a load, or when the profile names no element.
void LoginWindow::ReadLoginValue() {
    if (loginBrowser_->Busy() || watch_.LoadState() <= 0)
        return;
    DebugOutput(Texts().msgPageLoaded);
    const std::string& id = Profile().loginValueElementId;
    if (id.empty())
        return;
    // The answer may arrive after the window is destroyed; the QPointer is null then and the
    // callback does nothing.
    QPointer<LoginWindow> self(this);
    loginBrowser_->ReadFormFieldAsync(QString::fromStdString(id), [self](std::optional<QString> value) {
        if (self && value) {
            self->loginValue_ = value->toStdString();
            DebugOutput(self->loginValue_);
        }
    });
}

bool LoginWindow::IsInLoginBrowser(QObject* target) const {
    if (!target || !isVisible())
        return false;
    // Walks up the parents because events reach widgets deep inside the browser. The buttons and
    // the stopped page are siblings of the browser, so the walk from them ends without a match.
    for (QObject* o = target; o; o = o->parent())
        if (o == loginBrowser_)
            return true;
    return false;
}

void LoginWindow::OnCloseButton() {
    // The profile chooses between hiding to the tray and leaving. The button can only be clicked
    // while the window shows, so the toggling request hides here.
    if (Profile().closeButtonHides) {
        Ask(SharedRequest{requests::ShowHide{}});
    } else {
        Ask(SharedRequest{requests::Exit{}});
    }
}

void LoginWindow::OnMinimiseButton() {
    // Every window of the launcher goes, the update progress window too.
    Ask(SharedRequest{requests::MinimiseAll{}});
}

void LoginWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    Ask(requests::Quit{});
}

void LoginWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Activating this window alone could leave another program's window between it and its
    // background, so both are raised again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        PlaceLoginWindows();
}

void LoginWindow::paintEvent(QPaintEvent* event) {
    // Only the masked-in parts ever show: under the buttons the background picture shows, as
    // through the colour key; elsewhere nothing needs painting.
    QRegion visible = event->region();
    // An empty mask means that none is set, and the event's region is used as it is.
    if (!mask().isEmpty())
        visible &= mask();
    if (visible.isEmpty())
        return;
    QPainter painter(this);
    painter.setClipRegion(visible);
    // With WA_OpaquePaintEvent Qt clears nothing, so the area is filled before the picture is
    // drawn; parts the picture leaves transparent would otherwise keep old pixels. The picture
    // starts at 0, 0 because BuildWindow gave the window its size, which lines it up with the
    // background.
    painter.fillRect(visible.boundingRect(), palette().window());
    if (background_ && !background_->Content().isNull())
        painter.drawImage(0, 0, background_->Content());
}

void LoginWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateMask();
}

void LoginWindow::UpdateMask() {
    // Everything that is not a control is transparent, so the layered background shows.
    QRegion region;
    // isVisibleTo asks whether a child would show if this window did, so the mask is already right
    // when BuildWindow makes it before the first show. The close button at 866, 161, for example,
    // adds its square of 20 by 20.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(this) && child != flashCheckBrowser_)
            region += child->geometry();
    // An empty region would remove the mask and uncover the whole window, so a single pixel takes
    // its place.
    if (region.isEmpty())
        region = QRegion(0, 0, 1, 1);
    setMask(region);
}

} // namespace quorvane
