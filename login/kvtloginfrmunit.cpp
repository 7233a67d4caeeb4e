/*
 * Builds the skinned login window and runs it from browser signals, a 200 ms timer and window
 * events. The constructor makes the controls and FormCreate places them; the first show then opens
 * the portal through LoginWeb, which starts the load watch. Page events feed that watch, and
 * tmr1Timer acts on its verdict: refresh the page, or show the browser and emit webShown, which
 * starts the Flash check. Navigations are sorted in wbrwsrwth1BeforeNavigate2, where a game
 * address leaves as gameBootSeen and a trusted air client address starts the updater. Closing the
 * window then waits for the event loop, after the browser's signal has returned.
 */
#include "login/kvtloginfrmunit.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/geometry.h"
#include "base/layout_profile.h"
#include "base/message_texts.h"
#include "base/query_string.h"
#include "base/runtime_values.h"
#include "base/session_state.h"
#include "base/text_format.h"
#include "login/login_navigation.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tick_count.h"
#include "skin/dlgbgfrm.h"
#include "skin/layered_rules.h"
#include "skin/layout_profile_text.h"
#include "skin/png_button.h"
#include "skin/skin_resources.h"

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

// The air client is entered at most once per process.
bool airClientEntered = false;

std::string Str(const QString& s) {
    return s.toStdString();
}

// A failing step of a window event is logged and the event goes on with the next one.
template <typename F> void Guarded(F&& f) {
    // Qt does not carry exceptions through its event loop, so a throw from a slot or event handler
    // has to end here. The rest of the failing step is skipped; code after the Guarded call still
    // runs.
    try {
        f();
    } catch (const std::exception& e) {
        Log(std::string("login window step failed: ") + e.what());
    } catch (...) {
        Log("login window step failed");
    }
}

} // namespace

