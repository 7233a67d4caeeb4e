#include "browser/browser_view.h"

#include "browser/browser_page.h"
#include "browser/page_scripts.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHideEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <algorithm>
#include <memory>
#include <utility>

namespace quorvane {

// Engine load reports, for diagnosing odd pages: QT_LOGGING_RULES="quorvane.browser.debug=true".
Q_LOGGING_CATEGORY(lcBrowser, "quorvane.browser", QtWarningMsg)

namespace {

constexpr auto kHostUiScriptName = "quorvane-host-ui";
constexpr auto kFrameReportScriptName = "quorvane-frame-report";
constexpr auto kNavigationReportScriptName = "quorvane-navigation-report";
// Reports the engine has not asked about yet: a page that starts navigations it then stops
// itself leaves reports behind; the oldest go first.
constexpr std::size_t kMaxReportedNavigations = 8;
// Our own scripts run in an isolated world: the page cannot see or replace what they use.
constexpr quint32 kScriptWorld = QWebEngineScript::ApplicationWorld;

// Secret prefix of the top-level documents' navigation reports, one for the run: the page
// cannot see our isolated script, so it cannot forge one. Each page receives only its own
// documents' console, so one prefix serves every control of a profile.
const QString& NavigationReportMarker() {
    static const QString kMarker = QStringLiteral("quorvane-navigate:") +
                                   QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char(':');
    return kMarker;
}

std::optional<QString> TextResult(const std::optional<QVariant>& value) {
    if (!value || !value->isValid() || value->isNull())
        return std::nullopt;
    return value->toString();
}

} // namespace

// Marks the time a decision handler runs inside the engine: the engine cannot serve a nested
// event loop then, so blocking reads refuse and navigation calls are deferred.
class BrowserView::CallbackScope {
public:
    CallbackScope() { ++engineCallbackDepth_; }
    ~CallbackScope() { --engineCallbackDepth_; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

BrowserView::BrowserView(QWidget* parent, QWebEngineProfile* profile) : QWebEngineView(parent) {
    page_ = new BrowserPage(profile ? profile : ApplicationProfile(), this);
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    setPage(page_);
    connect(page_, &QWebEnginePage::linkHovered, this,
            [this](const QString& url) { Deliver([this, url] { emit StatusTextChange(url); }); });
    // The host's settings become the page's script at its first navigation, once its window has
    // set them: with a renderer process per site, a script the page had when it was made can
    // stay in the process the page moves into, even after it is taken away.
    InstallFrameReport();
    InstallNavigationReport();
}

BrowserView::~BrowserView() {
    // The page must go before the view it renders into.
    setPage(nullptr);
    delete page_;
}

QWebEngineProfile* BrowserView::ApplicationProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QStringLiteral("quorvane"), QCoreApplication::instance());
        const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/browser";
        profile->setPersistentStoragePath(base + "/storage");
        profile->setCachePath(base + "/cache");
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    }
    return profile;
}

BrowserView* BrowserView::OnOwnProfile(QWidget* parent) {
    auto* profile = new QWebEngineProfile();
    auto* view = new BrowserView(parent, profile);
    // A child goes after the destructor's body, which deletes the page the profile must outlive.
    profile->setParent(view);
    return view;
}

QString BrowserView::LocationURL() const {
    return url().toString();
}

NavigationStart BrowserView::StartOf(const BrowserFrame& frame) const {
    if (!frame.IsTopLevel())
        return {};
    return decidingTopLevel_ ? decidingStart_ : acceptedStart_;
}

void BrowserView::Navigate(const QString& url) {
    RunWhenOutsideCallback([self = QPointer(this), target = QUrl(url)] {
        if (!self)
            return;
        self->Wake();
        self->ownLoads_.push_back(target);
        self->load(target);
    });
}

void BrowserView::Stop() {
    RunWhenOutsideCallback([self = QPointer(this)] {
        if (self)
            self->stop();
    });
}

void BrowserView::Refresh() {
    RunWhenOutsideCallback([self = QPointer(this)] {
        if (!self)
            return;
        self->Wake();
        self->ownReload_ = true;
        self->reload();
    });
}

void BrowserView::SetRestWhileHidden(bool rest) {
    restWhileHidden_ = rest;
    // Never inside a decision handler: the engine is in the middle of a navigation there.
    RunWhenOutsideCallback([self = QPointer(this)] {
        if (!self)
            return;
        if (self->restWhileHidden_)
            self->RestIfUnseen();
        else
            self->Wake();
    });
}

