/*
 * Runs the frameless window around the game browser: it paints the title bar, moves and sizes the
 * window, and turns page navigations and client commands into window changes or signals. Title
 * buttons, window-manager state changes and page commands share a few functions that set the
 * geometry, swap the maximise and restore buttons and lay out again. A new size raises a resize
 * event, whose handler saves the geometry while gameWindowReady_ is set and stateMaximised_ is
 * clear, so the order of flag and size changes decides what is recorded. The first show places the
 * window and opens the stored address.
 */
#include "game/kvtgamefrmunit.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/failure_log.h"
#include "base/message_texts.h"
#include "base/text_format.h"
#include "game/game_geometry.h"
#include "game/game_navigation.h"
#include "game/zone_title.h"
#include "skin/png_button.h"
#include "skin/skin_resources.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <exception>

namespace quorvane {
namespace {

const QColor kBackground(28, 26, 22);
const QColor kTitleColour(184, 152, 91);
constexpr int kTitleIconSize = 24;
constexpr int kButtonSize = 18;
constexpr int kButtonTop = 2;
constexpr int kTitleLabelGap = 5;
constexpr int kTitleLabelWidth = 801;
constexpr int kTitleLabelHeight = 13;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The edges a frame zone pulls at, used both for the system resize and for resizing by hand.
// Client yields no edges.
Qt::Edges EdgesOf(HitZone zone) {
    switch (zone) {
    case HitZone::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case HitZone::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    case HitZone::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case HitZone::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HitZone::Top:
        return Qt::TopEdge;
    case HitZone::Left:
        return Qt::LeftEdge;
    case HitZone::Right:
        return Qt::RightEdge;
    case HitZone::Bottom:
        return Qt::BottomEdge;
    case HitZone::Client:
        break;
    }
    return {};
}

// Opposite corners share a diagonal: the F shape runs from top left to bottom right, the B shape
// from top right to bottom left.
Qt::CursorShape CursorOf(HitZone zone) {
    switch (zone) {
    case HitZone::TopLeft:
    case HitZone::BottomRight:
        return Qt::SizeFDiagCursor;
    case HitZone::TopRight:
    case HitZone::BottomLeft:
        return Qt::SizeBDiagCursor;
    case HitZone::Top:
    case HitZone::Bottom:
        return Qt::SizeVerCursor;
    case HitZone::Left:
    case HitZone::Right:
        return Qt::SizeHorCursor;
    case HitZone::Client:
        break;
    }
    return Qt::ArrowCursor;
}

// A plain face for a title button whose picture is missing: a glyph drawn in the title colour.
QPixmap DrawnFace(const std::string& kind, int state) {
    // State 0 is the resting face on the title bar's own colour; 1 (mouse over) and 2 (pressed)
    // lighten the background by growing steps.
    QPixmap face(kButtonSize, kButtonSize);
    face.fill(state == 0 ? kBackground : kBackground.lighter(state == 1 ? 160 : 220));
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kTitleColour, 1.5));
    const QRectF box(4.5, 4.5, 9, 9);
    if (kind == "menu") {
        for (double y : {5.5, 9.0, 12.5})
            p.drawLine(QPointF(4.5, y), QPointF(13.5, y));
    } else if (kind == "tuopan") {
        p.drawLine(QPointF(4.5, 7), QPointF(9, 12));
        p.drawLine(QPointF(9, 12), QPointF(13.5, 7));
    } else if (kind == "min") {
        p.drawLine(QPointF(4.5, 12.5), QPointF(13.5, 12.5));
    } else if (kind == "max") {
        p.drawRect(box);
    } else if (kind == "huifu") {
        p.drawRect(QRectF(4.5, 7, 6.5, 6.5));
        p.drawPolyline(QPolygonF(
            {QPointF(7, 7), QPointF(7, 4.5), QPointF(13.5, 4.5), QPointF(13.5, 11), QPointF(11, 11)}));
    } else {
        // Any kind not named above gets the cross, which is how the close button is drawn.
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
    }
    return face;
}

} // namespace

Tkvtgamefrm::Tkvtgamefrm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    FormCreate();
}

Tkvtgamefrm::~Tkvtgamefrm() = default;

