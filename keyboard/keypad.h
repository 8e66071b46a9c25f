#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPoint>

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

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::array<QPushButton*, 30> buttons_{};
};
