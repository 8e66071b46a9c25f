#include "app/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// The window that the property `check` of `window` names, or XCB_WINDOW_NONE.
xcb_window_t namedWindow(xcb_connection_t* c, xcb_window_t window, xcb_atom_t check) {
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < static_cast<int>(sizeof(xcb_window_t)))
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

} // namespace

bool windowManagerRuns(const QWidget& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return true;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t own = static_cast<xcb_window_t>(window.winId());
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, own), nullptr));
    if (!geometry)
        return true; // cannot tell: leave the window to whoever may be there
    static const char name[] = "_NET_SUPPORTING_WM_CHECK";
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof(name) - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false; // no manager ever announced itself on this server
    // A manager that died leaves the root's property behind; its check window is gone with it.
    const xcb_window_t check = namedWindow(c, geometry->root, atom->atom);
    return check != XCB_WINDOW_NONE && namedWindow(c, check, atom->atom) == check;
}

bool fillScreenWithoutWindowManager(QWidget& window) {
    if (!window.isWindow() || !window.isMaximized() || windowManagerRuns(window))
        return false;
    QScreen* screen = window.screen();
    if (!screen)
        return false;
    window.setGeometry(screen->availableGeometry());
    return true;
}