// The icon label comes first because the title's position derives from it, and all six buttons
// must exist before the final layout, which reads their widths. That layout is called outright
// since Qt holds back the resize event of a hidden window until it is shown.
void Tkvtgamefrm::FormCreate() {
    InitSkinResources();
    const BuildProfile& p = Profile();
    const MessageTexts& t = Texts();

    resize(1024, 600);
    setMinimumSize(130, 50);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    setAutoFillBackground(true);
    // Without tracking, move events would arrive only while a button is held, and the resize
    // cursors could not follow the pointer.
    setMouseTracking(true);

    titleimage = new QLabel(this);
    titleimage->setObjectName("titleimage");
    titleimage->setGeometry(0, 0, kTitleIconSize, kTitleIconSize);
    // Presses on the icon and on the title text fall through to the window, so it can be dragged
    // by them too.
    titleimage->setAttribute(Qt::WA_TransparentForMouseEvents);

    stlbr_title = new QLabel(this);
    stlbr_title->setObjectName("stlbr_title");
    stlbr_title->setTextFormat(Qt::PlainText);
    stlbr_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setBold(true);
    stlbr_title->setFont(font);
    QPalette titlePal = stlbr_title->palette();
    titlePal.setColor(QPalette::WindowText, kTitleColour);
    stlbr_title->setPalette(titlePal);
    // Right of the icon and centred on its height: left 0 + 24 + 5 = 29, top (24 - 13) / 2 = 5.
    stlbr_title->setGeometry(titleimage->x() + titleimage->width() + kTitleLabelGap,
                             (titleimage->height() - kTitleLabelHeight) / 2, kTitleLabelWidth,
                             kTitleLabelHeight);

    wbrwsrwth_game = new TWebBrowserWithUI(this);
    wbrwsrwth_game->setObjectName("wbrwsrwth_game");
    connect(wbrwsrwth_game, &TWebBrowserWithUI::BeforeNavigate2, this,
            &Tkvtgamefrm::wbrwsrwth_gameBeforeNavigate2);
    connect(wbrwsrwth_game, &TWebBrowserWithUI::NewWindow2, this, &Tkvtgamefrm::wbrwsrwth_gameNewWindow2);
    connect(wbrwsrwth_game, &TWebBrowserWithUI::NewWindow3, this, &Tkvtgamefrm::wbrwsrwth_gameNewWindow3);

    smgbtnmenu = MakeTitleButton("menu");
    smgbtntuopan = MakeTitleButton("tuopan");
    smgbtnmin = MakeTitleButton("min");
    smgbtnmax = MakeTitleButton("max");
    smgbtnhuifu = MakeTitleButton("huifu");
    smgbtnclose = MakeTitleButton("close");
    smgbtntuopan->setToolTip(Q(t.MenuHotKeyF9));
    connect(smgbtnmenu, &QAbstractButton::released, this, &Tkvtgamefrm::smgbtnmenuMouseUp);
    connect(smgbtntuopan, &QAbstractButton::clicked, this, &Tkvtgamefrm::smgbtntuopanClick);
    connect(smgbtnmin, &QAbstractButton::clicked, this, &Tkvtgamefrm::smgbtnminClick);
    connect(smgbtnmax, &QAbstractButton::clicked, this, &Tkvtgamefrm::smgbtnmaxClick);
    connect(smgbtnhuifu, &QAbstractButton::clicked, this, &Tkvtgamefrm::smgbtnhuifuClick);
    connect(smgbtnclose, &QAbstractButton::clicked, this, &Tkvtgamefrm::smgbtncloseClick);
    // Which of these two buttons is hidden is itself the state that IsMaximised reads, so they are
    // swapped together wherever the state changes.
    smgbtnmax->show();
    smgbtnhuifu->hide();

    BuildWindowMenu();
    BuildTitleIcon();

    SetTitles(Q(p.TitleFormat));
    LayoutGameWindow();
}