bool BrowserView::Resting() const {
    return page_->lifecycleState() != QWebEnginePage::LifecycleState::Active;
}

void BrowserView::RestIfUnseen() {
    // The engine refuses to freeze a page it still shows, and a page frozen while it loads
    // would never finish.
    if (!restWhileHidden_ || isVisible() || busy_ || page_->isVisible())
        return;
    if (page_->lifecycleState() == QWebEnginePage::LifecycleState::Active)
        page_->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
}

void BrowserView::Wake() {
    if (page_->lifecycleState() != QWebEnginePage::LifecycleState::Active)
        page_->setLifecycleState(QWebEnginePage::LifecycleState::Active);
}

void BrowserView::showEvent(QShowEvent* event) {
    // Active before the engine is told the page shows: it never shows a frozen page.
    Wake();
    QWebEngineView::showEvent(event);
}

void BrowserView::hideEvent(QHideEvent* event) {
    QWebEngineView::hideEvent(event);
    // Once the engine has taken the page out of sight (a minimised window stays visible to
    // Qt and keeps running).
    if (restWhileHidden_)
        QMetaObject::invokeMethod(
            this,
            [self = QPointer(this)] {
                if (self)
                    self->RestIfUnseen();
            },
            Qt::QueuedConnection);
}

void BrowserView::RunWhenOutsideCallback(std::function<void()> action) {
    if (InsideEngineCallback())
        QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
    else
        action();
}

template <typename F> void BrowserView::Deliver(F&& emitter) {
    QMetaObject::invokeMethod(this, std::forward<F>(emitter), Qt::QueuedConnection);
}

void BrowserView::ApplyHostUi() {
    const uint32_t flags = HostInfoFlags(uiSettings_);
    appliedHostFlags_ = flags;
    page_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, !(flags & kHostUiScrollNo));

    QWebEngineScriptCollection& scripts = page_->scripts();
    for (const QWebEngineScript& old : scripts.find(QString::fromLatin1(kHostUiScriptName)))
        scripts.remove(old);
    const std::string css = HostUiStyleSheet(flags);
    if (css.empty())
        return;
    QWebEngineScript script;
    script.setName(QString::fromLatin1(kHostUiScriptName));
    script.setWorldId(kScriptWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromStdString(StyleSheetInjectionScript(css)));
    scripts.insert(script);
}

void BrowserView::InstallFrameReport() {
    frameReportMarker_ = QStringLiteral("quorvane-frame-complete:") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char(':');
    QWebEngineScript script;
    script.setName(QString::fromLatin1(kFrameReportScriptName));
    script.setWorldId(kScriptWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QString::fromStdString(FrameCompleteReportScript(frameReportMarker_.toStdString())));
    page_->scripts().insert(script);
}

void BrowserView::InstallNavigationReport() {
    // A profile's script: the engine loses a page's own scripts once a document of that page
    // is made in another renderer process (with site isolation, after a new site), and a
    // report that stops would take the trust from the portal's own navigations.
    QWebEngineScriptCollection* scripts = page_->profile()->scripts();
    if (!scripts->find(QString::fromLatin1(kNavigationReportScriptName)).isEmpty())
        return;
    QWebEngineScript script;
    script.setName(QString::fromLatin1(kNavigationReportScriptName));
    script.setWorldId(kScriptWorld);
    // Before the document's own scripts, so that its first navigation is reported too.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(
        QString::fromStdString(NavigationReportScript(NavigationReportMarker().toStdString())));
    scripts->insert(script);
}

bool BrowserView::OnConsoleMessage(const QString& message) {
    if (message.startsWith(NavigationReportMarker())) {
        const QJsonArray report =
            QJsonDocument::fromJson(message.mid(NavigationReportMarker().size()).toUtf8()).array();
        const QString kind = report.at(0).toString();
        qCDebug(lcBrowser) << "report" << report;
        if (kind == QLatin1String("document")) {
            topLevelInFlight_ = false;
        } else if (kind == QLatin1String("navigate") && report.size() == 3) {
            reportedNavigations_.push_back({report.at(1).toString(), QUrl(report.at(2).toString())});
            if (reportedNavigations_.size() > kMaxReportedNavigations)
                reportedNavigations_.pop_front();
        }
        return true;
    }
    if (!message.startsWith(frameReportMarker_))
        return false;
    const QString url = message.mid(frameReportMarker_.size());
    const BrowserFrame frame(nextFrameId_++);
    Deliver([this, frame, url] { emit DocumentComplete(frame, url); });
    return true;
}

