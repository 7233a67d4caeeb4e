#include "platform/scene_graph_choice.h"

#include "base/ascii_case.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <QtGlobal>
#include <string>

// Qt's setter for the application-wide shared context; exported by Qt GUI for the browser
// engine, which sets it the same way.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace quorvane {
namespace {

const char kDeferredContextName[] = "quorvane-deferred-shared-context";

bool IsDeferredContext(const QOpenGLContext* context) {
    return context && context->objectName() == QLatin1String(kDeferredContextName);
}

// Runs as the application object ends, while the display connection the context uses is open.
void DeleteDeferredContext() {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (!IsDeferredContext(shared))
        return;
    qt_gl_set_global_share_context(nullptr);
    delete shared;
}

void CreateDeferredContext() {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (!IsDeferredContext(shared) || shared->isValid())
        return;
    // Made before any screen existed: the context is placed on the screen the windows use now.
    shared->setScreen(QGuiApplication::primaryScreen());
    shared->setFormat(QSurfaceFormat::defaultFormat());
    // A display without OpenGL leaves an invalid context in place, as the engine's own start
    // would: the engine then composes its pages without OpenGL.
    shared->create();
}

bool SharedContextIsSoftware() {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    // Nothing else uses the shared context before the first browser view, so it can be made
    // current here for one query.
    if (!shared || !shared->isValid() || QOpenGLContext::currentContext())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(shared->format());
    surface.create();
    if (!surface.isValid() || !shared->makeCurrent(&surface))
        return false;
    const auto* renderer = reinterpret_cast<const char*>(shared->functions()->glGetString(GL_RENDERER));
    const bool software = IsSoftwareOpenGlRenderer(renderer);
    shared->doneCurrent();
    return software;
}

} // namespace

bool IsSoftwareOpenGlRenderer(const char* renderer) {
    if (!renderer)
        return false;
    const std::string name = LowerAscii(renderer);
    for (const char* software : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swr ", "lavapipe"})
        if (name.find(software) != std::string::npos)
            return true;
    return false;
}

void DeferSharedOpenGlContext() {
    if (QCoreApplication::instance() || QOpenGLContext::globalShareContext())
        return;
    auto* deferred = new QOpenGLContext;
    deferred->setObjectName(QLatin1String(kDeferredContextName));
    qt_gl_set_global_share_context(deferred);
    // Widgets that compose through OpenGL look at the attribute, not at the context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qAddPostRoutine(DeleteDeferredContext);
}

bool SetUpSharedOpenGl() {
    CreateDeferredContext();
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return false;
    const bool software = SharedContextIsSoftware();
    if (software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return software;
}

} // namespace quorvane