// `face` names both the object and its three pictures, and picks the glyph drawn when the pictures
// do not load. Only the height is final here; LayoutGameWindow sets the horizontal place.
TPNGButton* Tkvtgamefrm::MakeTitleButton(const char* face) {
    auto* b = new TPNGButton(this);
    b->setObjectName(QStringLiteral("smgbtn") + QLatin1String(face));
    const QString base = QStringLiteral("game_") + QLatin1String(face);
    if (!b->LoadFaces(SkinResourcePath(base + "up", "png"), SkinResourcePath(base + "over", "png"),
                      SkinResourcePath(base + "down", "png")))
        b->SetFaces(DrawnFace(face, 0), DrawnFace(face, 1), DrawnFace(face, 2));
    b->move(b->x(), kButtonTop);
    return b;
}

void Tkvtgamefrm::BuildTitleIcon() {
    // An opaque picture on the frame's colour: the icon's transparent parts show the title bar.
    QPixmap bitmap(titleimage->size());
    // Also what remains visible if neither the application icon nor the skin picture is found.
    bitmap.fill(kBackground);
    QPixmap icon = QApplication::windowIcon().pixmap(kTitleIconSize, kTitleIconSize);
    if (icon.isNull())
        icon = QPixmap(SkinResourcePath("gameicon24", "png"));
    if (!icon.isNull()) {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(bitmap.rect(), icon);
    }
    titleimage->setPixmap(bitmap);
}

// Entries that concern the whole launcher are wired straight to the signals of requests_;
// resetting the window is handled here, by placing it at the default geometry.
void Tkvtgamefrm::BuildWindowMenu() {
    const MessageTexts& t = Texts();
    pm1 = new QMenu(this);
    pm1->setObjectName("pm1");
    // The shortcuts are shown for the user; the keys themselves are handled application-wide.
    mniNreloadweb = pm1->addAction(Q(t.MenuReload), &requests_, &LauncherRequests::reloadRequested);
    mniNreloadweb->setShortcut(QKeySequence(Qt::Key_F5));
    mniNShowHide = pm1->addAction(Q(t.MenuShowHide), &requests_, &LauncherRequests::showHideRequested);
    mniNShowHide->setShortcut(QKeySequence(Qt::Key_F9));
    mniNclear = pm1->addAction(Q(t.MenuClearCache), &requests_, &LauncherRequests::clearCacheRequested);
    mniNHosts = pm1->addAction(Q(t.MenuOpenHosts), &requests_, &LauncherRequests::hostsRequested);
    pm1->addSeparator();
    mniNresetwin = pm1->addAction(Q(t.MenuResetWindow), this, [this] { PlaceGameWindow(false); });
    pm1->addSeparator();
    mniNclose = pm1->addAction(Q(t.MenuExit), &requests_, &LauncherRequests::exitRequested);
    // The default window context would make F5 and F9 live across this whole window, competing
    // with the application-wide handling.
    for (QAction* a : pm1->actions())
        a->setShortcutContext(Qt::WidgetShortcut);
}

QString Tkvtgamefrm::GameUrl() const {
    return gameUrl_;
}

void Tkvtgamefrm::SetGameUrl(const QString& url) {
    gameUrl_ = url;
}

bool Tkvtgamefrm::IsMaximised() const {
    // isHidden asks whether the button itself was hidden. isVisible would not do: it is false for
    // both buttons while the window is hidden.
    return smgbtnmax->isHidden() && !smgbtnhuifu->isHidden();
}

HitZone Tkvtgamefrm::HitTestAt(QPoint pos) const {
    return GameHitTest(pos.x(), pos.y(), width(), height(), fixedSizeMode_, IsMaximised());
}

// Width and height of the primary screen, then the height of its work area: 1920 × 1080 with a
// 40-pixel task bar gives {1920, 1080, 1040}. Without a screen a fixed 1024 × 768 stands in.
ScreenMetrics Tkvtgamefrm::CurrentScreen() const {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return {1024, 768, 768};
    return {s->geometry().width(), s->geometry().height(), s->availableGeometry().height()};
}

// Chosen and saved geometries count from this corner. With the primary screen at (1920, 0), a left
// of 50 means the desktop position 1970.
QPoint Tkvtgamefrm::ScreenOrigin() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().topLeft() : QPoint();
}

