#pragma once
// BrowserView: the launcher's browser control (login page, hidden Flash check, game page).
//
// A QWebEngineView with the operations and events the windows rely on. All calls belong to
// the GUI thread.
//
// Events are Qt signals; connect them with the default (direct) connection, since the cancel
// flags are references that must be set before the handler returns:
//
//   connect(loginBrowser_, &BrowserView::BeforeNavigate, this, &LoginWindow::OnBeforeNavigate);
//
// Two kinds of events:
// - Decisions (BeforeNavigate, NewWindow) are raised synchronously from inside
//   the engine, because the cancel flag must reach it. Handlers must decide at once: no modal
//   dialog, no nested event loop, no blocking read (DocumentSource/ReadFormField return
//   nullopt there at once; use the *Async forms). Navigate/Stop/Refresh called from there are
//   carried out right after the handler returns. Show message boxes through a queued call.
// - Notifications (DownloadBegin, DownloadComplete, NavigateError, DocumentComplete,
//   StatusTextChange) are delivered from the event loop, outside the engine, so their handlers
//   may do anything, including the blocking reads.
//
// Addresses in events are QUrl::toString() texts (percent-encoded UTF-8 and "%20" shown as
// characters; "%26", "%3D" and "%23" stay encoded). NavigateError covers top-level loads only.
// Every control shares ApplicationProfile() unless given another profile. Engine load reports
// can be logged with QT_LOGGING_RULES="quorvane.browser.debug=true".
#include "browser/host_ui.h"
#include "browser/renderer_end.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebEngineView>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QWebEngineProfile;
class QWebEngineNewWindowRequest;
class QWebEngineLoadingInfo;
class QKeyEvent;

namespace quorvane {

class BrowserPage;

// Names the document an event is about. Compare with BrowserView::Application() (or ask
// IsTopLevel()) to tell the top-level document from a frame. Frame values only tell "a frame":
// two events about the same frame carry different values.
class BrowserFrame {
public:
    BrowserFrame() = default;
    bool IsTopLevel() const { return id_ == kTopLevelId; }
    friend bool operator==(const BrowserFrame&, const BrowserFrame&) = default;

private:
    friend class BrowserView;
    static constexpr uint64_t kTopLevelId = 1;
    explicit BrowserFrame(uint64_t id) : id_(id) {}
    uint64_t id_ = 0;
};

// Who started a top-level navigation, as far as the control can show it. The engine names no
// initiator, so only two starts are known: the control's own Navigate and Refresh, and the
// top-level document, which reports every navigation it starts from a script of ours in an
// isolated world (the engine raises its navigate event there only for navigations that a
// document of the top-level document's origin starts). A server's redirect keeps the start of
// the navigation it answers. Everything else (a frame of another origin leading the top-level
// document away, a start the report missed) is Unknown.
struct NavigationStart {
    enum class By { kUnknown, kControl, kTopLevelDocument };
    By by = By::kUnknown;
    // By::TopLevelDocument: the address of the document that started it.
    QString document;
    // Where the navigation goes now, and the addresses it was redirected from, in order.
    QString address;
    QStringList redirectedFrom;
};

class BrowserView : public QWebEngineView {
    Q_OBJECT
public:
    // Document ready states as the windows know them.
    enum ReadyStateValue { kReadyStateUninitialized = 0, kReadyStateLoading = 1, kReadyStateComplete = 4 };
    static constexpr int kDefaultReadTimeoutMs = 3000;

    // `profile` defaults to ApplicationProfile().
    explicit BrowserView(QWidget* parent = nullptr, QWebEngineProfile* profile = nullptr);
    ~BrowserView() override;

    // The host UI settings, owned by the control and changed in place. Scroll bars, flat scroll
    // bars and the 3-D border take effect at the next navigation; the context menu at once.
    HostUiSettings& UISettings() { return uiSettings_; }
    const HostUiSettings& UISettings() const { return uiSettings_; }
    // Host-information flags in force for the current document (set when its navigation began).
    uint32_t AppliedHostFlags() const { return appliedHostFlags_; }

    // Opens `url`; returns at once, the events follow. Called from inside a decision handler
    // it is carried out right after that handler returns.
    void Navigate(const QString& url);
    // Ends the pending navigation and downloads.
    void Stop();
    // Loads the current page again.
    void Refresh();

