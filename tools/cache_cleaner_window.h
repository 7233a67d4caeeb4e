#pragma once
// CacheCleanerWindow: the cache cleaner dialog. Clearing stays disabled until "YES" is typed; the
// same box takes the maintenance words. The other windows are reached only through the
// host the launcher gives it.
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

// The launcher's other windows and its browser engine as the cleaner sees them; the launcher
// session implements this. Without a host nothing outside the dialog is touched, and the
// script starts as StartClearScript does.
class ClearCacheHost {
public:
    virtual ~ClearCacheHost() = default;
    // A game runs in the visible game window, which has its browser and its address.
    virtual bool GameSessionReady() const = 0;
    virtual void GameDocumentSource(SourceReady done) = 0;
    // The login window is visible with its browser, and no game runs.
    virtual bool LoginSessionReady() const = 0;
    virtual void LoginDocumentSource(SourceReady done) = 0;
    // Moves and resizes the game window, repainting it.
    virtual void PlaceGameWindow(const Rect& r) = 0;
    // The browser engine's HTTP cache folders (the profile's cache path).
    virtual std::vector<std::string> BrowserCacheDirs() const = 0;
    // The engine's page storage of the launcher's profile (where the web player keeps saves).
    virtual std::vector<std::string> EngineStorageDirs() const = 0;
    // Drops the engine's in-memory cache as well (the profile's clearHttpCache).
    virtual void ClearEngineCache() = 0;
    // The maintenance word "debug" turns the launcher's debug mode on and off.
    virtual void ToggleDebugMode() = 0;
    // The screen "SIZE" lays the game window out on: the primary screen.
    virtual QSize ScreenSize() const;
    // Starts the saved script.
    virtual void StartScript(const std::string& scriptPath);
};

class CacheCleanerWindow : public QDialog {
    Q_OBJECT
public:
    explicit CacheCleanerWindow(QWidget* parent = nullptr);

    void SetHost(ClearCacheHost* host) { host_ = host; }

    void BuildWindow();
    void OnShow();
    void OnConfirmTextChanged(const QString& text);
    void OnClear();

    QCheckBox* clearBrowserCacheBox = nullptr;
    QCheckBox* clearFlashBox = nullptr;
    QLabel* hintLabel = nullptr;
    QLineEdit* confirmEdit = nullptr;
    QPushButton* clearButton = nullptr;
    QPlainTextEdit* logView = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SaveSources();
    void ResetGameWindow();
    void AppendLog(const std::string& line);

    ClearCacheHost* host_ = nullptr;
};

} // namespace quorvane
