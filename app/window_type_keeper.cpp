#include "app/window_type_keeper.h"

#include <QPlatformSurfaceEvent>
#include <QWidget>

#include <array>

namespace {

constexpr std::array kTypeAttributes{
    Qt::WA_X11NetWmWindowTypeDesktop,      Qt::WA_X11NetWmWindowTypeDock,
    Qt::WA_X11NetWmWindowTypeToolBar,      Qt::WA_X11NetWmWindowTypeMenu,
    Qt::WA_X11NetWmWindowTypeUtility,      Qt::WA_X11NetWmWindowTypeSplash,
    Qt::WA_X11NetWmWindowTypeDialog,       Qt::WA_X11NetWmWindowTypeDropDownMenu,
    Qt::WA_X11NetWmWindowTypePopupMenu,    Qt::WA_X11NetWmWindowTypeToolTip,
    Qt::WA_X11NetWmWindowTypeNotification, Qt::WA_X11NetWmWindowTypeCombo,
    Qt::WA_X11NetWmWindowTypeDND,
};

} // namespace

WindowTypeKeeper::WindowTypeKeeper(QObject* parent) : QObject(parent) {}

bool WindowTypeKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::PlatformSurface || !watched->isWidgetType() ||
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() !=
            QPlatformSurfaceEvent::SurfaceCreated)
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow())
        return false;
    // The widget writes the types of all its type attributes whenever one of them changes; the
    // new native window exists by now and is not yet shown, so they are there before the window
    // manager looks.
    for (const Qt::WidgetAttribute attribute : kTypeAttributes) {
        if (window->testAttribute(attribute)) {
            window->setAttribute(attribute, false);
            window->setAttribute(attribute, true);
            break;
        }
    }
    return false;
}