    // Silent: the engine shows none of its own dialogs (JavaScript alert/confirm/prompt,
    // file choosers); confirm and prompt then answer "cancel". Off by default.
    void SetSilent(bool silent) { silent_ = silent; }
    bool Silent() const { return silent_; }

    // Rest while hidden: once the control is hidden and its page has no navigation under way,
    // the page is frozen (no timers, no script, no rendering: the engine's own work of an
    // unseen page stops); showing it, a navigation or a script read wakes it first. Off by
    // default: a page that must keep running unseen (the game) never rests. Called from inside
    // a decision handler it takes effect right after that handler returns.
    void SetRestWhileHidden(bool rest);
    // Whether the page is frozen now.
    bool Resting() const;

    // True from the start of a top-level navigation until it has finished, failed or stopped.
    bool Busy() const { return busy_; }
    // kReadyStateUninitialized before the first navigation, kReadyStateLoading while loading,
    // kReadyStateComplete once the document is complete (also for an error page).
    int ReadyState() const { return readyState_; }
    // The top-level document's token: equal to an event's frame when the top-level document
    // is meant.
    BrowserFrame Application() const { return BrowserFrame(BrowserFrame::kTopLevelId); }
    // Address of the current document.
    QString LocationURL() const;
    // Who started the navigation an event is about: inside BeforeNavigate the one being
    // decided, afterwards the top-level navigation accepted last. A frame's is never known.
    NavigationStart StartOf(const BrowserFrame& frame) const;

    // Page text: outer HTML of the topmost element of the document. Blocks in a nested event
    // loop (user input excluded) for at most `timeoutMs`; nullopt on time-out, without a
    // document, or when called inside a decision handler.
    std::optional<QString> DocumentSource(int timeoutMs = kDefaultReadTimeoutMs);
    void DocumentSourceAsync(std::function<void(std::optional<QString>)> done);

    // Value of the first element whose id or name is `idOrName` (the value text, empty when
    // the element has none); nullopt when there is no such element or the read failed. Same
    // blocking rules as DocumentSource.
    std::optional<QString> ReadFormField(const QString& idOrName, int timeoutMs = kDefaultReadTimeoutMs);
    void ReadFormFieldAsync(const QString& idOrName, std::function<void(std::optional<QString>)> done);

    // Puts the keyboard focus into the page (the widget and the page's window).
    void FocusPage();
    // Hands a key event to the page as if it had been typed there. Returns whether the page's
    // widget accepted the event.
    bool TranslateAccelerator(QKeyEvent* event);

    // The browser profile shared by every control of this application: on disk under the
    // user's cache directory, so the cookies of the portal survive, and its HTTP cache can be
    // cleared with clearHttpCache(). Created on first use, owned by the application object.
    static QWebEngineProfile* ApplicationProfile();
    // A control on an in-memory profile of its own, which goes with it. The engine gives a page
    // of another profile another renderer process, so a short-lived hidden page's garbage ends
    // with its process instead of being collected later in the renderer the other pages share.
    // Its pages share no cookies or cache with ApplicationProfile().
    static BrowserView* OnOwnProfile(QWidget* parent = nullptr);

    // Console messages of this control's pages that start with `marker` go to `handler` (with the
    // rest of the message) and nowhere else: a script of the launcher's isolated world reports
    // this way, under a marker the page cannot see. Never logged: the other controls drop such
    // messages too (a profile's script reports in every page of the profile).
    void AddConsoleReport(const QString& marker, std::function<void(const QString& rest)> handler);

