#include "window/ui/terminal_mouse.h"

#include "window/ui/terminal_view.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// One notch of a common wheel, in eighths of a degree.
constexpr int kNotch = 120;

} // namespace

TerminalMouse::TerminalMouse(TerminalView& view, MouseRouting& routing) : view_(view), routing_(routing) {
    view_.onMousePress = [this](QMouseEvent* e) { press(e); };
    view_.onMouseMove = [this](QMouseEvent* e) {
        const QPoint cell = view_.cellAt(e->position().toPoint());
        routing_.mouseMoved(flagsOf(*e), cell.x(), cell.y());
    };
    view_.onMouseRelease = [this](QMouseEvent* e) {
        const QPoint cell = view_.cellAt(e->position().toPoint());
        routing_.mouseReleased(cell.x(), cell.y(), buttonOf(*e));
    };
    view_.onWheel = [this](QWheelEvent* e) { wheel(e); };
    routing_.openKeypad = [this] {
        if (openKeypadAt)
            openKeypadAt(pressGlobal_);
    };
}

TerminalMouse::~TerminalMouse() {
    view_.onMousePress = nullptr;
    view_.onMouseMove = nullptr;
    view_.onMouseRelease = nullptr;
    view_.onWheel = nullptr;
    routing_.openKeypad = nullptr;
}

ShiftFlags TerminalMouse::flagsOf(const QMouseEvent& event) {
    ShiftFlags f = 0;
    const Qt::MouseButtons b = event.buttons();
    if (b & Qt::LeftButton)
        f |= ssLeft;
    if (b & Qt::RightButton)
        f |= ssRight;
    if (b & Qt::MiddleButton)
        f |= ssMiddle;
    f |= shiftFlagsOf(event.modifiers());
    if (event.type() == QEvent::MouseButtonDblClick)
        f |= ssDouble;
    return f;
}

ShiftFlags TerminalMouse::buttonOf(const QMouseEvent& event) {
    switch (event.button()) {
    case Qt::RightButton:
        return ssRight;
    case Qt::MiddleButton:
        return ssMiddle;
    default:
        return ssLeft;
    }
}

void TerminalMouse::press(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    pressGlobal_ = view_.mapToGlobal(pos);
    const QPoint cell = view_.cellAt(pos);
    routing_.mousePressed(flagsOf(*event), cell.x(), cell.y());
}

void TerminalMouse::wheel(QWheelEvent* event) {
    event->accept();
    // Fine-grained wheels and touch pads report parts of a notch; a page goes out per whole notch.
    wheelRest_ += event->angleDelta().y();
    const int notches = wheelRest_ / kNotch;
    wheelRest_ -= notches * kNotch;
    if (notches != 0)
        routing_.wheel(notches);
}
