#include "bench/e2e/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <map>
#include <poll.h>
#include <thread>

namespace e2ebench {

namespace {

// The measured window may close at any moment (the program ends, a run is stopped): a request on a
// window that is gone must not end the benchmark, which is what Xlib's default handler does.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

std::optional<std::string> textProperty(Display* dpy, Window w, Atom property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, property, 0, 4096, False, type, &actualType, &format, &count, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<std::string> text;
    if (data && actualType != None && format == 8)
        text = std::string(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return text;
}

std::optional<long> cardinalProperty(Display* dpy, Window w, Atom property) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, property, 0, 1, False, XA_CARDINAL, &actualType, &format, &count, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<long> value;
    if (data && actualType == XA_CARDINAL && format == 32 && count == 1)
        value = *reinterpret_cast<const long*>(data);
    if (data)
        XFree(data);
    return value;
}

} // namespace

XDisplay::XDisplay() {
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) {
        error_ = "cannot open the X display (is DISPLAY set?)";
        return;
    }
    XSetErrorHandler(ignoreXError);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(dpy_, &event, &error, &major, &minor))
        error_ = "the X server has no XTEST extension";
}

XDisplay::~XDisplay() {
    if (dpy_)
        XCloseDisplay(dpy_);
}

std::optional<Window> XDisplay::findWindow(pid_t pid, Clock::time_point deadline) {
    const Atom pidAtom = XInternAtom(dpy_, "_NET_WM_PID", False);
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::optional<Window> best;
        long bestArea = 0;
        if (XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes a;
                if (!XGetWindowAttributes(dpy_, children[i], &a) || a.map_state != IsViewable)
                    continue;
                if (cardinalProperty(dpy_, children[i], pidAtom) != pid)
                    continue;
                const long area = static_cast<long>(a.width) * a.height;
                if (area > bestArea) {
                    bestArea = area;
                    best = children[i];
                }
            }
            if (children)
                XFree(children);
        }
        if (best || Clock::now() >= deadline)
            return best;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int XDisplay::viewableWindows(pid_t pid) {
    const Atom pidAtom = XInternAtom(dpy_, "_NET_WM_PID", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int viewable = 0;
    if (XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable &&
                cardinalProperty(dpy_, children[i], pidAtom) == pid)
                ++viewable;
        }
        if (children)
            XFree(children);
    }
    return viewable;
}

std::string XDisplay::caption(Window w) {
    const Atom netName = XInternAtom(dpy_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
    if (auto text = textProperty(dpy_, w, netName, utf8))
        return *text;
    return textProperty(dpy_, w, XA_WM_NAME, AnyPropertyType).value_or(std::string());
}

bool XDisplay::waitCaption(Window w, const std::function<bool(const std::string&)>& done,
                           Clock::time_point deadline) {
    const Atom netName = XInternAtom(dpy_, "_NET_WM_NAME", False);
    // Selected before the first look, so a change between the look and the wait is not lost.
    XSelectInput(dpy_, w, PropertyChangeMask);
    XSync(dpy_, False);
    if (done(caption(w)))
        return true;
    for (;;) {
        while (XPending(dpy_) > 0) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type == PropertyNotify && e.xproperty.window == w &&
                (e.xproperty.atom == netName || e.xproperty.atom == XA_WM_NAME) && done(caption(w)))
                return true;
        }
        if (Clock::now() >= deadline)
            return false;
        pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
        ::poll(&p, 1, std::min(msUntil(deadline), 100));
    }
}

int XDisplay::captionChanges(Window w) {
    const Atom netName = XInternAtom(dpy_, "_NET_WM_NAME", False);
    int changes = 0;
    while (XPending(dpy_) > 0) {
        XEvent e;
        XNextEvent(dpy_, &e);
        changes += e.type == PropertyNotify && e.xproperty.window == w &&
                   (e.xproperty.atom == netName || e.xproperty.atom == XA_WM_NAME);
    }
    return changes;
}

std::vector<unsigned long> XDisplay::samplePoints(Window w) {
    constexpr int Lines = 12;
    constexpr int PerLine = 16;
    std::vector<unsigned long> points;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, w, &a) || a.width < PerLine || a.height < Lines * 2)
        return points;
    // One image per line: a dozen small requests cost far less than the whole window, so the wait
    // for a paint can look often.
    for (int line = 0; line < Lines; ++line) {
        const int y = a.height / 10 + (a.height * 9 / 10 - 1) * (2 * line + 1) / (2 * Lines);
        XImage* image = XGetImage(dpy_, w, 0, y, static_cast<unsigned>(a.width), 1, AllPlanes, ZPixmap);
        if (!image)
            return {};
        for (int i = 0; i < PerLine; ++i)
            points.push_back(XGetPixel(image, a.width * (2 * i + 1) / (2 * PerLine), 0));
        XDestroyImage(image);
    }
    return points;
}

void XDisplay::focus(Window w) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy_, w, &a))
        XWarpPointer(dpy_, None, w, 0, 0, 0, 0, a.width / 2, a.height / 2);
    XRaiseWindow(dpy_, w);
    XSetInputFocus(dpy_, w, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
}

std::optional<std::pair<int, int>> XDisplay::size(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, w, &a))
        return std::nullopt;
    return std::make_pair(a.width, a.height);
}

XDisplay::Picture XDisplay::pixels(Window w, int x, int y, int width, int height) {
    Picture p;
    if (width <= 0 || height <= 0)
        return p;
    XImage* image = XGetImage(dpy_, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image)
        return p;
    p.width = width;
    p.height = height;
    p.bytesPerLine = image->bytes_per_line;
    p.bytesPerPixel = std::max(1, image->bits_per_pixel / 8);
    p.data.assign(image->data, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height));
    XDestroyImage(image);
    return p;
}

KeyCode XDisplay::keyCode(const char* keysymName) {
    return XKeysymToKeycode(dpy_, XStringToKeysym(keysymName));
}

void XDisplay::fakeKey(KeyCode code, bool press) {
    XTestFakeKeyEvent(dpy_, code, press ? True : False, CurrentTime);
    XFlush(dpy_);
}

Majority majorityOf(const std::vector<unsigned long>& points) {
    std::map<unsigned long, int> counts;
    for (unsigned long p : points)
        ++counts[p];
    Majority m;
    int best = 0;
    for (const auto& [value, count] : counts) {
        if (count > best) {
            best = count;
            m.value = value;
        }
    }
    if (!points.empty())
        m.share = static_cast<double>(best) / static_cast<double>(points.size());
    return m;
}

} // namespace e2ebench
