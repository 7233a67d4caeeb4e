/*
 * Builds the frameless game window around an embedded browser and turns title-bar actions, mouse
 * drags and page navigations into geometry changes or typed requests. What concerns the launcher
 * leaves through Ask; the rest runs here. Size changes arrive in resizeEvent, which lays out the
 * children and calls RecordGeometry, where gameWindowReady_, stateMaximised_ and the drag flags
 * decide whether the geometry is saved now, later or not at all. The order of setting these flags
 * and changing the size therefore decides what the state file remembers. The first showEvent
 * places the window before it lets saving begin.
 */
#include "game/game_window.h"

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
#include <QTimer>
#include <QWindow>
#include <exception>

namespace quorvane {
namespace {

const QColor kBackground(28, 26, 22);
const QColor kTitleColour(184, 152, 91);
constexpr int kTitleIconSize = 24;
// Side of the faces that DrawnFace paints. Its strokes use fixed coordinates for this size, so
// changing the number alone leaves the glyphs off centre.
constexpr int kButtonSize = 18;
constexpr int kButtonTop = 2;
constexpr int kTitleLabelGap = 5;
constexpr int kTitleLabelWidth = 801;
constexpr int kTitleLabelHeight = 13;
// How long the sizes of a window-manager drag stay still before the geometry counts as final.
constexpr int kGeometrySettleMs = 300;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A corner gives two edges and a drag then moves both. kClient gives none, so code that tests the
// edges one by one leaves the rectangle alone.
Qt::Edges EdgesOf(HitZone zone) {
    switch (zone) {
    case HitZone::kTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case HitZone::kBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    case HitZone::kTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case HitZone::kBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HitZone::kTop:
        return Qt::TopEdge;
    case HitZone::kLeft:
        return Qt::LeftEdge;
    case HitZone::kRight:
        return Qt::RightEdge;
    case HitZone::kBottom:
        return Qt::BottomEdge;
    case HitZone::kClient:
        break;
    }
    return {};
}

// Opposite corners share a cursor because they resize along the same diagonal: SizeFDiag runs from
// top left to bottom right, SizeBDiag from top right to bottom left.
Qt::CursorShape CursorOf(HitZone zone) {
    switch (zone) {
    case HitZone::kTopLeft:
    case HitZone::kBottomRight:
        return Qt::SizeFDiagCursor;
    case HitZone::kTopRight:
    case HitZone::kBottomLeft:
        return Qt::SizeBDiagCursor;
    case HitZone::kTop:
    case HitZone::kBottom:
        return Qt::SizeVerCursor;
    case HitZone::kLeft:
    case HitZone::kRight:
        return Qt::SizeHorCursor;
    case HitZone::kClient:
        break;
    }
    return Qt::ArrowCursor;
}

// A plain face for a title button whose picture is missing: a glyph drawn in the title colour.
QPixmap DrawnFace(const std::string& kind, int state) {
    QPixmap face(kButtonSize, kButtonSize);
    // States follow the up, over, down order in which MakeTitleButton passes them. QColor::lighter
    // takes a percentage, so 160 means 1.6 times as bright.
    face.fill(state == 0 ? kBackground : kBackground.lighter(state == 1 ? 160 : 220));
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kTitleColour, 1.5));
    // Nine pixels centred in a face of 18: (18 - 9) / 2 leaves a margin of 4.5 on each side.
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
        // The front square is drawn whole; the square behind it is an open line that stops where
        // the front one covers it, at (7, 7) and (11, 11).
        p.drawRect(QRectF(4.5, 7, 6.5, 6.5));
        p.drawPolyline(QPolygonF(
            {QPointF(7, 7), QPointF(7, 4.5), QPointF(13.5, 4.5), QPointF(13.5, 11), QPointF(11, 11)}));
    } else {
        // The cross serves "close" and also any kind not named above.
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
    }
    return face;
}

} // namespace

GameWindow::GameWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    BuildWindow();
}

GameWindow::~GameWindow() = default;

