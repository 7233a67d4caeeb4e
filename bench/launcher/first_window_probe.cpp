// Starts a program and reports when its first top-level window is mapped and when that
// window first shows painted content, both in milliseconds from the program's start.
// "Painted" means a sampled pixel differs from the black root of the benchmark's display
// (Qt windows have no server-drawn background, so only the client's drawing changes them).
// Prints "mapped_ms painted_ms", then ends the program's process group.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool ShowsContent(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.width < 100 || a.height < 100)
        return false;
    for (int gy = 1; gy <= 3; ++gy) {
        for (int gx = 1; gx <= 3; ++gx) {
            XImage* img = XGetImage(d, w, a.width * gx / 4, a.height * gy / 4, 1, 1, AllPlanes, ZPixmap);
            if (!img)
                continue;
            unsigned long pixel = XGetPixel(img, 0, 0);
            XDestroyImage(img);
            if ((pixel & 0xFFFFFF) != 0)
                return true;
        }
    }
    return false;
}

int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0; // windows may vanish between the event and the query
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: first_window_probe PROGRAM [ARG...]\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXErrors);
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        setsid();
        // The program's output (and its children's) must not hold the probe's pipe open.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    double mapped = -1, painted = -1;
    std::vector<Window> candidates;
    while (painted < 0 && MsSince(start) < 30000) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && e.xmap.event == root) {
                candidates.push_back(e.xmap.window);
            }
        }
        for (Window w : candidates) {
            XWindowAttributes a;
            if (mapped < 0 && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width >= 100 &&
                a.height >= 100)
                mapped = MsSince(start);
            if (ShowsContent(d, w)) {
                painted = MsSince(start);
                break;
            }
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 2);
    }
    kill(-child, SIGKILL);
    std::printf("%.0f %.0f\n", mapped, painted);
    return painted < 0 ? 1 : 0;
}
