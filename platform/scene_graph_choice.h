#pragma once
// Browser views are Qt Quick items composed into their windows. Where OpenGL is a software
// rasterizer (no GPU: virtual displays, remote sessions, plain VMs), composing through OpenGL
// renders every window in full in software for each frame, and Qt Quick's own software
// renderer draws the same pixels for a fraction of the work. With a real GPU nothing changes.

namespace quorvane {

// Picks Qt Quick's software renderer when the OpenGL the browser engine set up is a software
// rasterizer. Must run after the application object exists and before the first browser view
// is made. An explicit QT_QUICK_BACKEND or QSG_RHI_BACKEND in the environment always wins.
// Returns whether the software renderer was chosen.
bool PreferSoftwareSceneOnSoftwareOpenGl();

// Whether an OpenGL renderer name (GL_RENDERER) names a software rasterizer.
bool IsSoftwareOpenGlRenderer(const char* renderer);

} // namespace quorvane