QRect Tkvtgamefrm::SizedInWorkArea(int width, int height) const {
    // The window keeps its place unless the new size would reach past the work area; then it
    // moves back just enough, so a page's size request never pushes it off the screen.
    QScreen* s = QGuiApplication::primaryScreen();
    // For example, at x = 600 in a work area 1920 wide starting at 0, a width of 1400 would end at
    // 2000, so the window moves back by 80 to 520.
    Rect r{x(), y(), width, height};
    if (s) {
        const QRect a = s->availableGeometry();
        r = KeepInside(r, {a.x(), a.y(), a.width(), a.height()});
    }
    return QRect(r.left, r.top, r.width, r.height);
}

// While the window is visible Qt delivers the resize event inside setGeometry, so resizeEvent
// judges the flags as they stand at this call. Set them before or after it deliberately.
void Tkvtgamefrm::ApplyGeometry(const QRect& r) {
    setGeometry(r);
    repaint();
}

void Tkvtgamefrm::PlaceGameWindow(bool restoreSaved) {
    Rect g = ChooseGameGeometry(restoreSaved, Profile().UpdateParamPath, CurrentScreen());
    // The chosen position is relative to the primary screen, so its origin is added; resizeEvent
    // subtracts it again when saving.
    ApplyGeometry(QRect(ScreenOrigin() + QPoint(g.left, g.top), QSize(g.width, g.height)));
    // Cleared after the size change: leaving the maximised state this way does not record the new
    // geometry, whereas placing an already normal, ready window at a new size does.
    stateMaximised_ = false;
    smgbtnmax->show();
    smgbtnhuifu->hide();
    LayoutGameWindow();
}

void Tkvtgamefrm::LayoutGameWindow() {
    // The namespace is spelled out because this method hides the free function of the same name,
    // which does the arithmetic. The widths go in the order menu, tray, minimise, maximise,
    // restore, close.
    GameLayout l =
        quorvane::LayoutGameWindow(width(), height(), titleimage->height(),
                                   {smgbtnmenu->width(), smgbtntuopan->width(), smgbtnmin->width(),
                                    smgbtnmax->width(), smgbtnhuifu->width(), smgbtnclose->width()});
    // The computed size can fall below zero in a very small window, hence the floor at 0.
    wbrwsrwth_game->setGeometry(l.browser.left, l.browser.top, std::max(0, l.browser.width),
                                std::max(0, l.browser.height));
    smgbtnclose->move(l.closeLeft, kButtonTop);
    smgbtnmax->move(l.maximiseLeft, kButtonTop);
    smgbtnhuifu->move(l.restoreLeft, kButtonTop);
    smgbtnmin->move(l.minimiseLeft, kButtonTop);
    smgbtntuopan->move(l.trayLeft, kButtonTop);
    smgbtnmenu->move(l.menuLeft, kButtonTop);
    titleRect_ = l.titleRect;
    update();
}

void Tkvtgamefrm::FocusGameDocument() {
    try {
        // Called from Qt event handlers, through which an exception must not pass, so a failure
        // ends in the log.
        wbrwsrwth_game->FocusPage();
    } catch (...) {
        LogCurrentFailure("focusing the game page");
    }
}

void Tkvtgamefrm::SetTitles(const QString& text) {
    setWindowTitle(text);
    stlbr_title->setText(text);
}

void Tkvtgamefrm::ApplyZoneTitle(const std::string& zone, const std::string& suffix) {
    if (zone.empty())
        return;
    SetTitles(Q(ZoneTitle(zoneTitles_, Profile(), Texts(), zone, suffix)));
}

void Tkvtgamefrm::NavigateGame(const QString& url) {
    // The address is kept even when it is empty; in that case the browser settings are still
    // applied but nothing is opened.
    SetGameUrl(url);
    wbrwsrwth_game->SetSilent(true);
    TEnhancedWebBrowserUI& ui = wbrwsrwth_game->UISettings();
    ui.EnableScrollBars = false;
    ui.EnableFlatScrollBars = false;
    ui.Enable3DBorder = false;
    if (!url.isEmpty())
        wbrwsrwth_game->Navigate(url);
}

// ---- window state ----------------------------------------------------------------------

void Tkvtgamefrm::LeaveMaximisedState() {
    // Does nothing in the normal state, so callers need not check first. normalGeometry_ holds a
    // usable value once SystemMaximise or SystemFullScreen has filled it.
    if (!stateMaximised_)
        return;
    // Still maximised while the size changes back, so this size is not recorded.
    if (windowState() & Qt::WindowFullScreen)
        setWindowState(windowState() & ~Qt::WindowFullScreen);
    ApplyGeometry(normalGeometry_);
    stateMaximised_ = false;
}

