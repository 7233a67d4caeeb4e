#pragma once
// Tclearfrm: the cache cleaner dialog. Clearing stays disabled until "YES" is typed; the
// same box takes the maintenance words. The other windows are reached only through the
// hooks the launcher wires at start.
#include "base/geometry.h"

#include <QDialog>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvane {

// Receives a page source as UTF-8 (the outer HTML of the topmost element; "" without a document).
using SourceReady = std::function<void(const std::string& utf8Source)>;

struct ClearCacheHooks {
    // The game window is visible and has its browser.
    std::function<bool()> gameWindowReady;
    std::function<void(SourceReady)> gameDocumentSource;
    // The login window is visible and has its browser.
    std::function<bool()> loginWindowReady;
    std::function<void(SourceReady)> loginDocumentSource;
    // Moves and resizes the game window, repainting it.
    std::function<void(const Rect&)> placeGameWindow;
    // The browser engine's HTTP cache folders (the profile's cache path).
    std::function<std::vector<std::string>()> browserCacheDirs;
    // The engine's page storage of the launcher's profile (where the web player keeps saves).
    std::function<std::vector<std::string>()> engineStorageDirs;
    // Drops the engine's in-memory cache as well (the profile's clearHttpCache).
    std::function<void()> clearEngineCache;
    // The screen "SIZE" lays the game window out on; the primary screen when unset.
    std::function<QSize()> screenSize;
    // Starts the saved script; StartClearScript when unset.
    std::function<void(const std::string& scriptPath)> startScript;
};

class Tclearfrm : public QDialog {
    Q_OBJECT
public:
    explicit Tclearfrm(QWidget* parent = nullptr);

    void setHooks(ClearCacheHooks hooks) { hooks_ = std::move(hooks); }

    void FormCreate();
    void FormShow();
    void edtYesChange(const QString& text);
    void btnclearClick();

    QCheckBox* chkclearIE = nullptr;
    QCheckBox* chkclearFlash = nullptr;
    QLabel* lblHitt = nullptr;
    QLineEdit* edtYes = nullptr;
    QPushButton* btnclear = nullptr;
    QPlainTextEdit* mmoLog = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SaveSources();
    void ResetGameWindow();
    bool GameSessionReady() const;
    void AppendLog(const std::string& line);

    ClearCacheHooks hooks_;
};

} // namespace quorvane
