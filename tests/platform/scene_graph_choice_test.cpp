#include "platform/scene_graph_choice.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace quorvane;

TEST(SceneGraphChoice, TellsSoftwareRasterizersFromGpus) {
    struct Case {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"SWR (LLVM 12.0.0, 256 bits)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Intel(R) UHD Graphics)", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSoftwareOpenGlRenderer(c.renderer), c.software) << (c.renderer ? c.renderer : "(null)");
}

namespace {

// The exit code names the first check that failed.
[[noreturn]] void RunApplicationWithDeferredContext() {
    DeferSharedOpenGlContext();
    int argc = 1;
    char name[] = "test_platform";
    char* argv[] = {name, nullptr};
    {
        QGuiApplication app(argc, argv);
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        if (!shared || shared->isValid())
            std::_Exit(1);
        SetUpSharedOpenGl();
        if (QOpenGLContext::globalShareContext() != shared)
            std::_Exit(2);
    }
    std::_Exit(QOpenGLContext::globalShareContext() ? 3 : 0);
}

} // namespace

// The application object must leave the deferred context alone (that is the time saved), the
// set-up must cope with a display without OpenGL, and the context must go with the application.
// Runs in a fresh process: the deferral only works before any application object exists.
TEST(SceneGraphChoice, SharedContextWaitsForTheSetUpAndEndsWithTheApplication) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunApplicationWithDeferredContext(), testing::ExitedWithCode(0), "");
}