    // True while a decision handler of any control runs (blocking reads refuse then).
    static bool InsideEngineCallback() { return engineCallbackDepth_ > 0; }

signals:
    // Every navigation, of the top-level document and of frames (frame.IsTopLevel() tells),
    // server redirects included. Set `cancel` to stop it: nothing further of it happens.
    void BeforeNavigate(const quorvane::BrowserFrame& frame, const QString& url, bool& cancel);
    // The page asks for a new window at `url`. Cancel prevents the window; otherwise it opens
    // as a separate browser window of this application.
    void NewWindow(const QString& url, bool& cancel);
    // A document is complete: the top-level one (also the error page after a failure), or a
    // frame's (frame.IsTopLevel() false).
    void DocumentComplete(const quorvane::BrowserFrame& frame, const QString& url);
    // A top-level navigation starts / has ended (finished, failed or stopped).
    void DownloadBegin();
    void DownloadComplete();
    // A top-level navigation failed. `statusCode` is the HTTP status when the server answered
    // with an error (404, 500, ...), otherwise the engine's negative network error code
    // (for example -102 for a refused connection).
    void NavigateError(const QString& url, int statusCode);
    // The status text changed: the address under the mouse, empty when it leaves a link.
    void StatusTextChange(const QString& text);
    // The renderer process of the top-level document ended (crashed, killed, out of memory):
    // the control shows nothing until it navigates again. `exitCode` is the signal for a
    // crash or a kill.
    void RendererEnded(quorvane::RendererEnd end, int exitCode);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class BrowserPage;
    class CallbackScope;

    // Called by BrowserPage from inside the engine.
    bool OnNavigationRequest(const QUrl& url, bool isMainFrame, QWebEnginePage::NavigationType type);
    NavigationStart StartOfTopLevel(const QUrl& url, QWebEnginePage::NavigationType type);
    void OnNewWindowRequested(QWebEngineNewWindowRequest& request);
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    void OnRendererEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    // True when `message` was a frame's completion report (then consumed).
    bool OnConsoleMessage(const QString& message);
    void InstallFrameReport();
    // The engine starts a renderer that replaces one that ended without the profile's scripts
    // (the player, the navigation report), and keeps it for the site, where pages made later
    // land too. Once a renderer of the profile has ended, every page of the profile carries
    // copies of them, kept current at each navigation, which run only in a document that the
    // profile's own did not reach.
    void CarryProfileScripts();
    void InstallNavigationReport();
    bool SwallowCancelled(const QWebEngineLoadingInfo& info);

    void ApplyHostUi();
    // Freezes the page when it may rest (hidden, idle, asked for); Wake makes it active again.
    void RestIfUnseen();
    void Wake();
    void RunWhenOutsideCallback(std::function<void()> action);
    void RunScriptAsync(const QString& script, std::function<void(std::optional<QVariant>)> done);
    std::optional<QVariant> RunScriptBlocking(const QString& script, int timeoutMs);
    template <typename F> void Deliver(F&& emitter);

    static inline int engineCallbackDepth_ = 0;
    static inline QStringList reservedConsoleMarkers_;

    BrowserPage* page_ = nullptr;
    HostUiSettings uiSettings_;
    uint32_t appliedHostFlags_ = 0;
    bool silent_ = false;
    bool restWhileHidden_ = false;
    bool busy_ = false;
    int readyState_ = kReadyStateUninitialized;
    uint64_t nextFrameId_ = BrowserFrame::kTopLevelId + 1;
    int pendingLoads_ = 0;
    // Secret prefix of the frames' completion reports: the page cannot see our isolated
    // script, so it cannot forge one.
    QString frameReportMarker_;
    // Navigations the top-level document reported and the engine has not yet asked about.
    struct ReportedNavigation {
        QString document;
        QUrl destination;
    };
    std::deque<ReportedNavigation> reportedNavigations_;
    // Addresses the control loaded and a Refresh it made, until the engine asks about them.
    std::deque<QUrl> ownLoads_;
    bool ownReload_ = false;
    // AddConsoleReport's markers and their handlers.
    struct ConsoleReport {
        QString marker;
        std::function<void(const QString&)> handler;
    };
    std::vector<ConsoleReport> consoleReports_;
    // The start of the top-level navigation being decided (valid inside BeforeNavigate) and of
    // the one accepted last.
    NavigationStart decidingStart_;
    bool decidingTopLevel_ = false;
    NavigationStart acceptedStart_;
    // From the acceptance of a top-level navigation until its document exists (or its load
    // ended): a redirect the engine asks about then is the server's answer to it.
    bool topLevelInFlight_ = false;
    // A top-level navigation that a handler cancelled: the engine still reports its start and
    // abort, which are swallowed here.
    struct CancelledNavigation {
        bool active = false;
        QUrl url;
        bool wasRedirect = false;
    } cancelled_;
};

} // namespace quorvane
