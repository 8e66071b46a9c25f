#pragma once

#include "common/bytes.h"
#include "keyboard/key_dispatch.h"
#include "tests/support/compare_bytes.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>

#include <functional>

// Windows virtual-key codes by name, as the key dispatch and the key map number the keys: a table
// row then says which key it presses. The codes KeyDispatch names itself come from there.
namespace vk {
inline constexpr quint16 Backspace = KeyDispatch::KeyBackspace, Tab = KeyDispatch::KeyTab,
                         Enter = KeyDispatch::KeyEnter, Shift = KeyDispatch::KeyShift,
                         Ctrl = KeyDispatch::KeyCtrl, Alt = KeyDispatch::KeyAlt, Esc = KeyDispatch::KeyEsc,
                         PageUp = 33, PageDown = 34, End = 35, Home = KeyDispatch::KeyHome, Left = 37,
                         Up = 38, Right = 39, Down = 40, PrintScreen = KeyDispatch::KeyPrintScreen,
                         Insert = 45, Delete = 46, A = 65, L = 76, X = 88, PadPlus = KeyDispatch::KeyPadPlus,
                         PadMinus = KeyDispatch::KeyPadMinus, F1 = 112, F3 = 114, F12 = 123, ScrollLock = 145,
                         Plus = 187;
// The entry a modifier pressed and released on its own reads.
inline constexpr quint16 LoneModifier = 0;
// The first code past the key map's last one, and the highest code a key has.
inline constexpr quint16 PastTheMap = KeyMap::Keys, Highest = 255;
} // namespace vk

// A session that records what the dispatch asks of it, one line per call, wire bytes in hex:
//   "mark ' II '", "send 0D 1B 5B 41 1B 5B 42", "pump", "show ' II '", "move 2,7", "macro Logon".
class RecordingHost : public HostPort, public MacroRunner {
public:
    explicit RecordingHost(const ScreenBuffer& screen) : screen_(screen) {}

    void SendString(const QByteArray& bytes) override {
        log << "send " + QString::fromLatin1(bytes::hex(bytes));
        sent += bytes;
        // The real send lets pending events run: a test can deliver them here.
        if (onSend) {
            const std::function<void(const QByteArray&)> hook = onSend;
            hook(bytes);
        }
    }
    void ProcessWindowsMessages() override { log << "pump"; }
    void MoveCursor() override { log << QString("move %1,%2").arg(screen_.TargetRow).arg(screen_.TargetCol); }
    void moveCursorTo(int col, int row) override { log << QString("move %1,%2").arg(row).arg(col); }
    int64_t lastReceiveMs() const override { return 0; }
    void resetLastReceive() override {}
    void showStatusLine() override { log << "show '" + QString::fromLatin1(mark) + "'"; }
    void setStatusMark(const QByteArray& m) override {
        mark = m;
        log << "mark '" + QString::fromLatin1(m) + "'";
    }
    void RunMacro(const QByteArray& name) override { log << "macro " + QString::fromLatin1(name); }

    QStringList log;
    QByteArray sent;
    QByteArray mark = "    ";
    std::function<void(const QByteArray&)> onSend;

private:
    const ScreenBuffer& screen_;
};

// Compares call logs and prints both in full when they differ.
#define COMPARE_LOG(actual, expected)                                                                        \
    do {                                                                                                     \
        const QStringList a_ = (actual), e_ = (expected);                                                    \
        if (a_ != e_)                                                                                        \
            QFAIL(qPrintable(QString("calls differ\n   actual: {%1}\n expected: {%2}")                       \
                                 .arg(a_.join(" | "), e_.join(" | "))));                                     \
    } while (false)
