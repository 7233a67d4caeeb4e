#include "browser/browser_page.h"

#include "browser/browser_view.h"

namespace quorvane {

BrowserPage::BrowserPage(QWebEngineProfile* profile, BrowserView* control)
    : QWebEnginePage(profile, control), control_(control) {
    connect(this, &QWebEnginePage::newWindowRequested, control_,
            [this](QWebEngineNewWindowRequest& request) { control_->OnNewWindowRequested(request); });
    connect(this, &QWebEnginePage::loadingChanged, control_,
            [this](const QWebEngineLoadingInfo& info) { control_->OnLoadingChanged(info); });
    connect(this, &QWebEnginePage::renderProcessTerminated, control_,
            [this](RenderProcessTerminationStatus status, int exitCode) {
                control_->OnRendererEnded(status, exitCode);
            });
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    return control_->OnNavigationRequest(url, isMainFrame, type);
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType) {
    return nullptr;
}

void BrowserPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg) {
    if (!control_->Silent())
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool BrowserPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
    if (control_->Silent())
        return false;
    return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool BrowserPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                   const QString& defaultValue, QString* result) {
    // False reads as Cancel to the script, and `result` stays untouched.
    if (control_->Silent())
        return false;
    return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

QStringList BrowserPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                     const QStringList& acceptedMimeTypes) {
    if (control_->Silent())
        return {};
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                           int lineNumber, const QString& sourceID) {
    // A consumed report stops here, which keeps its secret marker out of the engine's console log.
    if (control_->OnConsoleMessage(message))
        return;
    QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

} // namespace quorvane
