#include "app/focus_return.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

FocusReturn::FocusReturn(QObject* parent) : QObject(parent) {}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        lastActive_ = static_cast<QWidget*>(watched);
        return false;
    }
    // A spontaneous hide comes from the window system (a minimised desktop), not from the program.
    if (event->type() != QEvent::Hide || event->spontaneous() || !watched->isWidgetType())
        return false;
    auto* closing = static_cast<QWidget*>(watched);
    if (!closing->isWindow() || !closing->parentWidget())
        return false;
    const Qt::WindowType type = closing->windowType();
    if (type != Qt::Dialog && type != Qt::Window && type != Qt::Tool)
        return false; // menus, tool tips and the like never held the focus
    // A floating window that the user was not in hands nothing back.
    if (!closing->isModal() && closing != lastActive_)
        return false;
    QPointer<QWidget> opener = closing->parentWidget()->window();
    // After the closing window has gone: the dialog may still be in the middle of its own close.
    QTimer::singleShot(0, opener, [opener] {
        // Another modal box may have opened meanwhile: it keeps the keyboard, being the one that
        // takes it.
        QWidget* target = QApplication::activeModalWidget();
        if (!target)
            target = opener;
        // Asked even when the toolkit already counts it active: without a window manager the
        // window system's focus may have gone to the root window all the same.
        if (target && target->isVisible())
            target->activateWindow();
    });
    return false;
}