NavigationStart BrowserView::StartOfTopLevel(const QUrl& url, QWebEnginePage::NavigationType type) {
    // The engine calls both a server's redirect and a document's navigation while it loads
    // ("client redirect") a redirect. A server answers a navigation under way; a document
    // navigates only once it exists, and that ends the navigation that brought it.
    if (type == QWebEnginePage::NavigationTypeRedirect && topLevelInFlight_) {
        // The server of the address it came from chose this one.
        NavigationStart start = acceptedStart_;
        if (!start.address.isEmpty())
            start.redirectedFrom.push_back(start.address);
        start.address = url.toString();
        return start;
    }
    // A report is meant for the navigation the engine asks about next; one left behind by a
    // navigation the page stopped itself is never taken for a later one.
    std::optional<ReportedNavigation> report;
    for (const ReportedNavigation& r : reportedNavigations_)
        if (r.destination == url)
            report = r;
    reportedNavigations_.clear();
    // A page may reload itself too: the control's Refresh is the reload asked about next.
    const bool ownReload = std::exchange(ownReload_, false);
    NavigationStart start;
    start.address = url.toString();
    if (type == QWebEnginePage::NavigationTypeTyped) {
        const auto own = std::find(ownLoads_.begin(), ownLoads_.end(), url);
        if (own != ownLoads_.end()) {
            ownLoads_.erase(ownLoads_.begin(), own + 1);
            start.by = NavigationStart::By::kControl;
        }
    } else if (type == QWebEnginePage::NavigationTypeReload && ownReload) {
        start.by = NavigationStart::By::kControl;
    } else if (report) {
        start.by = NavigationStart::By::kTopLevelDocument;
        start.document = report->document;
    }
    return start;
}

bool BrowserView::OnNavigationRequest(const QUrl& url, bool isMainFrame,
                                      QWebEnginePage::NavigationType type) {
    const bool isRedirect = type == QWebEnginePage::NavigationTypeRedirect;
    qCDebug(lcBrowser) << "navigation" << url << "main frame" << isMainFrame << "type" << type;
    bool cancel = false;
    const BrowserFrame frame = isMainFrame ? Application() : BrowserFrame(nextFrameId_++);
    if (isMainFrame) {
        decidingStart_ = StartOfTopLevel(url, type);
        decidingTopLevel_ = true;
    }
    {
        CallbackScope scope;
        emit BeforeNavigate(frame, url.toString(), cancel);
    }
    decidingTopLevel_ = false;
    if (!isMainFrame)
        return !cancel;
    if (!cancel) {
        acceptedStart_ = std::move(decidingStart_);
        topLevelInFlight_ = true;
    }
    if (cancel) {
        // The engine has announced (or will announce) this navigation's start and abort;
        // neither may reach the handlers. A cancelled redirect ends the navigation it answered.
        cancelled_ = {true, url, isRedirect};
        if (isRedirect)
            topLevelInFlight_ = false;
    } else if (cancelled_.active && url == cancelled_.url) {
        cancelled_.active = false;
    }
    if (!cancel && !isRedirect) {
        // Host settings are read when a new document is requested, as the engine once asked
        // its host at document creation.
        ApplyHostUi();
    }
    return !cancel;
}

void BrowserView::OnNewWindowRequested(QWebEngineNewWindowRequest& request) {
    bool cancel = false;
    {
        CallbackScope scope;
        emit NewWindow(request.requestedUrl().toString(), cancel);
    }
    if (cancel)
        return;
    auto* popup = new BrowserView(this, page_->profile());
    popup->setWindowFlag(Qt::Window);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    const QRect geometry = request.requestedGeometry();
    if (geometry.width() > 0 && geometry.height() > 0)
        popup->setGeometry(geometry);
    else
        popup->resize(800, 600);
    connect(popup->page(), &QWebEnginePage::windowCloseRequested, popup, &QWidget::close);
    request.openIn(popup->page());
    popup->show();
}

bool BrowserView::SwallowCancelled(const QWebEngineLoadingInfo& info) {
    if (!cancelled_.active)
        return false;
    const bool sameUrl = info.url() == cancelled_.url;
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return sameUrl && !cancelled_.wasRedirect;
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        return false;
    if (!sameUrl && !cancelled_.wasRedirect)
        return false;
    cancelled_.active = false;
    if (cancelled_.wasRedirect && pendingLoads_ > 0 && --pendingLoads_ == 0) {
        // A redirect was cancelled after its navigation had begun: it is over now.
        busy_ = false;
        readyState_ = kReadyStateComplete;
    }
    return true;
}

