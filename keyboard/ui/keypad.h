#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <functional>

class QPushButton;

// The bytes a keypad button sends for a function-key name: the name table's bytes (none for a
// name that is not in it, such as EXIT), then Cursor up, Cursor down.
QByteArray keypadSequence(const QByteArray& name);

// The floating keypad: F1 to F24, Enter, PgUp, PgDn and Reset by mouse, plus Exit and the Lock
// toggle. It is only shown and hidden for the whole run. A key button hands its name to `onKey`,
// which sends the key and hides the keypad unless it is locked.
class Keypad : public QDialog {
    Q_OBJECT
public:
    explicit Keypad(QWidget* parent = nullptr);

    // Places the window's top-left corner at a point of the screen and brings it to the front,
    // moving it there when it is already shown.
    void showAt(QPoint globalTopLeft);

    // Buttons 1 to 30.
    QPushButton* button(int number) const;

    // Click handler of every button but Lock: the caption in upper case is the key's name; EXIT
    // also unlocks.
    void buttonClicked(QPushButton* sender);
    // The Lock button: toggles KeypadLocked, captioned "Rel" while locked.
    void lockClicked();

    bool KeypadLocked = false;
    std::function<void(const QByteArray& name)> onKey;

    // The width the keypad takes for a caption: its own 226 pixels, or more when the caption would
    // not fit in a title bar that wide (a window manager cuts it: "Keypad ...0.1:2323"), up to
    // `widest`.
    static int widthFor(const QString& caption, int widest);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitCaption();

    std::array<QPushButton*, 30> buttons_{};
    std::array<QRect, 30> places_{};
};