// Qt::Window keeps this a top-level window although it has a parent. The controls are made first
// and FormCreate runs last, because it uses nearly everything made here.
Tkvtloginfrm::Tkvtloginfrm(TDLGBG* background, std::function<int()> updateState, QWidget* parent)
    : QWidget(parent ? parent : background, Qt::Window | Qt::FramelessWindowHint), background_(background),
      updateState_(std::move(updateState)), watch_([](const std::string& line) { Log(line); }) {
    // A window of the background's (a transient of it): window managers keep it above the
    // background, which never takes the focus. So this window is the one a person types into
    // and the one task bars and Alt-Tab list, under the launcher's title.
    setWindowTitle(QString::fromStdString(Profile().LauncherTitleFormat));
    // Closing this window does not count for Qt's quit on the last closed window; closeEvent quits
    // by itself.
    setAttribute(Qt::WA_QuitOnClose, false);
    // paintEvent covers everything that can show; no background fill of the whole window first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A starting size: FormCreate replaces it when BackgroundWidth and BackgroundHeight are both
    // above zero.
    resize(956, 611);
    setMinimumHeight(32);
    InitSkinResources();

    lblVer = new QLabel(QStringLiteral("ver:1.0.0.0"), this);
    lblVer->setObjectName(QStringLiteral("lblVer"));
    lblVer->setGeometry(760, 163, 66, 12);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    lblVer->setFont(font);
    // 3099227 is a BGR value: blue 0x2F, green 0x4A, red 0x5B.
    lblVer->setStyleSheet(QStringLiteral("color: #5B4A2F; background: transparent;"));

    smgbtnmini = new TPNGButton(this);
    smgbtnmini->setObjectName(QStringLiteral("smgbtnmini"));
    smgbtnmini->setGeometry(838, 161, 20, 20);
    smgbtnclose = new TPNGButton(this);
    smgbtnclose->setGeometry(866, 161, 20, 20);
    connect(smgbtnmini, &QAbstractButton::clicked, this, &Tkvtloginfrm::smgbtnminiClick);
    connect(smgbtnclose, &QAbstractButton::clicked, this, &Tkvtloginfrm::smgbtncloseClick);
    // These five buttons have positions but no click handler and no faces; FormCreate hides them
    // before the window is first shown.
    smgbtnkefu = new TPNGButton(this);
    smgbtnkefu->setGeometry(258, 156, 78, 34);
    smgbtnother = new TPNGButton(this);
    smgbtnother->setGeometry(320, 116, 78, 34);
    smgbtnmainweb = new TPNGButton(this);
    smgbtnmainweb->setGeometry(396, 156, 78, 34);
    smgbtnchongzhi = new TPNGButton(this);
    smgbtnchongzhi->setGeometry(533, 156, 78, 34);
    smgbtnbbs = new TPNGButton(this);
    smgbtnbbs->setGeometry(665, 156, 78, 34);

    // A default place, which a layout profile may change. The rectangle that counts later is the
    // one FormCreate stores in loginBrowserRect_.
    wbrwsrwth1 = new TWebBrowserWithUI(this);
    wbrwsrwth1->setGeometry(258, 205, 672, 384);
    // The handler answers through its bool reference, so this connection must stay direct: a
    // queued call would set `cancel` after the browser had already gone on.
    connect(wbrwsrwth1, &TWebBrowserWithUI::BeforeNavigate2, this, &Tkvtloginfrm::wbrwsrwth1BeforeNavigate2);
    connect(wbrwsrwth1, &TWebBrowserWithUI::DocumentComplete, this,
            &Tkvtloginfrm::wbrwsrwth1DocumentComplete);
    connect(wbrwsrwth1, &TWebBrowserWithUI::NavigateError, this, &Tkvtloginfrm::wbrwsrwth1NavigateError);
    connect(wbrwsrwth1, &TWebBrowserWithUI::StatusTextChange, this,
            &Tkvtloginfrm::wbrwsrwth1StatusTextChange);
    connect(wbrwsrwth1, &TWebBrowserWithUI::DownloadBegin, this, &Tkvtloginfrm::wbrwsrwth1DownloadBegin);
    connect(wbrwsrwth1, &TWebBrowserWithUI::DownloadComplete, this,
            &Tkvtloginfrm::wbrwsrwth1DownloadComplete);

    // The actions start without text; FormCreate fills it in from the message texts. They do
    // nothing themselves but pass the wish on through requests_.
    pm1 = new QMenu(this);
    mniNreloadweb = pm1->addAction(QString());
    mniNreloadweb->setShortcut(QKeySequence(Qt::Key_F5));
    mniNShowHide = pm1->addAction(QString());
    mniNShowHide->setShortcut(QKeySequence(Qt::Key_F9));
    mniNclear = pm1->addAction(QString());
    mniHOSTS1 = pm1->addAction(QString());
    pm1->addSeparator();
    Nclose = pm1->addAction(QString());
    connect(mniNreloadweb, &QAction::triggered, &requests_, &LauncherRequests::reloadRequested);
    connect(mniNShowHide, &QAction::triggered, &requests_, &LauncherRequests::showHideRequested);
    connect(mniNclear, &QAction::triggered, &requests_, &LauncherRequests::clearCacheRequested);
    connect(mniHOSTS1, &QAction::triggered, &requests_, &LauncherRequests::hostsRequested);
    connect(Nclose, &QAction::triggered, &requests_, &LauncherRequests::exitRequested);

    // Without a system tray trycn1 stays null, so a user of tray() has to allow for that.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trycn1 = new QSystemTrayIcon(QIcon(SkinResourcePath("tray32", "png")), this);
        trycn1->setContextMenu(pm1);
        trycn1->setToolTip(QString::fromStdString(Profile().TitleFormat));
        // A double click can reach this slot as a Trigger followed by a DoubleClick. trayToggle_
        // therefore gets the kind, the time and the system's double-click interval, and decides
        // whether this activation toggles the windows.
        connect(trycn1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            const auto kind = reason == QSystemTrayIcon::Trigger       ? TrayActivation::Single
                              : reason == QSystemTrayIcon::DoubleClick ? TrayActivation::Double
                                                                       : TrayActivation::Other;
            if (trayToggle_.Toggles(kind, static_cast<std::int64_t>(TickCountMs()),
                                    QApplication::doubleClickInterval()))
                emit requests_.showHideRequested();
        });
        trycn1->show();
    }

    // Made but not started: LoginWeb starts it, and later an error seen by the watch can start it
    // again.
    tmr1 = new QTimer(this);
    tmr1->setInterval(200);
    connect(tmr1, &QTimer::timeout, this, &Tkvtloginfrm::tmr1Timer);

    FormCreate();
}