void BrowserView::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    qCDebug(lcBrowser) << "load" << info.url() << "status" << info.status() << "code" << info.errorCode()
                       << "domain" << info.errorDomain() << "error page" << info.isErrorPage() << "pending"
                       << pendingLoads_ << "cancelled" << cancelled_.active << cancelled_.url;
    if (SwallowCancelled(info))
        return;
    const QString url = info.url().toString();
    if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus && url == acceptedStart_.address)
        topLevelInFlight_ = false;
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        ++pendingLoads_;
        busy_ = true;
        readyState_ = kReadyStateLoading;
        Deliver([this] { emit DownloadBegin(); });
        return;
    }
    // A load that a newer one replaced reports its end after the newer one began: it closes
    // its own download but leaves the newer one busy. A finished document ends them all.
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus)
        pendingLoads_ = std::max(0, pendingLoads_ - 1);
    else
        pendingLoads_ = 0;
    if (pendingLoads_ == 0) {
        busy_ = false;
        readyState_ = kReadyStateComplete;
    }
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
        const int status = info.errorCode();
        Deliver([this, url, status] { emit NavigateError(url, status); });
    }
    Deliver([this] { emit DownloadComplete(); });
    if (info.status() != QWebEngineLoadingInfo::LoadStoppedStatus)
        Deliver([this, url] { emit DocumentComplete(Application(), url); });
    // A page that loaded unseen rests once its handlers have seen it complete.
    if (!busy_ && restWhileHidden_)
        Deliver([this] { RestIfUnseen(); });
}

void BrowserView::contextMenuEvent(QContextMenuEvent* event) {
    if (!uiSettings_.enableContextMenu) {
        // Claimed as handled: no menu at all.
        event->accept();
        return;
    }
    QWebEngineView::contextMenuEvent(event);
}

void BrowserView::RunScriptAsync(const QString& script, std::function<void(std::optional<QVariant>)> done) {
    // A frozen page runs no script: it wakes for the read and rests again after it.
    Wake();
    page_->runJavaScript(script, kScriptWorld,
                         [self = QPointer(this), done = std::move(done)](const QVariant& value) {
                             if (self && self->restWhileHidden_)
                                 self->Deliver([self] {
                                     if (self)
                                         self->RestIfUnseen();
                                 });
                             done(value);
                         });
}

std::optional<QVariant> BrowserView::RunScriptBlocking(const QString& script, int timeoutMs) {
    if (InsideEngineCallback())
        return std::nullopt;
    struct Wait {
        std::optional<QVariant> value;
        QEventLoop* loop = nullptr;
    };
    auto wait = std::make_shared<Wait>();
    QEventLoop loop;
    wait->loop = &loop;
    RunScriptAsync(script, [wait](std::optional<QVariant> value) {
        wait->value = std::move(value);
        if (wait->loop)
            wait->loop->quit();
    });
    if (!wait->value) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    wait->loop = nullptr;
    return wait->value;
}

std::optional<QString> BrowserView::DocumentSource(int timeoutMs) {
    return TextResult(RunScriptBlocking(QString::fromStdString(DocumentSourceScript()), timeoutMs));
}

void BrowserView::DocumentSourceAsync(std::function<void(std::optional<QString>)> done) {
    RunScriptAsync(QString::fromStdString(DocumentSourceScript()),
                   [done = std::move(done)](std::optional<QVariant> value) { done(TextResult(value)); });
}

std::optional<QString> BrowserView::ReadFormField(const QString& idOrName, int timeoutMs) {
    return TextResult(
        RunScriptBlocking(QString::fromStdString(FormFieldScript(idOrName.toStdString())), timeoutMs));
}

void BrowserView::ReadFormFieldAsync(const QString& idOrName,
                                     std::function<void(std::optional<QString>)> done) {
    RunScriptAsync(QString::fromStdString(FormFieldScript(idOrName.toStdString())),
                   [done = std::move(done)](std::optional<QVariant> value) { done(TextResult(value)); });
}

void BrowserView::FocusPage() {
    setFocus(Qt::OtherFocusReason);
    page_->runJavaScript(QStringLiteral("window.focus()"), kScriptWorld);
}

bool BrowserView::TranslateAccelerator(QKeyEvent* event) {
    QWidget* target = focusProxy() ? focusProxy() : this;
    return QCoreApplication::sendEvent(target, event);
}

} // namespace quorvane
