#pragma once
// Browser views are Qt Quick items composed into their windows. Where OpenGL is a software
// rasterizer (no GPU: virtual displays, remote sessions, plain VMs), composing through OpenGL
// renders every window in full in software for each frame, and Qt Quick's own software
// renderer draws the same pixels for a fraction of the work. With a real GPU nothing changes.

namespace quorvane {

// The browser engine shares one OpenGL context with every view, and by default the application
// object creates it. Loading the OpenGL driver for it is the largest part of the application
// object's start (about 90 ms with a software rasterizer), and nothing needs it before the
// first browser view. Called before the application object exists, this puts a context in place
// that is created only by SetUpSharedOpenGl. The engine's own start then leaves it alone.
void DeferSharedOpenGlContext();

// Creates the deferred shared context (if DeferSharedOpenGlContext ran), then picks Qt Quick's
// software renderer when that OpenGL is a software rasterizer. Must run after the application
// object exists and before the first browser view is made. An explicit QT_QUICK_BACKEND or
// QSG_RHI_BACKEND in the environment always wins over the choice. Returns whether the software
// renderer was chosen.
bool SetUpSharedOpenGl();

// Whether an OpenGL renderer name (GL_RENDERER) names a software rasterizer.
bool IsSoftwareOpenGlRenderer(const char* renderer);

} // namespace quorvane
