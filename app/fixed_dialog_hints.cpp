#include "app/fixed_dialog_hints.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace {

bool isFixedDialog(const QWidget& window) {
    return window.isWindow() && window.windowType() == Qt::Dialog &&
           !(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

void writeHints(const QWidget& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window.internalWinId())
        return;
    xcb_connection_t* c = x11->connection();
    static const char name[] = "_MOTIF_WM_HINTS";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return;
    const std::array<quint32, 5> hints{FixedDialogHints::FlagFunctions | FixedDialogHints::FlagDecorations,
                                       FixedDialogHints::FunctionMove | FixedDialogHints::FunctionClose,
                                       FixedDialogHints::DecorationBorder |
                                           FixedDialogHints::DecorationTitle |
                                           FixedDialogHints::DecorationMenu,
                                       0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.internalWinId()),
                        atom->atom, atom->atom, 32, static_cast<uint32_t>(hints.size()), hints.data());
    xcb_flush(c);
}

} // namespace

FixedDialogHints::FixedDialogHints(QObject* parent) : QObject(parent) {}

bool FixedDialogHints::eventFilter(QObject* watched, QEvent* event) {
    const bool created = event->type() == QEvent::PlatformSurface &&
                         static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                             QPlatformSurfaceEvent::SurfaceCreated;
    // The show event comes before the window is mapped, and after any change of its flags, which
    // makes the toolkit write its own hints again.
    if ((created || event->type() == QEvent::Show) && watched->isWidgetType()) {
        const auto* window = static_cast<QWidget*>(watched);
        if (isFixedDialog(*window))
            writeHints(*window);
    }
    return false;
}