// The controls, menu, tray icon and timer are Qt children of this window and are deleted with it.
Tkvtloginfrm::~Tkvtloginfrm() = default;

// The order matters: the layout profile may move the browser, so its rectangle is stored after
// that, and the mask is built once the controls are in place and the unused buttons hidden.
void Tkvtloginfrm::FormCreate() {
    if (BackgroundWidth > 0 && BackgroundHeight > 0)
        resize(BackgroundWidth, BackgroundHeight);
    // An empty profile text leaves the positions from the constructor. A failure while reading it
    // is logged and does not stop the buttons or menu from being set up.
    Guarded([&] {
        std::string layout = LayoutProfileText();
        if (!layout.empty()) {
            Log(FormatText("config ini:%s", {layout}));
            ApplyLayoutProfile();
        }
    });
    Guarded([&] { LoadButtonFaces(); });
    // A hidden button also drops out of the mask, since UpdateMask leaves out hidden children.
    for (TPNGButton* b : {smgbtnmainweb, smgbtnkefu, smgbtnbbs, smgbtnchongzhi, smgbtnother})
        b->hide();
    loginBrowserRect_ = wbrwsrwth1->geometry();
    Log(FormatText("back web window size:%d,%d,%d,%d",
                   {std::to_string(loginBrowserRect_.x()), std::to_string(loginBrowserRect_.y()),
                    std::to_string(loginBrowserRect_.width()), std::to_string(loginBrowserRect_.height())}));

    const MessageTexts& t = Texts();
    mniNreloadweb->setText(QString::fromStdString(t.MenuReload));
    mniNShowHide->setText(QString::fromStdString(t.MenuShowHide));
    mniNclear->setText(QString::fromStdString(t.MenuClearCache));
    mniHOSTS1->setText(QString::fromStdString(t.MenuOpenHosts));
    Nclose->setText(QString::fromStdString(t.MenuExit));

    // The check browser is made and its page opened once the portal is on screen: an extra
    // page costs a renderer process of its own, and the user waits for the portal, not for
    // the check.
    // A portal that hands the game off before it is shown starts the check at the hand-off.
    connect(this, &Tkvtloginfrm::webShown, this, &Tkvtloginfrm::StartFlashCheckOnce);
    UpdateMask();
    // The window is still hidden here, so this call neither activates it nor moves the focus.
    PlaceLoginWindows();
}

// Reached from webShown, which can come again after a later page error, and from a game hand-off.
// The browser pointer doubles as the mark that the check was started; it is set before the signal
// goes out, so a nested call returns at once.
void Tkvtloginfrm::StartFlashCheckOnce() {
    if (wbrwsrwthcheckflashver)
        return;
    wbrwsrwthcheckflashver = new TWebBrowserWithUI(this);
    wbrwsrwthcheckflashver->setGeometry(-100, -100, 0, 0);
    Guarded([&] { emit flashCheckRequested(); });
    // Set again because the slots of flashCheckRequested have had the browser in their hands and
    // may have moved or sized it.
    wbrwsrwthcheckflashver->setGeometry(-100, -100, 0, 0);
}

// Entries missing from the plan leave the control where the constructor put it. Hiding the version
// label wins over a position for it, and the two buttons are moved without changing their size.
void Tkvtloginfrm::ApplyLayoutProfile() {
    LayoutPlan plan = PlanLayout(ReadLayoutProfile(LayoutProfileText()));
    if (plan.browser)
        wbrwsrwth1->setGeometry(plan.browser->left, plan.browser->top, plan.browser->width,
                                plan.browser->height);
    if (plan.hideVersionLabel)
        lblVer->hide();
    else if (plan.versionLabel)
        lblVer->move(plan.versionLabel->x, plan.versionLabel->y);
    if (plan.closeButton)
        smgbtnclose->move(plan.closeButton->x, plan.closeButton->y);
    if (plan.minimiseButton)
        smgbtnmini->move(plan.minimiseButton->x, plan.minimiseButton->y);
}

