#pragma once

#include "window/mouse_routing.h"

#include <QPoint>

#include <functional>

class QMouseEvent;
class QWheelEvent;
class TerminalView;

// Hands the terminal view's mouse events to the mouse routing: the cell under the pointer, the
// buttons and modifier keys held, and wheel notches.
class TerminalMouse {
public:
    // Installs itself as the view's mouse and wheel handler and as the routing's keypad opener;
    // the owner keeps it as long as the view can deliver events.
    TerminalMouse(TerminalView& view, MouseRouting& routing);
    // Takes its handlers back, so neither the view nor the routing can call into it any more.
    ~TerminalMouse();
    TerminalMouse(const TerminalMouse&) = delete;
    TerminalMouse& operator=(const TerminalMouse&) = delete;

    // Opens the keypad with its top-left corner at a point of the screen.
    std::function<void(QPoint globalPos)> openKeypadAt;

    static ShiftFlags flagsOf(const QMouseEvent& event);
    // The button a release lets go of: ssLeft, ssRight or ssMiddle.
    static ShiftFlags buttonOf(const QMouseEvent& event);

private:
    void press(QMouseEvent* event);
    void wheel(QWheelEvent* event);

    TerminalView& view_;
    MouseRouting& routing_;
    QPoint pressGlobal_;
    int wheelRest_ = 0; // eighths of a degree not yet turned into a notch
};