void GameWindow::BuildWindow() {
    InitSkinResources();
    const BuildProfile& p = Profile();
    const MessageTexts& t = Texts();

    // The window is still hidden, so Qt holds the resize event back until it is shown. Otherwise
    // resizeEvent would lay out children that do not exist yet.
    resize(1024, 600);
    setMinimumSize(130, 50);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    setAutoFillBackground(true);
    // Without tracking, Qt sends move events only while a button is held. Both the resize cursors
    // and noticing the end of a window-manager drag depend on moves without a button.
    setMouseTracking(true);

    titleIcon_ = new QLabel(this);
    titleIcon_->setObjectName("titleimage");
    titleIcon_->setGeometry(0, 0, kTitleIconSize, kTitleIconSize);
    // Presses on the icon, and on the title label below, go through to the window, so a drag can
    // start on them.
    titleIcon_->setAttribute(Qt::WA_TransparentForMouseEvents);

    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName("stlbr_title");
    // Titles can carry a player name; as plain text, markup characters in it are shown and not
    // interpreted.
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setBold(true);
    titleLabel_->setFont(font);
    QPalette titlePal = titleLabel_->palette();
    titlePal.setColor(QPalette::WindowText, kTitleColour);
    titleLabel_->setPalette(titlePal);
    // With a 24-pixel icon the label starts at x = 0 + 24 + 5 = 29 and y = (24 - 13) / 2 = 5, the
    // half pixel being dropped.
    titleLabel_->setGeometry(titleIcon_->x() + titleIcon_->width() + kTitleLabelGap,
                             (titleIcon_->height() - kTitleLabelHeight) / 2, kTitleLabelWidth,
                             kTitleLabelHeight);

    gameBrowser_ = new BrowserView(this);
    gameBrowser_->setObjectName("wbrwsrwth_game");
    connect(gameBrowser_, &BrowserView::BeforeNavigate, this, &GameWindow::OnBeforeNavigate);
    connect(gameBrowser_, &BrowserView::NewWindow, this, &GameWindow::OnNewWindow);

    menuButton_ = MakeTitleButton("menu");
    trayButton_ = MakeTitleButton("tuopan");
    minimiseButton_ = MakeTitleButton("min");
    maximiseButton_ = MakeTitleButton("max");
    restoreButton_ = MakeTitleButton("huifu");
    closeButton_ = MakeTitleButton("close");
    trayButton_->setToolTip(Q(t.menuHotKeyF9));
    connect(menuButton_, &QAbstractButton::released, this, &GameWindow::PopUpWindowMenu);
    connect(trayButton_, &QAbstractButton::clicked, this, &GameWindow::OnTrayButton);
    connect(minimiseButton_, &QAbstractButton::clicked, this, &GameWindow::OnMinimiseButton);
    connect(maximiseButton_, &QAbstractButton::clicked, this, &GameWindow::Maximise);
    connect(restoreButton_, &QAbstractButton::clicked, this, &GameWindow::RestoreFromMaximised);
    connect(closeButton_, &QAbstractButton::clicked, this, &GameWindow::OnCloseButton);
    // IsMaximised reads this pair of buttons, so exactly one of them has to be showing from the
    // start.
    maximiseButton_->show();
    restoreButton_->hide();

    BuildWindowMenu();
    BuildTitleIcon();
    titleStrip_ = QPixmap(SkinResourcePath("titlebar", "png"));
    geometrySettle_ = new QTimer(this);
    geometrySettle_->setSingleShot(true);
    geometrySettle_->setInterval(kGeometrySettleMs);
    connect(geometrySettle_, &QTimer::timeout, this, &GameWindow::SavePendingGeometry);

    SetTitles(Q(p.titleFormat));
    // Needs the browser and all six buttons, so it comes after they are created.
    LayoutGameWindow();
}