void Tkvtloginfrm::LoadButtonFaces() {
    smgbtnclose->LoadFaces(SkinResourcePath("closeup", "png"), SkinResourcePath("closeover", "png"),
                           SkinResourcePath("closedown", "png"));
    smgbtnmini->LoadFaces(SkinResourcePath("miniup", "png"), SkinResourcePath("miniover", "png"),
                          SkinResourcePath("minidown", "png"));
}

// A spontaneous show comes from the window system, such as a restore after minimising, and does
// not bring the background back by itself. The first show also runs FormFirstShow; the placing
// follows at every show.
void Tkvtloginfrm::showEvent(QShowEvent* event) {
    // The login window never shows without its background: the skin and the dragging are there.
    if (background_ && !background_->isVisible() && !event->spontaneous())
        background_->show();
    QWidget::showEvent(event);
    if (!firstShowDone_)
        FormFirstShow();
    PlaceLoginWindows();
}

// Runs once, at the first show. firstShown goes out before the portal is opened, so the update
// worker can be started before the load watch asks for its state.
void Tkvtloginfrm::FormFirstShow() {
    const BuildProfile& p = Profile();
    Guarded([&] {
        TEnhancedWebBrowserUI& ui = wbrwsrwth1->UISettings();
        ui.EnableScrollBars = false;
        ui.EnableFlatScrollBars = false;
        ui.EnableContextMenu = false;
        ui.Enable3DBorder = false;
        if (QScreen* screen = this->screen()) {
            QRect s = screen->geometry();
            // Centres by half the space left over. On a 1920 x 1080 screen a window of 956 x 611
            // gets x = 482, and y = 234.5 before rounding.
            move(static_cast<int>(RoundHalfEven((s.width() - width()) / 2.0)),
                 static_cast<int>(RoundHalfEven((s.height() - height()) / 2.0)));
        }
        // The worker's start writes "UpdateSelfThread.Start" itself.
        emit firstShown();
        firstShowDone_ = true;
        lblVer->setText(QString::fromStdString("ver:" + CurrentLauncherVersion()));
        wbrwsrwth1->SetSilent(true);
        Log("call LoginWeb:" + p.PortalUrl);
    });
    // Set again outside the guarded step: if something above threw early, the next show must not
    // run all this a second time.
    firstShowDone_ = true;
    // Also outside the guarded step, so the portal opens even when a setting above failed.
    LoginWeb(p.PortalUrl);
}

// The background is raised first and this window after it, which leaves this one on top.
// windowsPlaced goes out last, so that the windows which follow it can go above both.
void Tkvtloginfrm::PlaceLoginWindows() {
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
        // An existing focus inside the window is kept, so placing the windows again does not pull
        // the caret out of a field.
        if (isVisible() && !focusWidget())
            wbrwsrwth1->setFocus(Qt::ActiveWindowFocusReason);
    }
    emit windowsPlaced();
}

// The watch starts before the navigation, so that the new page's events are timed from this start
// and are not wiped by it. Each call also raises the watch's reload count, which lengthens its
// patience with a slow page.
void Tkvtloginfrm::LoginWeb(const std::string& url) {
    Guarded([&] {
        Log("LoginWeb:" + url);
        watch_.Start(static_cast<std::int64_t>(TickCountMs()));
        tmr1->start();
        wbrwsrwth1->Navigate(QString::fromStdString(url));
        wbrwsrwth1->SetSilent(true);
    });
}

std::string Tkvtloginfrm::BrowserSizeText() const {
    QRect g = wbrwsrwth1->geometry();
    return FormatText("web window size:%d,%d,%d,%d", {std::to_string(g.x()), std::to_string(g.y()),
                                                      std::to_string(g.width()), std::to_string(g.height())});
}

