#pragma once

#include <QObject>

// Keeps the X11 window type (_NET_WM_WINDOW_TYPE) of the program's menus, combo box lists and
// other typed windows when Qt makes their native window anew. Qt drops a popup's native window
// when it hides and creates another at the next showing, and that one would go out as a normal
// window: a window manager may then frame it and give it the focus. Installed on the
// application, it gives every newly created native window the types its widget asks for.
class WindowTypeKeeper : public QObject {
    Q_OBJECT
public:
    explicit WindowTypeKeeper(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