PngButton* GameWindow::MakeTitleButton(const char* face) {
    auto* b = new PngButton(this);
    b->setObjectName(QStringLiteral("smgbtn") + QLatin1String(face));
    const QString base = QStringLiteral("game_") + QLatin1String(face);
    // If loading fails, all three faces are drawn instead, in the same up, over, down order.
    if (!b->LoadFaces(SkinResourcePath(base + "up", "png"), SkinResourcePath(base + "over", "png"),
                      SkinResourcePath(base + "down", "png")))
        b->SetFaces(DrawnFace(face, 0), DrawnFace(face, 1), DrawnFace(face, 2));
    b->move(b->x(), kButtonTop);
    return b;
}

void GameWindow::BuildTitleIcon() {
    // An opaque picture on the frame's colour: the icon's transparent parts show the title bar.
    QPixmap bitmap(titleIcon_->size());
    bitmap.fill(kBackground);
    // QIcon may return a picture smaller than requested, which is why it is stretched to the whole
    // label when painted below. If the fallback is missing too, the label stays a plain square.
    QPixmap icon = QApplication::windowIcon().pixmap(kTitleIconSize, kTitleIconSize);
    if (icon.isNull())
        icon = QPixmap(SkinResourcePath("gameicon24", "png"));
    if (!icon.isNull()) {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(bitmap.rect(), icon);
    }
    titleIcon_->setPixmap(bitmap);
}

void GameWindow::BuildWindowMenu() {
    const MessageTexts& t = Texts();
    windowMenu_ = new QMenu(this);
    windowMenu_->setObjectName("pm1");
    // The shortcuts are shown for the user; the keys themselves are handled application-wide.
    reloadAction_ =
        windowMenu_->addAction(Q(t.menuReload), this, [this] { Ask(SharedRequest{requests::Reload{}}); });
    reloadAction_->setShortcut(QKeySequence(Qt::Key_F5));
    showHideAction_ =
        windowMenu_->addAction(Q(t.menuShowHide), this, [this] { Ask(SharedRequest{requests::ShowHide{}}); });
    showHideAction_->setShortcut(QKeySequence(Qt::Key_F9));
    clearCacheAction_ = windowMenu_->addAction(Q(t.menuClearCache), this,
                                               [this] { Ask(SharedRequest{requests::ClearCache{}}); });
    hostsAction_ = windowMenu_->addAction(Q(t.menuOpenHosts), this,
                                          [this] { Ask(SharedRequest{requests::OpenHosts{}}); });
    windowMenu_->addSeparator();
    // Handled here without a request, since only this window is concerned; false asks for the
    // default geometry instead of the saved one.
    resetWindowAction_ =
        windowMenu_->addAction(Q(t.menuResetWindow), this, [this] { PlaceGameWindow(false); });
    windowMenu_->addSeparator();
    exitAction_ =
        windowMenu_->addAction(Q(t.menuExit), this, [this] { Ask(SharedRequest{requests::Exit{}}); });
    // The default context would make F5 and F9 live in the whole window, where they would compete
    // with the application-wide handling.
    for (QAction* a : windowMenu_->actions())
        a->setShortcutContext(Qt::WidgetShortcut);
}

// Uses isHidden, not isVisible: it reports each button's own setting, so the answer also holds
// while the whole window is hidden. It can differ from stateMaximised_ in the middle of a
// transition.
bool GameWindow::IsMaximised() const {
    return maximiseButton_->isHidden() && !restoreButton_->isHidden();
}

HitZone GameWindow::HitTestAt(QPoint pos) const {
    return GameHitTest(pos.x(), pos.y(), width(), height(), fixedSizeMode_, IsMaximised());
}

// Without a screen, a 1024 × 768 desktop with no task bar is assumed, so callers get usable sizes.
ScreenMetrics GameWindow::CurrentScreen() const {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return {1024, 768, 768};
    return {s->geometry().width(), s->geometry().height(), s->availableGeometry().height()};
}

// The primary screen need not start at (0, 0) on a desktop with several monitors. Saved positions
// are relative to this point.
QPoint GameWindow::ScreenOrigin() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().topLeft() : QPoint();
}