void Tkvtloginfrm::tmr1Timer() {
    Guarded([&] {
        // The zero timer from wbrwsrwth1DocumentComplete can arrive after the watch was stopped;
        // it must not show the page then.
        if (!watch_.TimerEnabled()) {
            tmr1->stop();
            return;
        }
        // With no worker to ask, 2 stands in: the watch waits on states 0 and 1, so 2 lets a
        // loaded page show at once.
        int state = updateState_ ? updateState_() : 2;
        switch (watch_.Tick(static_cast<std::int64_t>(TickCountMs()), state)) {
        case LoadWatch::TickAction::Wait:
            break;
        case LoadWatch::TickAction::Refresh:
            // The watch has already reset its own counters for the new try, and tmr1 keeps
            // running.
            wbrwsrwth1->Refresh();
            break;
        case LoadWatch::TickAction::ShowWeb:
            tmr1->stop();
            // Width, left, height and top are set in turn, each call keeping the other values as
            // they are. The end result is loginBrowserRect_, whatever moved the browser meanwhile.
            wbrwsrwth1->resize(loginBrowserRect_.width(), wbrwsrwth1->height());
            wbrwsrwth1->move(loginBrowserRect_.x(), wbrwsrwth1->y());
            wbrwsrwth1->resize(wbrwsrwth1->width(), loginBrowserRect_.height());
            wbrwsrwth1->move(wbrwsrwth1->x(), loginBrowserRect_.y());
            wbrwsrwth1->show();
            Log(BrowserSizeText());
            // Comes after the move and the show, since the mask is made from the controls' current
            // rectangles and would otherwise cut the page off.
            UpdateMask();
            emit webShown();
            break;
        }
    });
}

void Tkvtloginfrm::wbrwsrwth1DownloadBegin() {
    Log("login DownloadBegin");
}

void Tkvtloginfrm::wbrwsrwth1DownloadComplete() {
    watch_.OnDownloadComplete(static_cast<std::int64_t>(TickCountMs()));
}

// An error text can switch the watch back on after tmr1 was stopped. The timer is started just on
// that change from off to on, because starting a running QTimer begins its interval anew.
void Tkvtloginfrm::wbrwsrwth1StatusTextChange(const QString& text) {
    bool wasEnabled = watch_.TimerEnabled();
    watch_.OnStatusText(Str(text), Profile().LoginErrorStatusText, static_cast<std::int64_t>(TickCountMs()));
    if (!wasEnabled && watch_.TimerEnabled())
        tmr1->start();
}

// The watch goes into its error state and tmr1 runs again, so a later tick refreshes the page. The
// signal names no frame, so the air client check takes the browser's top-level one.
void Tkvtloginfrm::wbrwsrwth1NavigateError(const QString& url, int statusCode) {
    Guarded([&] {
        watch_.OnNavigateError();
        tmr1->start();
        Log(FormatText("login url(%s) error:%d", {Str(url), std::to_string(statusCode)}));
        EnterAirClientIfTrusted(wbrwsrwth1->Application(), Str(url));
    });
}

void Tkvtloginfrm::wbrwsrwth1DocumentComplete(const BrowserFrame& frame, const QString& url) {
    Guarded([&] {
        // Taken before the watch hears of the document, so the extra tick below is queued just for
        // the step from not loaded to loaded.
        bool wasLoaded = watch_.LoadState() > 0;
        watch_.OnDocumentComplete(wbrwsrwth1->ReadyState());
        // Run the watch at once instead of up to one tick later: the page shows as soon as
        // the rules allow.
        if (!wasLoaded && watch_.LoadState() > 0 && watch_.TimerEnabled())
            QTimer::singleShot(0, this, &Tkvtloginfrm::tmr1Timer);
        // captureAccount_ stays set here, so a later document of the same step may read the field
        // again; the next navigation clears it.
        if (captureAccount_ && watch_.LoadState() > 0 &&
            (frame == wbrwsrwth1->Application() || !wbrwsrwth1->Busy()))
            ReadLoginValue();
        EnterAirClientIfTrusted(frame, Str(url));
    });
}

// A top-level frame brings the addresses of the browser's top-level documents as the origin of the
// navigation. A sub-frame goes in with an empty list, and DecideNavigationTrust has to judge it
// without one.
HostTrust Tkvtloginfrm::NavigationTrust(const BrowserFrame& frame, const std::string& target) const {
    NavigatingDocument from;
    from.topLevel = frame.IsTopLevel();
    if (from.topLevel)
        for (const QString& address : wbrwsrwth1->TopLevelDocumentAddresses())
            from.addresses.push_back(Str(address));
    return DecideNavigationTrust(TrustedHosts::Of(Profile()), target, from);
}