// Call this from the normal state: the current geometry becomes the one to return to, and a
// maximised size stored here would lose the real one.
void Tkvtgamefrm::SystemFullScreen() {
    FocusGameDocument();
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    normalGeometry_ = geometry();
    // Set before the size changes, so resizeEvent does not save the full-screen size;
    // SystemMaximise does it the other way round.
    stateMaximised_ = true;
    // The desktop's own full-screen state, so panels make way; the size first, for desks
    // without a window manager to act on the state (a later size change would drop it).
    ApplyGeometry(s->geometry());
    setWindowState(windowState() | Qt::WindowFullScreen);
}

// Like SystemFullScreen, this stores the current geometry for the way back and expects the normal
// state. On a 1920 × 1080 screen with a 40-pixel task bar the result is 1920 × 1040.
void Tkvtgamefrm::SystemMaximise() {
    FocusGameDocument();
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    normalGeometry_ = geometry();
    // Screen width × work-area height: the task bar stays visible. Still in the normal state
    // while the size changes, so a maximise from the normal state records this size.
    ApplyGeometry(QRect(s->geometry().x(), s->availableGeometry().y(), s->geometry().width(),
                        s->availableGeometry().height()));
    stateMaximised_ = true;
}

void Tkvtgamefrm::smgbtnmaxClick() {
    // Moving first means that, from the normal state, normalGeometry_ keeps the size but not the
    // place: a 1024 × 600 window at (200, 100) is remembered as 1024 × 600 at the screen's corner.
    // Restoring therefore takes its position from the default geometry.
    move(ScreenOrigin());
    // If the window is already maximised or full screen, it goes back to its normal size first, so
    // that SystemMaximise stores that size and not the large one.
    LeaveMaximisedState();
    SystemMaximise();
    smgbtnmax->hide();
    smgbtnhuifu->show();
    show();
    LayoutGameWindow();
}

// The size comes back from normalGeometry_ and the position from the default geometry, so the move
// has to follow LeaveMaximisedState, which sets both. If the window was not maximised, it keeps
// its size and is just moved.
void Tkvtgamefrm::smgbtnhuifuClick() {
    ScreenMetrics s = CurrentScreen();
    Rect def = DefaultGameGeometry(s.width, s.height);
    LeaveMaximisedState();
    move(ScreenOrigin() + QPoint(def.left, def.top));
    show();
    smgbtnmax->show();
    smgbtnhuifu->hide();
    LayoutGameWindow();
}

void Tkvtgamefrm::smgbtnminClick() {
    emit requests_.minimiseAllRequested();
}

void Tkvtgamefrm::smgbtntuopanClick() {
    emit requests_.showHideRequested();
}

void Tkvtgamefrm::smgbtncloseClick() {
    // The build profile decides whether the close button hides the launcher or asks it to exit;
    // neither path closes this window directly.
    if (Profile().CloseButtonHides)
        emit requests_.showHideRequested();
    else
        emit requests_.exitRequested();
}

void Tkvtgamefrm::smgbtnmenuMouseUp() {
    // Opens the menu with its top left corner at the button's bottom left corner.
    pm1->popup(smgbtnmenu->mapToGlobal(QPoint(0, smgbtnmenu->height())));
}

// ---- form events -----------------------------------------------------------------------

void Tkvtgamefrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window
    // returns, and need no placing or loading.
    if (event->spontaneous())
        return;
    if (!gameWindowReady_) {
        PlaceGameWindow(true);
        wbrwsrwth_game->SetSilent(true);
        NavigateGame(GameUrl());
        // Set last, so the resize caused by the first placement is not written back to the state
        // file. From here on, showing the window again neither moves it nor reloads the page.
        gameWindowReady_ = true;
    }
    // Without a window manager nobody else gives a window that appears the input focus.
    activateWindow();
    FocusGameDocument();
}

void Tkvtgamefrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutGameWindow();
    // The layout follows every resize, but saving waits for the first placement and skips
    // maximised and minimised sizes. The position is stored relative to the primary screen: x =
    // 1970 with the screen at 1920 is saved as 50.
    if (gameWindowReady_ && !stateMaximised_ && !isMinimized()) {
        QPoint o = ScreenOrigin();
        SaveGameGeometry(Profile().UpdateParamPath, {x() - o.x(), y() - o.y(), width(), height()});
    }
}

void Tkvtgamefrm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FocusGameDocument();
    } else if (event->type() == QEvent::WindowStateChange && !inStateChange_) {
        // The window manager's own maximise and minimise take the launcher's ways.
        Qt::WindowStates st = windowState();
        // setWindowState below raises another state change while this one is still being handled;
        // the flag keeps that nested event from running the branch again.
        inStateChange_ = true;
        if (st & Qt::WindowMaximized) {
            // The system's maximised state is dropped so that the window's own maximise can set
            // the size and swap the buttons.
            setWindowState(st & ~Qt::WindowMaximized);
            smgbtnmaxClick();
        } else if (st & Qt::WindowMinimized) {
            emit requests_.minimiseAllRequested();
        }
        inStateChange_ = false;
    }
}

void Tkvtgamefrm::closeEvent(QCloseEvent* event) {
    // Closing the game window (Alt+F4) ends the launcher without the quit question.
    event->accept();
    emit terminateRequested();
}

void Tkvtgamefrm::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Loaded at the first paint and kept for later ones. If the picture is missing, the plain
    // background colour shows instead.
    static const QPixmap strip(SkinResourcePath("titlebar", "png"));
    if (strip.isNull())
        return;
    QPainter painter(this);
    painter.drawTiledPixmap(QRect(0, 0, width(), titleimage->height()), strip);
}

void Tkvtgamefrm::mousePressEvent(QMouseEvent* event) {
    dragging_ = false;
    // Client also comes back for a fixed or maximised window, and the second branch then stops it
    // from being dragged. A frame zone is offered to the system resize first; if that starts,
    // dragging_ stays false and the code below is not reached.
    dragZone_ = HitTestAt(event->position().toPoint());
    if (dragZone_ != HitZone::Client) {
        if (windowHandle() && windowHandle()->startSystemResize(EdgesOf(dragZone_)))
            return;
    } else if (fixedSizeMode_ || IsMaximised()) {
        return;
    }
    // A move starts once the mouse travels, so a double-click on the title stays a double-click.
    dragging_ = true;
    // Global coordinates, because window coordinates would shift as the window moves under the
    // pointer.
    dragStartGlobal_ = event->globalPosition().toPoint();
    dragStartGeometry_ = geometry();
}

