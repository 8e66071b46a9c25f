#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Gives the keyboard focus back to the window that opened a dialog, a message box or another
// window of the program (the help, the keypad) when it closes. A window manager does this by
// itself; without one the focus would stay nowhere, the menus would not open on Alt and keys would
// be lost. Installed on the application, it watches every window that hides.
class FocusReturn : public QObject {
    Q_OBJECT
public:
    explicit FocusReturn(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window of the program that was activated last. A window that hides is deactivated
    // before its hide event arrives, so this is what tells that the user was in it.
    QPointer<QWidget> lastActive_;
};