// Called when a navigation begins, fails or completes, so one address can come by several times;
// airClientEntered lets it through once. An untrusted navigation is logged with the reason and
// starts nothing.
void Tkvtloginfrm::EnterAirClientIfTrusted(const BrowserFrame& frame, const std::string& url) {
    if (airClientEntered || !AddressNamesPage(url, Profile().AirGameBootPage))
        return;
    const HostTrust trust = NavigationTrust(frame, url);
    if (!trust.trusted) {
        Log(FormatText("air client not started for %s: %s", {url, trust.why}));
        return;
    }
    EnterAirClient(url);
}

// Answers while the browser waits: `cancel` starts as false, so a navigation goes ahead unless a
// case below stops it.
void Tkvtloginfrm::wbrwsrwth1BeforeNavigate2(const BrowserFrame& frame, const QString& qurl, bool& cancel) {
    cancel = false;
    const std::string url = Str(qurl);
    const BuildProfile& p = Profile();
    Log(FormatText("login before navigate:%s", {url}));
    Log(BrowserSizeText());
    try {
        DebugOutput(url);
        // Set by an earlier PortalStep, so this is the first navigation after that step. The flag
        // is cleared before the read, which keeps a failing read from being repeated at each later
        // navigation.
        if (captureAccount_) {
            captureAccount_ = false;
            ReadLoginValue();
        }
        LoginNavDecision d = ClassifyLoginNavigation(p, url);
        switch (d.kind) {
        case LoginNavKind::GameBoot: {
            Log(FormatText("login stop jumpurl:%s", {url}));
            if (d.handOff) {
                // Set before the steps that might throw: if one does, the game page still does not
                // open in this browser.
                cancel = true;
                hide();
                if (background_)
                    background_->hide();
            }
            if (d.handOff) {
                Log(FormatText("fix login stop jumpurl:%s", {d.gameUrl}));
                // With the watch, its timer and the page all stopped, no later tick can refresh
                // the portal or show it again behind the game.
                watch_.Stop();
                tmr1->stop();
                wbrwsrwth1->Stop();
                // webShown may never come once the watch is stopped, so the check is started from
                // here. The zero timer makes its browser after this callback has returned; if the
                // check already ran, the call does nothing.
                QTimer::singleShot(0, this, &Tkvtloginfrm::StartFlashCheckOnce);
            }
            // Judged for a hand-off alone; a game address that stays on this page is reported as
            // not trusted. A hand-off without trust still goes on, but carries false to the
            // receiver.
            bool trusted = false;
            if (d.handOff) {
                const HostTrust trust = NavigationTrust(frame, url);
                trusted = trust.trusted;
                if (!trusted)
                    Log(FormatText("game hand-off not trusted (%s): %s; the game opens without the player's "
                                   "socket and the helper's trust",
                                   {url, trust.why}));
            }
            emit gameBootSeen(QString::fromStdString(d.zone),
                              d.handOff ? QString::fromStdString(d.gameUrl) : QString(), d.isZonePage,
                              trusted);
            break;
        }
        case LoginNavKind::AirClient:
            // Cancelled whether trusted or not: the page never opens here, and trust decides just
            // whether the updater starts.
            cancel = true;
            EnterAirClientIfTrusted(frame, url);
            break;
        case LoginNavKind::PortalStep:
            Log(FormatText("login get account:%s", {url}));
            captureAccount_ = true;
            break;
        case LoginNavKind::Other:
            Log(FormatText("login jumpurl:%s", {url}));
            break;
        }
    } catch (const std::exception& e) {
        // `cancel` keeps the value it had when the step failed, so a hand-off already cancelled
        // stays cancelled.
        Log(FormatText("login jumpurl:%s [error:%s]", {url, e.what()}));
    } catch (...) {
        Log(FormatText("login jumpurl:%s [error:%s]", {url, "unknown"}));
    }
}