QRect GameWindow::SizedInWorkArea(int width, int height) const {
    // The window keeps its place unless the new size would reach past the work area; then it
    // moves back just enough, so a page's size request never pushes it off the screen.
    QScreen* s = QGuiApplication::primaryScreen();
    Rect r{x(), y(), width, height};
    if (s) {
        const QRect a = s->availableGeometry();
        r = KeepInside(r, {a.x(), a.y(), a.width(), a.height()});
    }
    return QRect(r.left, r.top, r.width, r.height);
}

void GameWindow::ApplyGeometry(const QRect& r) {
    setGeometry(r);
    repaint();
}

void GameWindow::PlaceGameWindow(bool restoreSaved) {
    Rect g = ChooseGameGeometry(restoreSaved, Profile().updateParamPath, CurrentScreen());
    // Adds back the origin that SaveGeometryNow subtracts. The size changes before stateMaximised_
    // is cleared, so a placement out of the maximised state is not recorded by its resize.
    ApplyGeometry(QRect(ScreenOrigin() + QPoint(g.left, g.top), QSize(g.width, g.height)));
    stateMaximised_ = false;
    maximiseButton_->show();
    restoreButton_->hide();
    LayoutGameWindow();
}

void GameWindow::LayoutGameWindow() {
    // The qualified name reaches the free function that computes the positions; the member of the
    // same name hides it here.
    GameLayout l = quorvane::LayoutGameWindow(width(), height(), titleIcon_->height(),
                                              {menuButton_->width(), trayButton_->width(),
                                               minimiseButton_->width(), maximiseButton_->width(),
                                               restoreButton_->width(), closeButton_->width()});
    // A very small window can leave less than nothing for the page, so negative sizes are raised
    // to zero.
    gameBrowser_->setGeometry(l.browser.left, l.browser.top, std::max(0, l.browser.width),
                              std::max(0, l.browser.height));
    closeButton_->move(l.closeLeft, kButtonTop);
    maximiseButton_->move(l.maximiseLeft, kButtonTop);
    restoreButton_->move(l.restoreLeft, kButtonTop);
    minimiseButton_->move(l.minimiseLeft, kButtonTop);
    trayButton_->move(l.trayLeft, kButtonTop);
    menuButton_->move(l.menuLeft, kButtonTop);
    titleRect_ = l.titleRect;
    update();
}

void GameWindow::FocusGameDocument() {
    try {
        gameBrowser_->FocusPage();
    } catch (...) {
        LogCurrentFailure("focusing the game page");
    }
}

void GameWindow::SetTitles(const QString& text) {
    setWindowTitle(text);
    titleLabel_->setText(text);
}

void GameWindow::ApplyZoneTitle(const std::string& zone, const std::string& suffix) {
    if (zone.empty())
        return;
    SetTitles(Q(ZoneTitle(zoneTitles_, Profile(), Texts(), zone, suffix)));
}

void GameWindow::NavigateGame(const QString& url) {
    // The settings are applied before navigating, so they are in place when the page loads. An
    // empty address applies the settings only.
    gameBrowser_->SetSilent(true);
    HostUiSettings& ui = gameBrowser_->UISettings();
    ui.enableScrollBars = false;
    ui.enableFlatScrollBars = false;
    ui.enable3DBorder = false;
    if (!url.isEmpty())
        gameBrowser_->Navigate(url);
}

// ---- window state ----------------------------------------------------------------------

void GameWindow::LeaveMaximisedState() {
    // normalGeometry_ is filled only on entering a maximised or full-screen state. Returning here
    // keeps an empty or outdated rectangle from being applied.
    if (!stateMaximised_)
        return;
    // Still maximised while the size changes back, so this size is not recorded.
    if (windowState() & Qt::WindowFullScreen)
        setWindowState(windowState() & ~Qt::WindowFullScreen);
    ApplyGeometry(normalGeometry_);
    stateMaximised_ = false;
}

