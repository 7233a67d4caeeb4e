/*
 * Shows a small frameless picture near the lower right corner of the desktop and starts the
 * launcher from it. The constructor makes the label and the menu, then BuildWindow loads the
 * picture, finds the launcher to start, registers the log-on entry and places the window. Mouse
 * events of the label arrive through eventFilter, which turns them into a start, a window move or
 * the menu. Minimising is undone in changeEvent, so the picture stays on the desktop.
 */
#include "desktop/desktop_animation.h"

#include "base/message_texts.h"
#include "desktop/desktop_animation_logic.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "skin/skin_resources.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace quorvane {
namespace {

// The picture stored with the form, shown when the animation cannot be loaded.
QPixmap StoredPicture() {
    QPixmap pixmap(201, 125);
    pixmap.fill(QColor(30, 42, 88));
    QPainter painter(&pixmap);
    painter.setPen(QColor(214, 178, 94));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so 200 x 124
    // is drawn to keep the right and bottom edges inside the 201 x 125 picture.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return pixmap;
}

} // namespace

// The label, menu and actions must exist before BuildWindow, which sizes the label and sets the
// action texts left empty here. They are children of the window and are deleted with it.
DesktopAnimation::DesktopAnimation(const BuildProfile& profile, const RuntimeValues& runtime,
                                   DesktopAnimationOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint), profile_(profile),
      runtime_(runtime), options_(std::move(options)), registration_(kDesktopAnimationClassName) {
    resize(201, 125);
    picture = new QLabel(this);
    picture->move(0, 0);
    picture->installEventFilter(this);
    picture->setContextMenuPolicy(Qt::DefaultContextMenu);

    menu = new QMenu(this);
    startGameAction = menu->addAction(QString());
    stopAction = menu->addAction(QString());
    connect(startGameAction, &QAction::triggered, this, &DesktopAnimation::OnStartGame);
    connect(stopAction, &QAction::triggered, this, &DesktopAnimation::OnStopAnimation);

    BuildWindow();
}

DesktopAnimation::~DesktopAnimation() = default;

void DesktopAnimation::LoadPicture() {
    // Comes before the file test because the default gifPath is a Qt resource path.
    InitSkinResources();
    if (QFile::exists(options_.gifPath)) {
        auto* movie = new QMovie(options_.gifPath, "gif", this);
        // Jumping to frame 0 decodes the first picture. Without it currentPixmap would still be
        // empty and the label would get no size.
        if (movie->isValid() && movie->jumpToFrame(0)) {
            movie_ = movie;
            movie_->setSpeed(100);
            picture->setMovie(movie_);
            picture->resize(movie_->currentPixmap().size());
            movie_->start();
            return;
        }
        // The window is its parent, so an unusable movie would otherwise stay in memory until the
        // window goes.
        delete movie;
    }
    QPixmap stored = StoredPicture();
    picture->setPixmap(stored);
    picture->resize(stored.size());
}

// The order matters: the picture gives the window its size, the size gives the place, and the
// launcher path must be known before a start at log-on can use it.
void DesktopAnimation::BuildWindow() {
    LoadPicture();
    picture->move(0, 0);

    std::string programPath = options_.programPath.empty() ? RunningProgramPath() : options_.programPath;
    // The first folder that is not empty wins: the option, then the runtime value, then the
    // system's temporary folder.
    std::string tempDir = !options_.tempDir.empty()   ? options_.tempDir
                          : !runtime_.tempDir.empty() ? runtime_.tempDir
                                                      : TempDirectory();
    aniSourcePath_ = ReadAniSourcePath(profile_, tempDir, programPath);
    // The animation may run as a copy in the temporary folder: log-on starts the launcher it
    // was copied from, which stays where it is when that folder is emptied.
    RegisterAutorun(profile_, aniSourcePath_);

    startGameAction->setText(QString::fromStdString(Texts().menuStartGame));
    stopAction->setText(QString::fromStdString(Texts().menuStopAnimation));

    // Must precede the placing below, which reads width() and height().
    setFixedSize(picture->size());

    DesktopScreen metrics;
    if (options_.screen) {
        metrics = options_.screen();
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
        metrics = {s->geometry().width(), s->availableGeometry().height()};
    }
    Point place = AnimationPlace(metrics.screenWidth, metrics.workAreaHeight, width(), height());
    move(place.x, place.y);

    // Last step, since the start uses aniSourcePath_; it takes the same path as a double-click.
    if (ShouldAutoStartGame(profile_, runtime_))
        OnPictureDoubleClick();
}

void DesktopAnimation::ShowOnDesktop() {
    show();
    lower();
}

void DesktopAnimation::OnPictureDoubleClick() {
    StartAniSource(aniSourcePath_);
}

void DesktopAnimation::OnStartGame() {
    OnPictureDoubleClick();
}

void DesktopAnimation::OnPictureMouseDown(Qt::MouseButton button) {
    // The right button opens the menu; a window-manager move started on it would take the
    // pointer grab away from the menu.
    if (button == Qt::RightButton)
        return;
    // windowHandle() is null until the native window has been created, and then there is nothing
    // to move.
    if (QWindow* w = windowHandle())
        w->startSystemMove();
}

void DesktopAnimation::OnStopAnimation() {
    const MessageTexts& t = Texts();
    DialogStyle style;
    // The negative answer is the default, so confirming the question without choosing keeps the
    // animation running.
    style.negativeIsDefault = true;
    style.owner = this;
    DialogResult answer = GetDialogs().AskStyled(t.msgConfirmExit, t.msgConfirmExitCaption,
                                                 DialogButtons::kOkCancel, DialogIcon::kQuestion, style);
    // Any answer but OK, a dismissed dialog included, leaves the animation running.
    if (answer != DialogResult::kOk)
        return;
    if (options_.endApplication)
        options_.endApplication();
    else
        QCoreApplication::quit();
}

bool DesktopAnimation::OnSystemCommand(unsigned command) {
    return command == kScMinimize;
}

bool DesktopAnimation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picture) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            OnPictureDoubleClick();
            return true;
        case QEvent::MouseButtonPress:
            OnPictureMouseDown(static_cast<QMouseEvent*>(event)->button());
            // The press is passed on to the label after the move has been started; the
            // double-click and the menu request end here.
            return false;
        case QEvent::ContextMenu:
            menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopAnimation::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        OnSystemCommand(kScMinimize)) {
        // Undone after the window system has finished its own state change.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            ShowOnDesktop();
        });
    }
    QWidget::changeEvent(event);
}

} // namespace quorvane