// Public, so it repeats the page and once-per-process checks itself. It does not judge trust: a
// caller has to have done that.
void Tkvtloginfrm::EnterAirClient(const std::string& url) {
    const BuildProfile& p = Profile();
    if (url.empty() || !AddressNamesPage(url, p.AirGameBootPage) || airClientEntered)
        return;
    watch_.MarkLoaded();
    // Set before the updater is started, so a further event for the same address cannot start a
    // second one.
    airClientEntered = true;
    Log(FormatText("进入air版本客户端(%s):%s:%s:%s",
                   {url, GetParam(url, "pid"), GetParam(url, "qid"), GetParam(url, "thisdomain")}));
    std::string privateDir = PrivateFilesDirectory();
    // The address is handed over as exactly one argument: no shell ever parses it.
    StartDetached(privateDir + p.UpdaterExeName, {url}, privateDir);
    // close() waits for the event loop because this can run inside a browser signal. The timer is
    // bound to this window and is dropped if the window goes first.
    QTimer::singleShot(0, this, [this] { close(); });
}

// Does nothing while the browser is busy or the page is not counted as loaded, or when the profile
// names no element.
void Tkvtloginfrm::ReadLoginValue() {
    if (wbrwsrwth1->Busy() || watch_.LoadState() <= 0)
        return;
    DebugOutput(Texts().MsgPageLoaded);
    const std::string& id = Profile().LoginValueElementId;
    if (id.empty())
        return;
    // The value comes back later, when the window may be gone; the guarded pointer is checked
    // before it is stored. An answer without a value leaves the old one in place.
    QPointer<Tkvtloginfrm> self(this);
    wbrwsrwth1->ReadFormFieldAsync(QString::fromStdString(id), [self](std::optional<QString> value) {
        if (self && value) {
            self->loginValue_ = value->toStdString();
            DebugOutput(self->loginValue_);
        }
    });
}

// Walks up the parents, so a widget nested at any depth inside the browser counts, as does the
// browser itself. While the window is hidden the answer is no.
bool Tkvtloginfrm::IsInLoginBrowser(QObject* target) const {
    if (!target || !isVisible())
        return false;
    for (QObject* o = target; o; o = o->parent())
        if (o == wbrwsrwth1)
            return true;
    return false;
}

void Tkvtloginfrm::smgbtncloseClick() {
    if (Profile().CloseButtonHides) {
        emit requests_.showHideRequested();
    } else {
        emit requests_.exitRequested();
    }
}

void Tkvtloginfrm::smgbtnminiClick() {
    // Every window of the launcher goes, the update progress window too.
    emit requests_.minimiseAllRequested();
}

void Tkvtloginfrm::closeEvent(QCloseEvent* event) {
    event->accept();
    // Quitting has to be asked for, since WA_QuitOnClose is off for this window.
    QApplication::quit();
}

void Tkvtloginfrm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Placing on activation does not loop: the window is already active by then, so
    // PlaceLoginWindows does not activate it again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        PlaceLoginWindows();
}

void Tkvtloginfrm::paintEvent(QPaintEvent* event) {
    // Only the masked-in parts ever show: under the buttons the background picture shows, as
    // through the colour key; elsewhere nothing needs painting.
    QRegion visible = event->region();
    if (!mask().isEmpty())
        visible &= mask();
    if (visible.isEmpty())
        return;
    QPainter painter(this);
    painter.setClipRegion(visible);
    // The window is declared opaque, so Qt clears nothing beforehand. This fill gives defined
    // pixels where the picture is missing, see-through or too small.
    painter.fillRect(visible.boundingRect(), palette().window());
    if (background_ && !background_->content().isNull())
        painter.drawImage(0, 0, background_->content());
}

void Tkvtloginfrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateMask();
}

void Tkvtloginfrm::UpdateMask() {
    // Everything that is not a control is transparent, so the layered background shows.
    QRegion region;
    // isVisibleTo asks whether the child would show if this window did, so the mask is right even
    // while the window itself is still hidden.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(this) && child != wbrwsrwthcheckflashver)
            region += child->geometry();
    // An empty region would remove the mask and show the whole window; a single pixel keeps the
    // rest transparent.
    if (region.isEmpty())
        region = QRegion(0, 0, 1, 1);
    setMask(region);
}

} // namespace quorvane
