#include "platform/scene_graph_choice.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>
#include <cctype>
#include <string>

namespace quorvane {

bool IsSoftwareOpenGlRenderer(const char* renderer) {
    if (!renderer)
        return false;
    std::string name(renderer);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* software : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swr ", "lavapipe"})
        if (name.find(software) != std::string::npos)
            return true;
    return false;
}

bool PreferSoftwareSceneOnSoftwareOpenGl() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return false;
    // The engine's shared context exists from the application object on; nothing else uses it
    // before the first browser view, so it can be made current here for one query.
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (!shared || QOpenGLContext::currentContext())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(shared->format());
    surface.create();
    if (!surface.isValid() || !shared->makeCurrent(&surface))
        return false;
    const auto* renderer = reinterpret_cast<const char*>(shared->functions()->glGetString(GL_RENDERER));
    const bool software = IsSoftwareOpenGlRenderer(renderer);
    shared->doneCurrent();
    if (software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return software;
}

} // namespace quorvane
