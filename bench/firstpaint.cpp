// firstpaint PROGRAM [ARGUMENTS...]: starts the program and prints the milliseconds from its
// exec to the first painted pixel of its window, then ends it. Needs an X server whose root
// window is black (Xvfb -br) and no other windows on it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

namespace {

constexpr auto kPollInterval = std::chrono::microseconds(500);
constexpr auto kGiveUpAfter = std::chrono::seconds(30);
constexpr int kProbeSize = 16;

struct Point {
    int x;
    int y;
};

// The centre of the largest window shown on the screen, if any.
std::optional<Point> shownWindowCentre(Display* display)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<Point> centre;
    long largest = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
            && static_cast<long>(attributes.width) * attributes.height > largest) {
            largest = static_cast<long>(attributes.width) * attributes.height;
            centre = Point{attributes.x + attributes.width / 2, attributes.y + attributes.height / 2};
        }
    }
    XFree(children);
    return centre;
}

// Whether any pixel of a small square around the point differs from the black root window:
// one pixel alone might fall on black text.
bool isPainted(Display* display, Point at)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), at.x - kProbeSize / 2, at.y - kProbeSize / 2,
                              kProbeSize, kProbeSize, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    bool painted = false;
    for (int y = 0; y < kProbeSize && !painted; ++y) {
        for (int x = 0; x < kProbeSize && !painted; ++x) {
            painted = XGetPixel(image, x, y) != 0;
        }
    }
    XDestroyImage(image);
    return painted;
}

std::string milliseconds(std::chrono::steady_clock::duration elapsed)
{
    char text[32];
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    const auto end = std::to_chars(text, text + sizeof text, ms, std::chars_format::fixed, 1).ptr;
    return std::string(text, end);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "Usage: firstpaint PROGRAM [ARGUMENTS...]\n";
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "firstpaint: cannot open the display\n";
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 1;
    while (std::chrono::steady_clock::now() - start < kGiveUpAfter) {
        const auto centre = shownWindowCentre(display);
        if (centre && isPainted(display, *centre)) {
            std::cout << milliseconds(std::chrono::steady_clock::now() - start) << '\n';
            status = 0;
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::cerr << "firstpaint: " << argv[1] << " ended before it painted a window\n";
            XCloseDisplay(display);
            return 1;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    if (status != 0) {
        std::cerr << "firstpaint: no painted window within 30 s\n";
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    return status;
}
