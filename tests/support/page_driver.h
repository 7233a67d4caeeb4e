#pragma once
// What the browser and Flash tests do to a page of the real engine: run a script and wait for
// its value, click where the page shows it saw the click (the renderer drops input that comes
// before it is ready, so a click is sent again until seen), wait for a load, let time pass.
#include "browser/browser_view.h"
#include "support/qt_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane::test {

// The value of `script` in the page of `view`, or nothing when no answer came in time (a
// script whose value is undefined answers with an invalid QVariant). The answer lands in shared
// state: one that comes after the wait gave up writes nothing of ours.
inline std::optional<QVariant> EvalAnswer(QWebEngineView* view, const QString& script,
                                          int timeoutMs = 10000) {
    struct Answer {
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    view->page()->runJavaScript(script, [answer](const QVariant& v) {
        answer->value = v;
        answer->done = true;
    });
    if (!WaitUntil([&] { return answer->done; }, timeoutMs))
        return std::nullopt;
    return answer->value;
}

// The value, an invalid QVariant for undefined or no answer.
inline QVariant Eval(QWebEngineView* view, const QString& script, int timeoutMs = 10000) {
    return EvalAnswer(view, script, timeoutMs).value_or(QVariant());
}

// As text: "" for null, undefined or no answer.
inline QString EvalText(QWebEngineView* view, const QString& script, int timeoutMs = 10000) {
    const QVariant v = Eval(view, script, timeoutMs);
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// The widget that receives the view's input.
inline QWidget* InputTarget(QWebEngineView* view) {
    return view->focusProxy() ? view->focusProxy() : view;
}

// One click (move, press, release) at `pos` of the page.
inline void SendClick(QWebEngineView* view, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* target = InputTarget(view);
    for (auto type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const auto pressed = type == QEvent::MouseMove ? Qt::NoButton : button;
        const auto held = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
        QMouseEvent event(type, pos, target->mapToGlobal(pos), pressed, held, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
}

// Clicks at `pos` until `seen` holds, again every `retryMs`, for at most `timeoutMs`. A click
// sent again while the first was only slow can arrive twice: `seen` should hold after one, and
// `retryMs` be long enough for what the click starts.
inline bool ClickUntilSeen(QWebEngineView* view, QPoint pos, const std::function<bool()>& seen, int timeoutMs,
                           int retryMs = 1000, Qt::MouseButton button = Qt::LeftButton) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        SendClick(view, pos, button);
        const int left = static_cast<int>(timeoutMs - clock.elapsed());
        if (WaitUntil(seen, std::max(0, std::min(retryMs, left))))
            return true;
    }
    return seen();
}

// `text` as a script's string literal.
inline QString JsString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Clicks the first element that matches `selector` through the page's own script; false when
// there is none or the page did not answer.
inline bool ClickElement(QWebEngineView* view, const QString& selector, int timeoutMs = 10000) {
    const QString script = QString("(function(){var e=document.querySelector(%1);if(!e)return false;"
                                   "e.click();return true;})()")
                               .arg(JsString(selector));
    return Eval(view, script, timeoutMs).toBool();
}

// Waits until the browser's top-level document has loaded.
inline bool WaitForLoad(BrowserView* view, int timeoutMs) {
    return WaitUntil([&] { return view->ReadyState() == BrowserView::kReadyStateComplete; }, timeoutMs);
}

} // namespace quorvane::test