void GameWindow::SystemFullScreen() {
    FocusGameDocument();
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    // Must be taken before the size changes, as LeaveMaximisedState returns to this rectangle.
    normalGeometry_ = geometry();
    // Set before the resize, unlike in SystemMaximise, so RecordGeometry skips the full-screen
    // size.
    stateMaximised_ = true;
    // The desktop's own full-screen state, so panels make way; the size first, for desks
    // without a window manager to act on the state (a later size change would drop it).
    ApplyGeometry(s->geometry());
    setWindowState(windowState() | Qt::WindowFullScreen);
}

void GameWindow::SystemMaximise() {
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

// Leaving first means that a second maximise does not store the maximised size as the normal one.
// Because the move comes before everything, normalGeometry_ keeps the size but not the old
// position: a 1024 × 600 window at (200, 100) on a screen starting at (0, 0) is remembered as 1024
// × 600 at (0, 0).
void GameWindow::Maximise() {
    move(ScreenOrigin());
    LeaveMaximisedState();
    SystemMaximise();
    maximiseButton_->hide();
    restoreButton_->show();
    show();
    LayoutGameWindow();
}

void GameWindow::RestoreFromMaximised() {
    ScreenMetrics s = CurrentScreen();
    Rect def = DefaultGameGeometry(s.width, s.height);
    LeaveMaximisedState();
    // The size comes back from normalGeometry_, but the position is that of the default geometry.
    move(ScreenOrigin() + QPoint(def.left, def.top));
    show();
    maximiseButton_->show();
    restoreButton_->hide();
    LayoutGameWindow();
}

void GameWindow::OnMinimiseButton() {
    Ask(SharedRequest{requests::MinimiseAll{}});
}

void GameWindow::OnTrayButton() {
    Ask(SharedRequest{requests::ShowHide{}});
}

void GameWindow::OnCloseButton() {
    // Exit, unlike the Terminate sent by closeEvent, is the same request as the menu's exit entry.
    if (Profile().closeButtonHides)
        Ask(SharedRequest{requests::ShowHide{}});
    else
        Ask(SharedRequest{requests::Exit{}});
}

void GameWindow::PopUpWindowMenu() {
    windowMenu_->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
}

// ---- form events -----------------------------------------------------------------------

void GameWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window returns;
    // they need no placement.
    if (event->spontaneous())
        return;
    // The first showing places the window; the page is the hand-off's to open.
    if (!gameWindowReady_) {
        // gameWindowReady_ is still false here, so the sizes this placement causes are not written
        // back to the state file.
        PlaceGameWindow(true);
        gameWindowReady_ = true;
    }
    // Without a window manager nobody else gives a window that appears the input focus.
    activateWindow();
    FocusGameDocument();
}

void GameWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutGameWindow();
    RecordGeometry();
}

void GameWindow::RecordGeometry() {
    if (!gameWindowReady_ || stateMaximised_ || isMinimized())
        return;
    // A drag produces many sizes, so they are only marked as pending. A drag by hand ends with a
    // release; a window-manager drag restarts the timer at each size, and the save follows 300 ms
    // after the last one.
    if (dragging_ || systemDragging_) {
        geometrySavePending_ = true;
        if (systemDragging_)
            geometrySettle_->start();
        return;
    }
    SaveGeometryNow();
}

void GameWindow::SaveGeometryNow() {
    geometrySavePending_ = false;
    // Stored relative to the primary screen: with an origin of (1920, 0), a window at x = 2020 is
    // saved as 100, and PlaceGameWindow turns that back into 2020.
    QPoint o = ScreenOrigin();
    SaveGameGeometry(Profile().updateParamPath, {x() - o.x(), y() - o.y(), width(), height()});
}

void GameWindow::SavePendingGeometry() {
    geometrySettle_->stop();
    // The state is checked again because the window may have been maximised or minimised since the
    // size was marked. In that case the pending save is dropped, not postponed.
    if (geometrySavePending_ && gameWindowReady_ && !stateMaximised_ && !isMinimized())
        SaveGeometryNow();
    geometrySavePending_ = false;
}

void GameWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A drag cut short by hiding still leaves its size behind.
    SavePendingGeometry();
}

void GameWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FocusGameDocument();
    } else if (event->type() == QEvent::WindowStateChange && !inStateChange_) {
        // The window manager's own maximise and minimise take the launcher's ways.
        Qt::WindowStates st = windowState();
        // setWindowState and Maximise below can raise further state changes inside this one; the
        // flag keeps them from being handled again.
        inStateChange_ = true;
        if (st & Qt::WindowMaximized) {
            setWindowState(st & ~Qt::WindowMaximized);
            Maximise();
        } else if (st & Qt::WindowMinimized) {
            Ask(SharedRequest{requests::MinimiseAll{}});
        }
        inStateChange_ = false;
    }
}

void GameWindow::closeEvent(QCloseEvent* event) {
    // Closing the game window (Alt+F4) ends the launcher without the quit question.
    event->accept();
    Ask(requests::Terminate{});
}

void GameWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (titleStrip_.isNull())
        return;
    QPainter painter(this);
    painter.drawTiledPixmap(QRect(0, 0, width(), titleIcon_->height()), titleStrip_);
}

void GameWindow::mousePressEvent(QMouseEvent* event) {
    dragging_ = false;
    // A new press shows that an earlier window-manager drag is over, so its last size is saved
    // without waiting for the timer.
    SavePendingGeometry();
    systemDragging_ = false;
    dragZone_ = HitTestAt(event->position().toPoint());
    if (dragZone_ != HitZone::kClient) {
        // When the platform refuses the system resize, control falls through to the resize by hand
        // below.
        if (windowHandle() && windowHandle()->startSystemResize(EdgesOf(dragZone_))) {
            systemDragging_ = true;
            return;
        }
    } else if (fixedSizeMode_ || IsMaximised()) {
        return;
    }
    // A move starts once the mouse travels, so a double-click on the title stays a double-click.
    dragging_ = true;
    dragStartGlobal_ = event->globalPosition().toPoint();
    dragStartGeometry_ = geometry();
}

void GameWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || event->buttons() == Qt::NoButton) {
        // The pointer moves over the window without a button: a window-manager drag is over.
        if (systemDragging_ && event->buttons() == Qt::NoButton) {
            systemDragging_ = false;
            SavePendingGeometry();
        }
        setCursor(CursorOf(HitTestAt(event->position().toPoint())));
        return;
    }
    // Measured from the press and applied to the starting geometry, not to the previous step, so
    // errors do not add up during the drag.
    const QPoint delta = event->globalPosition().toPoint() - dragStartGlobal_;
    if (dragZone_ == HitZone::kClient) {
        if (delta.manhattanLength() < QApplication::startDragDistance())
            return;
        if (windowHandle() && windowHandle()->startSystemMove()) {
            dragging_ = false;
            systemDragging_ = true;
            return;
        }
        move(dragStartGeometry_.topLeft() + delta);
        return;
    }
    QRect r = dragStartGeometry_;
    const Qt::Edges edges = EdgesOf(dragZone_);
    // The minimum width is enforced here so that the right edge stays put. With left 100, width
    // 400 and a minimum of 130, right is 499 and left stops at 499 - 130 + 1 = 370. Qt's own limit
    // would keep the width but let the window slide along.
    if (edges & Qt::LeftEdge)
        r.setLeft(std::min(r.left() + delta.x(), r.right() - minimumWidth() + 1));
    // No limit is needed on this side: the left edge is fixed, and setGeometry itself raises the
    // width to the minimum.
    if (edges & Qt::RightEdge)
        r.setRight(r.right() + delta.x());
    if (edges & Qt::TopEdge)
        r.setTop(std::min(r.top() + delta.y(), r.bottom() - minimumHeight() + 1));
    if (edges & Qt::BottomEdge)
        r.setBottom(r.bottom() + delta.y());
    setGeometry(r);
}

