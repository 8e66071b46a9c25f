#include "keyboard/ui/keypad.h"

#include "common/bytes.h"
#include "common/window_flags.h"
#include "keyboard/key_map.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

const QColor kTeal(0, 128, 128);
const QColor kYellow(255, 255, 0);
// Yellow captions on the light grey of ordinary button faces can hardly be read (a contrast of
// about 1.3 : 1); on this dark teal they stand out at better than 10 : 1 and stay of the teal pad.
const QColor kDarkTeal(0, 64, 64);

struct ButtonPlace {
    const char* caption;
    int x, y, width;
    const char* function; // the accessible name: what the button does
};

constexpr int kButtonHeight = 20;
constexpr int kFkeyWidth = 26;
constexpr int kColumnX[] = {8, 40, 72, 104, 136};
constexpr int kRowY[] = {8, 40, 72, 104, 136};

// Buttons 25 onwards: the right-hand column and the bottom row. Buttons 1 to 24 are F1 to F24
// in rows of five.
constexpr ButtonPlace kOtherButtons[] = {
    {"PgUp", 176, 40, 34, "Page up"},       // button 25
    {"PgDn", 176, 72, 34, "Page down"},     // button 26
    {"Enter", 176, 8, 34, "Enter"},         // button 27
    {"Exit", 184, 136, 33, "Close keypad"}, // button 28
    {"Lock", 136, 136, 41, "Lock keypad"},  // button 29
    {"Reset", 176, 104, 34, "Error reset"}, // button 30
};
// The lock button's name while the keypad is locked open.
constexpr const char* kReleaseName = "Release keypad";
constexpr int kExitButton = 28;
constexpr int kLockButton = 29;
constexpr QSize kPadSize(226, 167);
// What a title bar holds besides its text: an icon or window-menu button, the close box and the
// margins, as window managers draw them (openbox and the like: about three buttons' widths).
constexpr int kTitleChrome = 84;

// The font of title bars as the desktop reports it, bold as most window managers draw it.
QFont titleFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return font;
}

} // namespace

QByteArray keypadSequence(const QByteArray& name) {
    return functionKeyBytes(name) + "\033[A\033[B";
}

Keypad::Keypad(QWidget* parent) : QDialog(parent) {
    setObjectName("keypad");
    setWindowTitle("keypad");
    // A floating tool window with a close box only.
    setWindowFlags(windowflags::ToolWindow);
    setFixedSize(kPadSize);
    setModal(false);

    QPalette teal = palette();
    teal.setColor(QPalette::Window, kTeal);
    setPalette(teal);
    setAutoFillBackground(true);

    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    for (int i = 0; i < 30; ++i) {
        const int number = i + 1;
        QPushButton* b = nullptr;
        if (i < 24) {
            b = new QPushButton(QString("F%1").arg(number), this);
            b->setGeometry(kColumnX[i % 5], kRowY[i / 5], kFkeyWidth, kButtonHeight);
        } else {
            const ButtonPlace& p = kOtherButtons[i - 24];
            b = new QPushButton(p.caption, this);
            b->setAccessibleName(QString::fromLatin1(p.function));
            b->setGeometry(p.x, p.y, p.width, kButtonHeight);
        }
        places_[i] = b->geometry();
        b->setObjectName(QString("keypadButton%1").arg(number));
        // Enter typed into the keypad must not press whichever button has the focus.
        b->setAutoDefault(false);
        if (number == kExitButton || number == kLockButton) {
            QPalette yellow = b->palette();
            yellow.setColor(QPalette::ButtonText, kYellow);
            yellow.setColor(QPalette::Button, kDarkTeal);
            b->setPalette(yellow);
        }
        if (number == kLockButton)
            connect(b, &QPushButton::clicked, this, [this] { lockClicked(); });
        else
            connect(b, &QPushButton::clicked, this, [this, b] { buttonClicked(b); });
        buttons_[i] = b;
    }
}

QPushButton* Keypad::button(int number) const {
    if (number < 1 || number > static_cast<int>(buttons_.size()))
        return nullptr;
    return buttons_[number - 1];
}

int Keypad::widthFor(const QString& caption, int widest) {
    const int needed = QFontMetrics(titleFont()).horizontalAdvance(caption) + kTitleChrome;
    return std::clamp(needed, kPadSize.width(), std::max(kPadSize.width(), widest));
}

// Wider for a long caption, the buttons kept together in the middle.
void Keypad::fitCaption() {
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const int widest = shown ? shown->availableGeometry().width() / 2 : kPadSize.width();
    const int width = widthFor(windowTitle(), widest);
    if (width == this->width())
        return;
    setFixedSize(width, kPadSize.height());
    const int shift = (width - kPadSize.width()) / 2;
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setGeometry(places_[i].translated(shift, 0));
}

void Keypad::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange && buttons_.back())
        fitCaption();
}

void Keypad::showAt(QPoint globalTopLeft) {
    move(globalTopLeft);
    show();
    raise();
    activateWindow();
}

void Keypad::buttonClicked(QPushButton* sender) {
    const QByteArray name = bytes::asciiUpper(bytes::toAnsi(sender->text()));
    if (name == "EXIT") {
        button(kLockButton)->setText("Lock");
        button(kLockButton)->setAccessibleName(QString::fromLatin1(kOtherButtons[kLockButton - 25].function));
        KeypadLocked = false;
    }
    // A copy: the send lets pending events run, and they may replace the callback.
    const std::function<void(const QByteArray&)> send = onKey;
    if (send)
        send(name);
}

void Keypad::lockClicked() {
    KeypadLocked = !KeypadLocked;
    button(kLockButton)->setText(KeypadLocked ? "Rel" : "Lock");
    button(kLockButton)
        ->setAccessibleName(
            QString::fromLatin1(KeypadLocked ? kReleaseName : kOtherButtons[kLockButton - 25].function));
}

// Esc would close the keypad as it rejects a dialog; only the close box, Exit and the key buttons
// do.
void Keypad::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