void Tkvtgamefrm::mouseMoveEvent(QMouseEvent* event) {
    // With no drag under way, or with no button held because the release was missed, the move just
    // updates the cursor.
    if (!dragging_ || event->buttons() == Qt::NoButton) {
        setCursor(CursorOf(HitTestAt(event->position().toPoint())));
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - dragStartGlobal_;
    if (dragZone_ == HitZone::Client) {
        if (delta.manhattanLength() < QApplication::startDragDistance())
            return;
        // Once the system move has started, the window manager owns the drag, so the manual one is
        // switched off.
        if (windowHandle() && windowHandle()->startSystemMove()) {
            dragging_ = false;
            return;
        }
        move(dragStartGeometry_.topLeft() + delta);
        return;
    }
    // Each step starts again from the geometry at the press and applies the whole distance, so
    // clamping at one step does not distort the next.
    QRect r = dragStartGeometry_;
    const Qt::Edges edges = EdgesOf(dragZone_);
    // The left edge stops where the minimum width is reached; otherwise the window would keep that
    // width and be pushed to the right. QRect::right is left + width - 1, hence the + 1: with
    // right = 1123 and a minimum of 130 the left edge stops at 994. The top edge works the same
    // way with the height.
    if (edges & Qt::LeftEdge)
        r.setLeft(std::min(r.left() + delta.x(), r.right() - minimumWidth() + 1));
    if (edges & Qt::RightEdge)
        r.setRight(r.right() + delta.x());
    if (edges & Qt::TopEdge)
        r.setTop(std::min(r.top() + delta.y(), r.bottom() - minimumHeight() + 1));
    if (edges & Qt::BottomEdge)
        r.setBottom(r.bottom() + delta.y());
    setGeometry(r);
}

void Tkvtgamefrm::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

// ---- game page -------------------------------------------------------------------------

void Tkvtgamefrm::ReturnToPortal() {
    wbrwsrwth_game->Stop();
    hide();
    emit portalReturnRequested();
}

void Tkvtgamefrm::wbrwsrwth_gameBeforeNavigate2(const BrowserFrame&, const QString& url, bool& cancel) {
    // Navigation is allowed unless the address is a return to the portal. If the decision itself
    // throws, the error is logged and the page still goes ahead.
    cancel = false;
    const std::string address = url.toStdString();
    try {
        DebugOutput(address);
        GameNavigationDecision d = DecideGameNavigation(address, Profile());
        Log(d.logLine);
        switch (d.kind) {
        case GameNavigation::PortalReturn:
            // Set before ReturnToPortal runs, so the navigation stays cancelled even if that call
            // throws.
            cancel = true;
            ReturnToPortal();
            break;
        case GameNavigation::GameBoot:
            emit gameBooted(Q(d.zone));
            break;
        case GameNavigation::Plain:
            break;
        }
    } catch (const std::exception& e) {
        Log(GameNavigationErrorLine(address, e.what()));
    } catch (...) {
        Log(GameNavigationErrorLine(address, "unknown"));
    }
}

// Leaves `cancel` as it came; the decision needs the address, which NewWindow3 delivers.
void Tkvtgamefrm::wbrwsrwth_gameNewWindow2(bool&) {}

void Tkvtgamefrm::wbrwsrwth_gameNewWindow3(const QString& url, bool& cancel) {
    cancel = false;
    const std::string address = url.toStdString();
    Log(FormatText("game NewWindow:%s", {address}));
    if (!IsClientCommand(address))
        return;
    // Client commands arrive as new-window addresses. Cancelling before the command runs means
    // that even a failing one opens no window.
    cancel = true;
    try {
        RunClientCommand(address);
    } catch (...) {
        LogCurrentFailure("the client command " + address);
    }
}

// The screen request is carried out before the signals, so receivers see the window in its new
// state. The zone and player are announced whatever the screen request was; the helper restart
// only when the command asks for it.
void Tkvtgamefrm::RunClientCommand(const std::string& url) {
    ScreenMetrics s = CurrentScreen();
    ClientCommand c = ParseClientCommand(url, s.width, s.workAreaHeight);
    RunScreenCommand(c.screen);
    emit playerNamed(Q(c.zone), Q(c.playerName));
    if (c.restartHelper)
        emit helperRestartRequested();
}

void Tkvtgamefrm::RunScreenCommand(const ScreenDecision& screen) {
    switch (screen.request) {
    case ScreenRequest::Keep:
        return;
    case ScreenRequest::Unfix:
        // Frees the frame for dragging and resizing again; the current size stays.
        fixedSizeMode_ = false;
        return;
    case ScreenRequest::Full: {
        fixedSizeMode_ = false;
        // Back to the saved normal geometry first, so that SystemFullScreen stores this as the
        // geometry to return to.
        PlaceGameWindow(true);
        // Maximised by the page, not by the user: not recorded as the window's geometry.
        const bool ready = gameWindowReady_;
        gameWindowReady_ = false;
        LeaveMaximisedState();
        SystemFullScreen();
        smgbtnmax->hide();
        smgbtnhuifu->show();
        // The earlier value is put back instead of true: if the first show has not finished, it
        // must still place the window and open the address.
        gameWindowReady_ = ready;
        LayoutGameWindow();
        return;
    }
    case ScreenRequest::Resize:
        // While this is set, HitTestAt reports no frame and mousePressEvent starts no move, so the
        // user can neither resize nor drag the window.
        fixedSizeMode_ = true;
        LeaveMaximisedState();
        // Runs after LeaveMaximisedState, so the new size is fitted around the normal position
        // and, once the window is ready, is recorded as its normal geometry.
        ApplyGeometry(SizedInWorkArea(screen.width, screen.height));
        smgbtnmax->show();
        smgbtnhuifu->hide();
        // A page's command never brings back a window the boss key has hidden.
        if (launcherShown_)
            show();
        LayoutGameWindow();
        return;
    }
}

} // namespace quorvane
