#include "tools/cache_cleaner_window.h"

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

// An earlier save under the same name is overwritten. The stream does not throw by default, so a
// file that cannot be opened simply yields no save.
void SaveUtf8(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text; // UTF-8 as the engine delivered it, no byte-order mark
}

std::string CurrentTempDir() {
    return Runtime().tempDir.empty() ? TempDirectory() : Runtime().tempDir;
}

} // namespace

CacheCleanerWindow::CacheCleanerWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("清理缓存"));
    setFixedSize(318, 231);

    clearBrowserCacheBox = new QCheckBox(this);
    clearBrowserCacheBox->setGeometry(24, 16, 129, 17);
    clearBrowserCacheBox->setChecked(false);
    clearFlashBox = new QCheckBox(this);
    clearFlashBox->setGeometry(176, 16, 121, 17);
    clearFlashBox->setChecked(true);
    hintLabel = new QLabel(this);
    // Three lines of the warning in the desktop's font, up to the edit box.
    hintLabel->setGeometry(24, 42, 272, 64);
    hintLabel->setWordWrap(true);
    confirmEdit = new QLineEdit(this);
    confirmEdit->setGeometry(24, 111, 121, 21);
    clearButton = new QPushButton(this);
    clearButton->setGeometry(176, 111, 97, 32);
    clearButton->setEnabled(false);
    // Push buttons in a QDialog are auto-default, so without this Enter in the edit box could
    // press the button once it is enabled.
    clearButton->setAutoDefault(false);
    logView = new QPlainTextEdit(this);
    logView->setGeometry(2, 149, 313, 79);
    logView->setReadOnly(true);

    connect(confirmEdit, &QLineEdit::textChanged, this, &CacheCleanerWindow::OnConfirmTextChanged);
    connect(clearButton, &QPushButton::clicked, this, &CacheCleanerWindow::OnClear);
    BuildWindow();
}

void CacheCleanerWindow::BuildWindow() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    const MessageTexts& t = Texts();
    clearBrowserCacheBox->setText(Q(t.msgClearIeOption));
    clearFlashBox->setText(Q(t.msgClearFlashOption));
    hintLabel->setText(Q(t.msgClearWarning).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    clearButton->setText(Q(t.msgClearCaption));
}

void CacheCleanerWindow::showEvent(QShowEvent* event) {
    OnShow();
    QDialog::showEvent(event);
}

// Runs before the base class handles the show event, so a reopened dialog needs the word again
// even if it was hidden while armed.
void CacheCleanerWindow::OnShow() {
    clearButton->setEnabled(false);
    confirmEdit->clear();
}

QSize ClearCacheHost::ScreenSize() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize();
}

void ClearCacheHost::StartScript(const std::string& scriptPath) {
    StartClearScript(scriptPath);
}

void CacheCleanerWindow::OnConfirmTextChanged(const QString& text) {
    switch (MatchHiddenWord(text.toStdString())) {
    case HiddenWord::kYes:
        clearButton->setEnabled(true);
        break;
    case HiddenWord::kSrc:
        confirmEdit->clear();
        SaveSources();
        break;
    case HiddenWord::kSize:
        if (host_ && host_->GameSessionReady()) {
            confirmEdit->clear();
            ResetGameWindow();
        }
        break;
    case HiddenWord::kDebug:
        confirmEdit->clear();
        if (host_)
            host_->ToggleDebugMode();
        break;
    case HiddenWord::kDns:
        confirmEdit->clear();
        GetShellOpener().OpenPath("/etc/hosts");
        break;
    case HiddenWord::kTmp:
        confirmEdit->clear();
        GetShellOpener().OpenPath(CurrentTempDir());
        break;
    case HiddenWord::kNone:
        break;
    }
}

void CacheCleanerWindow::SaveSources() {
    if (!host_)
        return;
    // The callbacks capture nothing, so they stay valid even if the source arrives after the
    // dialog is gone. The files go to the process's current directory.
    if (host_->GameSessionReady())
        host_->GameDocumentSource([](const std::string& src) { SaveUtf8("./gamesrcsave.html", src); });
    if (host_->LoginSessionReady())
        host_->LoginDocumentSource([](const std::string& src) { SaveUtf8("./loginsrcsave.html", src); });
}

void CacheCleanerWindow::ResetGameWindow() {
    if (!host_)
        return;
    const QSize screen = host_->ScreenSize();
    host_->PlaceGameWindow(SizeWordGeometry(screen.width(), screen.height(), Profile().updateParamPath));
}

void CacheCleanerWindow::AppendLog(const std::string& line) {
    logView->appendPlainText(Q(line));
}

void CacheCleanerWindow::OnClear() {
    ClearChoice choice{clearBrowserCacheBox->isChecked(), clearFlashBox->isChecked()};
    ClearTargets targets;
    targets.scriptPath = NewClearScriptPath(CurrentTempDir(), TickCountMs());
    targets.home = HomeDirectory();
    targets.flashStorageDir = DefaultFlashStorageDir(targets.home);
    if (host_) {
        targets.browserCacheDirs = host_->BrowserCacheDirs();
        targets.engineStorageDirs = host_->EngineStorageDirs();
    }

    // Disarmed before the work starts, so another run needs the word typed again.
    clearButton->setEnabled(false);
    confirmEdit->clear();

    // The references stay valid because RunClearSteps calls this before OnClear returns. An
    // exception from any folder discards the running count and is logged by RunClearSteps.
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
    // The script must be on disk before it is started, so a failed save skips the start.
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
