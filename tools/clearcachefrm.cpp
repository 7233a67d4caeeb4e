/*
 * Lets the user clear caches from a dialog whose button is armed by typing a word. The same text
 * box accepts maintenance words, sorted out by MatchHiddenWord on each change. A click turns the
 * check boxes into a ClearChoice and the known folders into ClearTargets; RunClearSteps logs the
 * run and returns the script, which is then saved and started. Work on other windows goes through
 * the host and is skipped when there is none.
 */
#include "tools/clearcachefrm.h"

#include "base/build_profile.h"
#include "base/message_texts.h"
#include "base/runtime_values.h"
#include "platform/paths.h"
#include "platform/shell_open.h"
#include "platform/tick_count.h"
#include "tools/clear_cache_run.h"
#include "tools/hidden_words.h"
#include "tools/url_cache.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <fstream>

namespace quorvane {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Truncates whatever an earlier save left. Open and write errors are not reported, as the stream's
// exceptions are off by default.
void SaveUtf8(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text; // UTF-8 as the engine delivered it, no byte-order mark
}

// The result is used as a plain prefix for the script's name: "/tmp/" gives "/tmp/aa_...", while
// "/tmp" would give "/tmpaa_...".
std::string CurrentTempDir() {
    return Runtime().TempDir.empty() ? TempDirectory() : Runtime().TempDir;
}

} // namespace

Tclearfrm::Tclearfrm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("清理缓存"));
    setFixedSize(318, 231);

    chkclearIE = new QCheckBox(this);
    chkclearIE->setGeometry(24, 16, 129, 17);
    chkclearIE->setChecked(false);
    chkclearFlash = new QCheckBox(this);
    chkclearFlash->setGeometry(176, 16, 121, 17);
    chkclearFlash->setChecked(true);
    lblHitt = new QLabel(this);
    // Three lines of the warning in the desktop's font, up to the edit box.
    lblHitt->setGeometry(24, 42, 272, 64);
    lblHitt->setWordWrap(true);
    edtYes = new QLineEdit(this);
    edtYes->setGeometry(24, 111, 121, 21);
    btnclear = new QPushButton(this);
    btnclear->setGeometry(176, 111, 97, 32);
    btnclear->setEnabled(false);
    // Keeps Enter in the edit box from acting as a click, which a QDialog would otherwise allow
    // for an enabled button.
    btnclear->setAutoDefault(false);
    mmoLog = new QPlainTextEdit(this);
    mmoLog->setGeometry(2, 149, 313, 79);
    mmoLog->setReadOnly(true);

    connect(edtYes, &QLineEdit::textChanged, this, &Tclearfrm::edtYesChange);
    connect(btnclear, &QPushButton::clicked, this, &Tclearfrm::btnclearClick);
    // Comes after all the widgets exist, since it writes their texts through the member pointers.
    FormCreate();
}

void Tclearfrm::FormCreate() {
    // Both centres are subtracted so that the middle of the dialog, not its corner, meets the
    // middle of the screen. The step is skipped when no screen is available.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    const MessageTexts& t = Texts();
    chkclearIE->setText(Q(t.MsgClearIeOption));
    chkclearFlash->setText(Q(t.MsgClearFlashOption));
    lblHitt->setText(Q(t.MsgClearWarning).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    btnclear->setText(Q(t.MsgClearCaption));
}

void Tclearfrm::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

// Both resets are needed: emptying the box does not disable the button, because an empty text maps
// to None.
void Tclearfrm::FormShow() {
    btnclear->setEnabled(false);
    edtYes->clear();
}

// Without a screen the result is an invalid size of -1 by -1, not 0 by 0.
QSize ClearCacheHost::ScreenSize() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize();
}

void ClearCacheHost::StartScript(const std::string& scriptPath) {
    StartClearScript(scriptPath);
}

// Words are matched on every keystroke, so they act without Enter. Most cases empty the box first;
// the nested change signal this raises finds no word and returns at once.
void Tclearfrm::edtYesChange(const QString& text) {
    switch (MatchHiddenWord(text.toStdString())) {
    case HiddenWord::Yes:
        // The confirmation word stays in the box and the button stays enabled until a click or the
        // next show.
        btnclear->setEnabled(true);
        break;
    case HiddenWord::Src:
        edtYes->clear();
        SaveSources();
        break;
    case HiddenWord::Size:
        if (host_ && host_->GameSessionReady()) {
            edtYes->clear();
            ResetGameWindow();
        }
        break;
    case HiddenWord::Debug:
        edtYes->clear();
        if (host_)
            host_->ToggleDebugMode();
        break;
    case HiddenWord::Dns:
        edtYes->clear();
        shellOpener().OpenPath("/etc/hosts");
        break;
    case HiddenWord::Tmp:
        edtYes->clear();
        shellOpener().OpenPath(CurrentTempDir());
        break;
    case HiddenWord::None:
        break;
    }
}

void Tclearfrm::SaveSources() {
    if (!host_)
        return;
    // The two checks are independent, and each session writes to its own file, so one save cannot
    // overwrite the other.
    if (host_->GameSessionReady())
        host_->GameDocumentSource([](const std::string& src) { SaveUtf8("./gamesrcsave.html", src); });
    if (host_->LoginSessionReady())
        host_->LoginDocumentSource([](const std::string& src) { SaveUtf8("./loginsrcsave.html", src); });
}

void Tclearfrm::ResetGameWindow() {
    if (!host_)
        return;
    const QSize screen = host_->ScreenSize();
    host_->PlaceGameWindow(SizeWordGeometry(screen.width(), screen.height(), Profile().UpdateParamPath));
}

void Tclearfrm::AppendLog(const std::string& line) {
    mmoLog->appendPlainText(Q(line));
}

void Tclearfrm::btnclearClick() {
    ClearChoice choice{chkclearIE->isChecked(), chkclearFlash->isChecked()};
    ClearTargets targets;
    // The path is fixed once here because the script embeds it in order to delete itself; saving
    // and starting must use the same one.
    targets.scriptPath = NewClearScriptPath(CurrentTempDir(), TickCountMs());
    targets.home = HomeDirectory();
    targets.flashStorageDir = DefaultFlashStorageDir(targets.home);
    if (host_) {
        targets.browserCacheDirs = host_->BrowserCacheDirs();
        targets.engineStorageDirs = host_->EngineStorageDirs();
    }

    // The choices were read above, so resetting the controls here cannot change the current run.
    btnclear->setEnabled(false);
    edtYes->clear();

    // The engine's own cache is dropped before the files are walked. Without a host the folder
    // list is empty and the count is 0.
    auto clearUrlCache = [&]() -> long {
        if (host_)
            host_->ClearEngineCache();
        long count = 0;
        for (const std::string& dir : targets.browserCacheDirs)
            count += ClearUrlCache(dir);
        return count;
    };
    std::string script = RunClearSteps(
        choice, targets, clearUrlCache, [this](const std::string& l) { AppendLog(l); }, Texts());
    // Only a successful save reaches the start below.
    try {
        SaveClearScript(targets.scriptPath, script);
    } catch (const std::exception&) {
        return; // an unwritable temporary folder stays silent; the log lines remain
    }
    if (host_)
        host_->StartScript(targets.scriptPath);
    else
        StartClearScript(targets.scriptPath);
}

} // namespace quorvane