void GameWindow::mouseReleaseEvent(QMouseEvent* event) {
    // Ends a drag by hand; the sizes marked during it are now saved once.
    dragging_ = false;
    SavePendingGeometry();
    QWidget::mouseReleaseEvent(event);
}

// ---- game page -------------------------------------------------------------------------

void GameWindow::ReturnToPortal() {
    // The page is stopped and the window hidden before the request goes out, because PortalReturn
    // tells its receiver that both have happened.
    gameBrowser_->Stop();
    hide();
    Ask(requests::PortalReturn{});
}

void GameWindow::OnBeforeNavigate(const BrowserFrame&, const QString& url, bool& cancel) {
    // If deciding throws, this value stands and the navigation proceeds, with only an error line
    // logged.
    cancel = false;
    const std::string address = url.toStdString();
    try {
        DebugOutput(address);
        GameNavigationDecision d = DecideGameNavigation(address, Profile());
        Log(d.logLine);
        switch (d.kind) {
        case GameNavigation::kPortalReturn:
            // Set before ReturnToPortal, so an exception from there still leaves the navigation
            // cancelled.
            cancel = true;
            ReturnToPortal();
            break;
        case GameNavigation::kGameBoot:
            Ask(requests::GameBooted{d.zone});
            break;
        case GameNavigation::kPlain:
            break;
        }
    } catch (const std::exception& e) {
        Log(GameNavigationErrorLine(address, e.what()));
    } catch (...) {
        Log(GameNavigationErrorLine(address, "unknown"));
    }
}

void GameWindow::OnNewWindow(const QString& url, bool& cancel) {
    cancel = false;
    const std::string address = url.toStdString();
    Log(FormatText("game NewWindow:%s", {address}));
    if (!IsClientCommand(address))
        return;
    // Cancelled before the command runs: even a failing command must not open its address as a
    // window.
    cancel = true;
    try {
        RunClientCommand(address);
    } catch (...) {
        LogCurrentFailure("the client command " + address);
    }
}

void GameWindow::RunClientCommand(const std::string& url) {
    ScreenMetrics s = CurrentScreen();
    // One address can yield several commands, carried out in order. Screen commands concern this
    // window alone; the others become requests. An exception ends the loop, and OnNewWindow logs
    // it.
    for (ClientCommand& command : ParseClientCommand(url, s.width, s.workAreaHeight)) {
        if (const auto* screen = std::get_if<commands::Screen>(&command))
            RunScreenCommand(screen->decision);
        else
            Ask(std::move(command));
    }
}

void GameWindow::RunScreenCommand(const ScreenDecision& screen) {
    switch (screen.request) {
    case ScreenRequest::kKeep:
        return;
    case ScreenRequest::kUnfix:
        // Only lifts the restriction; the window keeps its present size and can be dragged and
        // resized again unless maximised.
        fixedSizeMode_ = false;
        return;
    case ScreenRequest::kFull: {
        fixedSizeMode_ = false;
        // Puts the window at its saved geometry first, so SystemFullScreen remembers that
        // rectangle as the one to return to.
        PlaceGameWindow(true);
        // Maximised by the page, not by the user: not recorded as the window's geometry.
        const bool ready = gameWindowReady_;
        gameWindowReady_ = false;
        LeaveMaximisedState();
        SystemFullScreen();
        maximiseButton_->hide();
        restoreButton_->show();
        // The earlier value is put back instead of true, because showEvent uses the same flag to
        // recognise the first showing.
        gameWindowReady_ = ready;
        LayoutGameWindow();
        return;
    }
    case ScreenRequest::kResize:
        fixedSizeMode_ = true;
        // Comes before the new size is worked out, because SizedInWorkArea starts from the current
        // position, which would otherwise be the maximised one.
        LeaveMaximisedState();
        ApplyGeometry(SizedInWorkArea(screen.width, screen.height));
        maximiseButton_->show();
        restoreButton_->hide();
        // A page's command never brings back a window the boss key has hidden.
        if (launcherShown_)
            show();
        LayoutGameWindow();
        return;
    }
}

} // namespace quorvane
