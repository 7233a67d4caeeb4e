/*
 * Shows a frameless picture that stays below other windows and turns mouse input on it into a
 * launcher start, a window move or a menu. The constructor makes the label and the menu, then
 * FormCreate loads the picture, finds the launcher's path, registers the log-on start and places
 * the window. The label fills the window, so the input is caught by an event filter on img1. The
 * constructor does not show the window; ShowOnDesktop does.
 */
#include "desktop/desktop_ani.h"

#include "base/message_texts.h"
#include "desktop/desktop_ani_logic.h"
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
    // drawRect with a one-pixel pen reaches one pixel beyond the rectangle's width and height, so
    // 200 x 124 puts the right and bottom lines inside the 201 x 125 picture.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return pixmap;
}

} // namespace

TRwpDesktopAniS5::TRwpDesktopAniS5(const BuildProfile& profile, const RuntimeValues& runtime,
                                   DesktopAniOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint), profile_(profile),
      runtime_(runtime), options_(std::move(options)), registration_(kDesktopAniClassName) {
    resize(201, 125);
    img1 = new QLabel(this);
    img1->move(0, 0);
    img1->installEventFilter(this);
    // With this policy a right click reaches the label as a context-menu event, which eventFilter
    // answers with pm1.
    img1->setContextMenuPolicy(Qt::DefaultContextMenu);

    pm1 = new QMenu(this);
    mniN1 = pm1->addAction(QString());
    mniclose = pm1->addAction(QString());
    connect(mniN1, &QAction::triggered, this, &TRwpDesktopAniS5::mniN1Click);
    connect(mniclose, &QAction::triggered, this, &TRwpDesktopAniS5::mnicloseClick);

    // Must come last: it sets texts on both menu entries and a picture on img1, so all three must
    // exist.
    FormCreate();
}

TRwpDesktopAniS5::~TRwpDesktopAniS5() = default;

void TRwpDesktopAniS5::LoadPicture() {
    InitSkinResources();
    if (QFile::exists(options_.gifPath)) {
        auto* movie = new QMovie(options_.gifPath, "gif", this);
        // Going to frame 0 proves that the file really decodes and gives currentPixmap a size
        // before the animation runs. The label needs that size, as the window takes its own from
        // it.
        if (movie->isValid() && movie->jumpToFrame(0)) {
            movie_ = movie;
            movie_->setSpeed(100);
            img1->setMovie(movie_);
            img1->resize(movie_->currentPixmap().size());
            movie_->start();
            return;
        }
        // The movie has this window as its parent and would otherwise stay in memory, unused,
        // until the window goes.
        delete movie;
    }
    QPixmap stored = StoredPicture();
    img1->setPixmap(stored);
    img1->resize(stored.size());
}

void TRwpDesktopAniS5::FormCreate() {
    LoadPicture();
    img1->move(0, 0);

    std::string programPath = options_.programPath.empty() ? RunningProgramPath() : options_.programPath;
    // The first folder that is not empty wins: the caller's option, then the runtime value, then
    // the system's temporary directory.
    std::string tempDir = !options_.tempDir.empty()   ? options_.tempDir
                          : !runtime_.TempDir.empty() ? runtime_.TempDir
                                                      : TempDirectory();
    aniSourcePath_ = ReadAniSourcePath(profile_, tempDir, programPath);
    // The animation may run as a copy in the temporary folder: log-on starts the launcher it
    // was copied from, which stays where it is when that folder is emptied.
    RegisterAutorun(profile_, aniSourcePath_);

    mniN1->setText(QString::fromStdString(Texts().MenuStartGame));
    mniclose->setText(QString::fromStdString(Texts().MenuStopAnimation));

    // Comes before the placing below, which reads width() and height() and would otherwise work
    // with the initial 201 x 125.
    setFixedSize(img1->size());

    DesktopScreen metrics;
    if (options_.screen) {
        metrics = options_.screen();
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
        // The width is that of the whole screen, while the height leaves out space reserved by
        // panels or a task bar.
        metrics = {s->geometry().width(), s->availableGeometry().height()};
    }
    Point place = AnimationPlace(metrics.screenWidth, metrics.workAreaHeight, width(), height());
    move(place.x, place.y);

    // The start needs aniSourcePath_, which was set above. It happens inside the constructor,
    // before the window is shown.
    if (ShouldAutoStartGame(profile_, runtime_))
        img1DblClick();
}

void TRwpDesktopAniS5::ShowOnDesktop() {
    show();
    // show can bring the window to the front, so it is lowered afterwards.
    lower();
}

void TRwpDesktopAniS5::img1DblClick() {
    StartAniSource(aniSourcePath_);
}

void TRwpDesktopAniS5::mniN1Click() {
    img1DblClick();
}

void TRwpDesktopAniS5::img1MouseDown(Qt::MouseButton button) {
    // The right button opens the menu; a window-manager move started on it would take the
    // pointer grab away from the menu.
    if (button == Qt::RightButton)
        return;
    // windowHandle is null until the native window exists, so a press before that moves nothing.
    if (QWindow* w = windowHandle())
        w->startSystemMove();
}

void TRwpDesktopAniS5::mnicloseClick() {
    const MessageTexts& t = Texts();
    DialogStyle style;
    style.negativeIsDefault = true;
    style.owner = this;
    DialogResult answer = dialogs().askStyled(t.MsgConfirmExit, t.MsgConfirmExitCaption,
                                              DialogButtons::OkCancel, DialogIcon::Question, style);
    // Any answer but Ok leaves the animation running.
    if (answer != DialogResult::Ok)
        return;
    if (options_.endApplication)
        options_.endApplication();
    else
        QCoreApplication::quit();
}

bool TRwpDesktopAniS5::WMSysCommand(unsigned command) {
    return command == kScMinimize;
}

bool TRwpDesktopAniS5::eventFilter(QObject* watched, QEvent* event) {
    if (watched == img1) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            img1DblClick();
            return true;
        case QEvent::MouseButtonPress:
            // Returning false lets the label see the press as well; the double click and the menu
            // request end here.
            img1MouseDown(static_cast<QMouseEvent*>(event)->button());
            return false;
        case QEvent::ContextMenu:
            pm1->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TRwpDesktopAniS5::changeEvent(QEvent* event) {
    // The flag test limits this to changes that leave the window minimised. Clearing the flag
    // causes another state change, which fails the test, so the restore does not repeat itself.
    // The timer is bound to this window and does not fire once it is destroyed.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        WMSysCommand(kScMinimize)) {
        // Undone after the window system has finished its own state change.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            ShowOnDesktop();
        });
    }
    QWidget::changeEvent(event);
}

} // namespace quorvane
