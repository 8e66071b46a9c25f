// The operator's keys on a 5250 display: the field rules, local editing, cursor movement and the
// records the AID keys send. Displays are built by hand through the model, with the keyboard
// unlocked and a Read MDT fields pending, as after the host's put/get.
#include "tn5250/code_page.h"
#include "tn5250/operator_keyboard.h"

#include <QTest>

using namespace tn5250;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// ASCII text in EBCDIC (CCSID 37).
QByteArray ebcdicOf(const char* text) {
    return CodePage::forCcsid(37)->encode(QString::fromLatin1(text));
}

struct FieldDefinition {
    int row, col, length;
    uint16_t formatWord;
    const char* ebcdicHex = ""; // what the host wrote into the field
};

struct Screen {
    Display5250 display;
    OperatorKeyboard keyboard{display};

    Screen(std::initializer_list<FieldDefinition> definitions, int cursorRow, int cursorCol) {
        for (const FieldDefinition& s : definitions) {
            Field f;
            f.start = display.addressOf(s.row, s.col);
            f.attributeAddress = f.start - 1;
            f.length = s.length;
            f.formatWord = s.formatWord;
            display.set(f.attributeAddress, attr::Normal);
            const QByteArray text = hex(s.ebcdicHex);
            for (int i = 0; i < text.size(); ++i)
                display.set(f.start + i, static_cast<uint8_t>(text[i]));
            display.set(f.end(), attr::FieldEnd);
            display.fields.push_back(f);
        }
        display.cursor = display.addressOf(cursorRow, cursorCol);
        display.lock = KeyboardLock::None;
        display.pendingRead = PendingRead::ModifiedFields;
    }

    // Types ASCII text (as EBCDIC) and stops at the first character refused.
    OperatorKeyboard::Outcome type(const char* text) {
        OperatorKeyboard::Outcome last;
        for (const char c : ebcdicOf(text)) {
            last = keyboard.type(static_cast<uint8_t>(c));
            if (last.refused || !last.record.isEmpty())
                break;
        }
        return last;
    }
    QByteArray field(std::size_t i) const {
        QByteArray out;
        const Field& f = display.fields[i];
        for (int a = f.start; a < f.end(); ++a)
            out.append(static_cast<char>(display.at(a)));
        return out;
    }
    QByteArray row(int row1) const {
        QByteArray out;
        for (int c = 1; c <= display.cols(); ++c)
            out.append(static_cast<char>(display.at(display.addressOf(row1, c))));
        return out;
    }
    int cursorRow() const { return display.rowOf(display.cursor) + 1; }
    int cursorCol() const { return display.colOf(display.cursor) + 1; }
};

constexpr uint16_t Alphanumeric = 0x4000;

} // namespace

class OperatorKeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void fieldTypes_data() {
        QTest::addColumn<int>("formatWord");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("field"); // the field's six positions afterwards
        QTest::addColumn<int>("errorCode");    // of the refused character, 0 when all were taken
        QTest::newRow("alphanumeric takes anything")
            << 0x4000 << QByteArray("a1$ ?") << hex("81F15B406F00") << 0;
        QTest::newRow("alphabetic only") << 0x4100 << QByteArray("Ab,.-") << hex("C1826B4B6000") << 0;
        QTest::newRow("alphabetic only refuses a digit")
            << 0x4100 << QByteArray("A1") << hex("C10000000000") << 8;
        QTest::newRow("numeric only") << 0x4300 << QByteArray("+1,5.") << hex("4EF16BF54B00") << 0;
        QTest::newRow("numeric only takes minus and blank")
            << 0x4300 << QByteArray("- 1") << hex("6040F1000000") << 0;
        QTest::newRow("numeric only refuses a letter")
            << 0x4300 << QByteArray("1A") << hex("F10000000000") << 9;
        QTest::newRow("digits only") << 0x4500 << QByteArray("09") << hex("F0F900000000") << 0;
        QTest::newRow("digits only refuses minus") << 0x4500 << QByteArray("1-") << hex("F10000000000") << 10;
        QTest::newRow("signed numeric refuses blank")
            << 0x4700 << QByteArray("1 ") << hex("F10000000000") << 10;
        QTest::newRow("signed numeric refuses plus")
            << 0x4700 << QByteArray("+") << hex("000000000000") << 10;
        QTest::newRow("monocase") << 0x4020 << QByteArray("abz9") << hex("C1C2E9F90000") << 0;
        QTest::newRow("monocase alphabetic") << 0x4120 << QByteArray("qr") << hex("D8D900000000") << 0;
        QTest::newRow("no keyboard entry") << 0x4600 << QByteArray("A") << hex("000000000000") << 4;
    }
    void fieldTypes() {
        QFETCH(int, formatWord);
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, field);
        QFETCH(int, errorCode);
        Screen s({{5, 10, 6, static_cast<uint16_t>(formatWord)}}, 5, 10);
        const OperatorKeyboard::Outcome out = s.type(typed.constData());
        QCOMPARE(s.field(0).toHex(), field.toHex());
        QVERIFY(out.record.isEmpty());
        QCOMPARE(out.refused, errorCode != 0);
        QCOMPARE(s.display.inErrorState(), errorCode != 0);
        QCOMPARE(static_cast<int>(s.display.errorCode), errorCode);
        if (errorCode) {
            QCOMPARE(s.display.lock, KeyboardLock::Error);
            QVERIFY(out.status.startsWith(QByteArray::number(errorCode).rightJustified(4, '0') + ' '));
        } else {
            QVERIFY(s.display.fields[0].modified());
            QVERIFY(s.display.masterModified);
        }
    }

    void protectedAreaAndErrorReset() {
        Screen s({{5, 10, 6, Alphanumeric}}, 2, 1);
        const QByteArray lastRow = ebcdicOf("F3=Exit").leftJustified(80, '\0');
        for (int c = 0; c < lastRow.size(); ++c)
            s.display.set(s.display.addressOf(24, c + 1), static_cast<uint8_t>(lastRow[c]));
        const OperatorKeyboard::Outcome out = s.keyboard.type(0xC1);
        QVERIFY(out.refused);
        QCOMPARE(out.status, QByteArray("0005 Cursor in protected area of display."));
        QCOMPARE(s.display.lock, KeyboardLock::Error);
        QCOMPARE(s.display.errorCode, uint16_t(5));
        QCOMPARE(s.row(24), ebcdicOf("0005 Cursor in protected area of display.").leftJustified(80, '\0'));
        QCOMPARE(s.display.at(s.display.addressOf(2, 1)), uint8_t(0));

        // In the error state only Error reset (and Help, System request, Attention) are taken.
        for (const OperatorKey key : {OperatorKey::Tab, OperatorKey::Enter, OperatorKey::Insert}) {
            const OperatorKeyboard::Outcome o = s.keyboard.press(key);
            QVERIFY(o.refused);
            QCOMPARE(o.status, QByteArray("Press Error reset"));
        }
        QVERIFY(s.keyboard.type(0xC1).refused);
        QCOMPARE(s.cursorRow(), 2);

        const OperatorKeyboard::Outcome reset = s.keyboard.press(OperatorKey::ErrorReset);
        QVERIFY(!reset.refused);
        QVERIFY(reset.record.isEmpty());
        QVERIFY(!s.display.inErrorState());
        QCOMPARE(s.display.lock, KeyboardLock::None);
        QCOMPARE(s.row(24), lastRow);
        QCOMPARE(s.display.pendingRead, PendingRead::ModifiedFields);
        s.keyboard.moveCursorTo(s.display.addressOf(5, 10));
        QVERIFY(!s.keyboard.type(0xC1).refused);
        QCOMPARE(s.field(0), hex("C10000000000"));
    }

    void insertAndOverwrite_data() {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("errorCode");
        QTest::newRow("overwrite") << false << hex("C1C2C3C400") << hex("C1E7C3C400") << 0;
        QTest::newRow("insert") << true << hex("C1C2C3C400") << hex("C1E7C2C3C4") << 0;
        QTest::newRow("overwrite a full field") << false << hex("C1C2C3C4C5") << hex("C1E7C3C4C5") << 0;
        QTest::newRow("insert into a full field") << true << hex("C1C2C3C4C5") << hex("C1C2C3C4C5") << 12;
        // Trailing blanks are characters: only nulls make room.
        QTest::newRow("insert before trailing blanks")
            << true << hex("C1C2404040") << hex("C1C2404040") << 12;
    }
    void insertAndOverwrite() {
        QFETCH(bool, insert);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(int, errorCode);
        Screen s({{5, 10, 5, Alphanumeric, ""}}, 5, 11);
        for (int i = 0; i < before.size(); ++i)
            s.display.set(s.display.addressOf(5, 10 + i), static_cast<uint8_t>(before[i]));
        if (insert)
            s.keyboard.press(OperatorKey::Insert);
        QCOMPARE(s.display.insertMode, insert);
        const OperatorKeyboard::Outcome out = s.keyboard.type(0xE7); // X
        QCOMPARE(s.field(0).toHex(), after.toHex());
        QCOMPARE(static_cast<int>(s.display.errorCode), errorCode);
        QCOMPARE(out.refused, errorCode != 0);
        if (!errorCode)
            QCOMPARE(s.cursorCol(), 12);
    }

    void insertToggles() {
        Screen s({{5, 10, 5, Alphanumeric}}, 5, 10);
        s.keyboard.press(OperatorKey::Insert);
        QVERIFY(s.display.insertMode);
        s.keyboard.press(OperatorKey::Insert);
        QVERIFY(!s.display.insertMode);
        // Error reset ends insert mode too.
        s.keyboard.press(OperatorKey::Insert);
        s.keyboard.press(OperatorKey::ErrorReset);
        QVERIFY(!s.display.insertMode);
    }

    void fieldExit_data() {
        QTest::addColumn<int>("formatWord");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("cursorOffset");
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("errorCode");
        const int exit = static_cast<int>(OperatorKey::FieldExit);
        const int plus = static_cast<int>(OperatorKey::FieldPlus);
        const int minus = static_cast<int>(OperatorKey::FieldMinus);
        QTest::newRow("no adjust: nulls from the cursor")
            << 0x4000 << 5 << hex("C1C2C3C4") << 2 << exit << hex("C1C2000000") << 0;
        QTest::newRow("right adjust zero fill")
            << 0x4005 << 5 << hex("F1F2") << 2 << exit << hex("F0F0F0F1F2") << 0;
        QTest::newRow("right adjust blank fill")
            << 0x4006 << 5 << hex("F1F2") << 2 << exit << hex("404040F1F2") << 0;
        QTest::newRow("right adjust drops what follows the cursor")
            << 0x4005 << 5 << hex("F1F2F3") << 1 << exit << hex("F0F0F0F0F1") << 0;
        QTest::newRow("empty zero fill field") << 0x4005 << 4 << hex("") << 0 << plus << hex("F0F0F0F0") << 0;
        QTest::newRow("signed Field minus") << 0x4700 << 3 << hex("F1F5") << 2 << minus << hex("F1F560") << 0;
        QTest::newRow("signed Field minus right adjusts")
            << 0x4700 << 4 << hex("F1F5") << 2 << minus << hex("40F1F560") << 0;
        QTest::newRow("signed Field minus zero fill")
            << 0x4705 << 4 << hex("F1F5") << 2 << minus << hex("F0F1F560") << 0;
        QTest::newRow("signed Field plus clears the sign")
            << 0x4700 << 4 << hex("F1F5F060") << 3 << plus << hex("F1F5F000") << 0;
        QTest::newRow("signed Field exit clears the sign")
            << 0x4700 << 3 << hex("F1F560") << 2 << exit << hex("F1F500") << 0;
        QTest::newRow("numeric only Field minus marks the last digit")
            << 0x4305 << 4 << hex("F1F5") << 2 << minus << hex("F0F0F1D5") << 0;
        QTest::newRow("numeric only Field minus after a sign")
            << 0x4300 << 4 << hex("F14E") << 2 << minus << hex("F14E") << 26;
        QTest::newRow("Field minus in an alphanumeric field")
            << 0x4000 << 4 << hex("C1") << 1 << minus << hex("C1000000") << 16;
        QTest::newRow("Field minus in a digits-only field")
            << 0x4500 << 4 << hex("F1") << 1 << minus << hex("F1000000") << 16;
        QTest::newRow("mandatory fill half filled")
            << 0x4007 << 4 << hex("F1F2") << 2 << exit << hex("F1F20000") << 14;
        QTest::newRow("mandatory fill: Field exit on the last character")
            << 0x4007 << 4 << hex("F1F2F3F4") << 3 << exit << hex("F1F2F3F4") << 14;
        QTest::newRow("mandatory fill emptied")
            << 0x4007 << 4 << hex("F1F2") << 0 << exit << hex("00000000") << 0;
    }
    void fieldExit() {
        QFETCH(int, formatWord);
        QFETCH(int, length);
        QFETCH(QByteArray, before);
        QFETCH(int, cursorOffset);
        QFETCH(int, key);
        QFETCH(QByteArray, after);
        QFETCH(int, errorCode);
        Screen s({{5, 10, length, static_cast<uint16_t>(formatWord)}, {7, 10, 5, Alphanumeric}}, 5, 10);
        for (int i = 0; i < before.size(); ++i)
            s.display.set(s.display.addressOf(5, 10 + i), static_cast<uint8_t>(before[i]));
        s.keyboard.moveCursorTo(s.display.addressOf(5, 10 + cursorOffset));
        const OperatorKeyboard::Outcome out = s.keyboard.press(static_cast<OperatorKey>(key));
        QCOMPARE(s.field(0).toHex(), after.leftJustified(length, '\0').toHex());
        QCOMPARE(static_cast<int>(s.display.errorCode), errorCode);
        QCOMPARE(out.refused, errorCode != 0);
        QVERIFY(out.record.isEmpty());
        if (!errorCode) {
            QVERIFY(s.display.fields[0].modified());
            QCOMPARE(s.cursorRow(), 7);
            QCOMPARE(s.cursorCol(), 10);
        } else {
            QVERIFY(!s.display.fields[0].modified());
            QCOMPARE(s.cursorRow(), 5);
        }
    }

    void fieldExitOutsideAField() {
        Screen s({{5, 10, 5, Alphanumeric}}, 1, 1);
        const OperatorKeyboard::Outcome out = s.keyboard.press(OperatorKey::FieldExit);
        QVERIFY(out.refused);
        QCOMPARE(s.display.errorCode, uint16_t(5));
    }

    void signedNumericRecord() {
        // -15 in a three-position signed field: typed, Field minus, Enter.
        Screen s({{5, 10, 3, 0x4700}}, 5, 10);
        QVERIFY(!s.type("15").refused);
        QCOMPARE(s.cursorCol(), 12); // the sign position is never typed into
        QVERIFY(s.keyboard.type(0xF3).refused);
        QCOMPARE(s.display.errorCode, uint16_t(11));
        s.keyboard.press(OperatorKey::ErrorReset);
        s.keyboard.moveCursorTo(s.display.addressOf(5, 12));
        QVERIFY(!s.keyboard.press(OperatorKey::FieldMinus).refused);
        QCOMPARE(s.field(0), hex("F1F560"));
        const OperatorKeyboard::Outcome out = s.keyboard.press(OperatorKey::Enter);
        QCOMPARE(out.record.toHex(), hex("001212A0000004000000"
                                         "050AF1"
                                         "11050AF1D5")
                                         .toHex());
    }

    void lastPositionTyped_data() {
        QTest::addColumn<int>("formatWord");
        QTest::addColumn<int>("cursorRow");
        QTest::addColumn<int>("cursorCol");
        QTest::newRow("to the next input field") << 0x4000 << 7 << 10;
        QTest::newRow("field exit required stays on the last position") << 0x4040 << 5 << 11;
    }
    void lastPositionTyped() {
        QFETCH(int, formatWord);
        QFETCH(int, cursorRow);
        QFETCH(int, cursorCol);
        Screen s(
            {{5, 10, 2, static_cast<uint16_t>(formatWord)}, {6, 10, 3, 0x6000}, {7, 10, 2, Alphanumeric}}, 5,
            10);
        QVERIFY(!s.type("AB").refused);
        QCOMPARE(s.cursorRow(), cursorRow);
        QCOMPARE(s.cursorCol(), cursorCol);
    }

    void fieldExitRequired() {
        Screen s({{5, 10, 2, 0x4040}, {7, 10, 2, Alphanumeric}}, 5, 10);
        s.type("AB");
        const OperatorKeyboard::Outcome out = s.keyboard.type(0xC3);
        QVERIFY(out.refused);
        QCOMPARE(s.display.errorCode, uint16_t(18));
        QCOMPARE(s.field(0), hex("C1C2"));
        s.keyboard.press(OperatorKey::ErrorReset);
        QVERIFY(!s.keyboard.press(OperatorKey::FieldExit).refused);
        QCOMPARE(s.field(0), hex("C1C2"));
        QCOMPARE(s.cursorRow(), 7);
        // Moved back onto the last position, the operator may overwrite it.
        s.keyboard.press(OperatorKey::Backtab);
        s.keyboard.press(OperatorKey::Right);
        QVERIFY(!s.keyboard.type(0xC3).refused);
        QCOMPARE(s.field(0), hex("C1C3"));
    }

    void autoEnter() {
        Screen s({{5, 10, 2, 0x4080}, {7, 10, 2, Alphanumeric}}, 5, 10);
        QVERIFY(s.type("A").record.isEmpty());
        const OperatorKeyboard::Outcome out = s.keyboard.type(0xC2);
        QVERIFY(!out.refused);
        QCOMPARE(out.record.toHex(), hex("001212A0000004000000"
                                         "050BF1"
                                         "11050AC1C2")
                                         .toHex());
        QCOMPARE(s.display.lock, KeyboardLock::Host);
        QCOMPARE(s.display.pendingRead, PendingRead::None);
    }

    void dup_data() {
        QTest::addColumn<int>("formatWord");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("errorCode");
        QTest::newRow("dup allowed") << 0x5000 << hex("C11C1C1C") << 0;
        QTest::newRow("signed numeric keeps the sign position") << 0x5700 << hex("F11C1C00") << 0;
        QTest::newRow("dup not allowed") << 0x4000 << hex("C1000000") << 19;
    }
    void dup() {
        QFETCH(int, formatWord);
        QFETCH(QByteArray, after);
        QFETCH(int, errorCode);
        Screen s({{5, 10, 4, static_cast<uint16_t>(formatWord)}, {7, 10, 2, Alphanumeric}}, 5, 10);
        s.keyboard.type(formatWord & 0x0700 ? 0xF1 : 0xC1);
        const OperatorKeyboard::Outcome out = s.keyboard.press(OperatorKey::Dup);
        QCOMPARE(s.field(0).toHex(), after.toHex());
        QCOMPARE(static_cast<int>(s.display.errorCode), errorCode);
        QCOMPARE(out.refused, errorCode != 0);
        QCOMPARE(s.cursorRow(), errorCode ? 5 : 7);
        if (!errorCode)
            QVERIFY(s.display.fields[0].modified());
    }

    void localEdits_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("formatWord");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("cursorOffset");
        QTest::addColumn<QByteArray>("after");
        const int eraseEof = static_cast<int>(OperatorKey::EraseEof);
        const int del = static_cast<int>(OperatorKey::Delete);
        QTest::newRow("Erase EOF") << eraseEof << 0x4000 << hex("C1C2C3C4") << 1 << hex("C1000000");
        QTest::newRow("Erase EOF at the start")
            << eraseEof << 0x4000 << hex("C1C2C3C4") << 0 << hex("00000000");
        QTest::newRow("Delete shifts the rest left")
            << del << 0x4000 << hex("C1C2C3C4") << 1 << hex("C1C3C400");
        QTest::newRow("Delete the last position") << del << 0x4000 << hex("C1C2C3C4") << 3 << hex("C1C2C300");
        QTest::newRow("Delete keeps the sign position")
            << del << 0x4700 << hex("F1F2F360") << 0 << hex("F2F30060");
    }
    void localEdits() {
        QFETCH(int, key);
        QFETCH(int, formatWord);
        QFETCH(QByteArray, before);
        QFETCH(int, cursorOffset);
        QFETCH(QByteArray, after);
        Screen s({{5, 10, 4, static_cast<uint16_t>(formatWord), ""}}, 5, 10 + cursorOffset);
        for (int i = 0; i < before.size(); ++i)
            s.display.set(s.display.addressOf(5, 10 + i), static_cast<uint8_t>(before[i]));
        const OperatorKeyboard::Outcome out = s.keyboard.press(static_cast<OperatorKey>(key));
        QVERIFY(!out.refused);
        QVERIFY(out.record.isEmpty());
        QCOMPARE(s.field(0).toHex(), after.toHex());
        QCOMPARE(s.cursorCol(), 10 + cursorOffset);
        QVERIFY(s.display.fields[0].modified());
    }

    void eraseInput() {
        Screen s({{5, 10, 4, Alphanumeric, "C1C2"},
                  {7, 10, 4, Alphanumeric, "C8D6E2E3"},
                  {9, 10, 4, 0x6000, "C2"}},
                 9, 1);
        s.display.setModified(s.display.fields[0]);
        s.display.setModified(s.display.fields[2]);
        QVERIFY(!s.keyboard.press(OperatorKey::EraseInput).refused);
        QCOMPARE(s.field(0), hex("00000000"));
        QCOMPARE(s.field(1), hex("C8D6E2E3")); // the host's text, untouched by the operator
        QCOMPARE(s.field(2), hex("C2000000")); // bypass
        QCOMPARE(s.cursorRow(), 5);
        QCOMPARE(s.cursorCol(), 10);
    }

    void cursorMoves_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("fromCol");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<int>("toCol");
        const auto row = [](const char* name, OperatorKey key, int fr, int fc, int tr, int tc) {
            QTest::newRow(name) << static_cast<int>(key) << fr << fc << tr << tc;
        };
        // Input fields at 3,10 (holding AB), 5,20 and 5,40; a bypass field at 4,10.
        row("Tab to the first field", OperatorKey::Tab, 1, 1, 3, 10);
        row("Tab skips the bypass field", OperatorKey::Tab, 3, 12, 5, 20);
        row("Tab to a field on the same row", OperatorKey::Tab, 5, 20, 5, 40);
        row("Tab wraps around", OperatorKey::Tab, 5, 41, 3, 10);
        row("Tab after the last field wraps", OperatorKey::Tab, 20, 1, 3, 10);
        row("Backtab to the field's start", OperatorKey::Backtab, 5, 22, 5, 20);
        row("Backtab to the previous field", OperatorKey::Backtab, 5, 20, 3, 10);
        row("Backtab wraps around", OperatorKey::Backtab, 3, 10, 5, 40);
        row("Backtab before the first field wraps", OperatorKey::Backtab, 1, 1, 5, 40);
        row("Left wraps to the screen's end", OperatorKey::Left, 1, 1, 24, 80);
        row("Left to the row before", OperatorKey::Left, 2, 1, 1, 80);
        row("Right wraps to the screen's start", OperatorKey::Right, 24, 80, 1, 1);
        row("Right", OperatorKey::Right, 3, 10, 3, 11);
        row("Up wraps to the last row", OperatorKey::Up, 1, 5, 24, 5);
        row("Down wraps to the first row", OperatorKey::Down, 24, 5, 1, 5);
        row("Down", OperatorKey::Down, 3, 10, 4, 10);
        row("Home without an IC is the first field", OperatorKey::Home, 20, 20, 3, 10);
        row("New line to a later row", OperatorKey::NewLine, 3, 12, 5, 20);
        row("New line wraps to the first field", OperatorKey::NewLine, 5, 40, 3, 10);
        row("Backspace moves left in the field", OperatorKey::Backspace, 5, 22, 5, 21);
        row("Backspace from a field's start", OperatorKey::Backspace, 5, 20, 3, 14);
        row("End of field after the last character", OperatorKey::EndOfField, 3, 10, 3, 12);
    }
    void cursorMoves() {
        QFETCH(int, key);
        QFETCH(int, fromRow);
        QFETCH(int, fromCol);
        QFETCH(int, toRow);
        QFETCH(int, toCol);
        Screen s({{3, 10, 5, Alphanumeric, "C1C2"},
                  {4, 10, 5, 0x6000},
                  {5, 20, 5, Alphanumeric},
                  {5, 40, 5, Alphanumeric}},
                 fromRow, fromCol);
        const QByteArray before = s.row(3) + s.row(5);
        const OperatorKeyboard::Outcome out = s.keyboard.press(static_cast<OperatorKey>(key));
        QVERIFY(!out.refused);
        QVERIFY(out.record.isEmpty());
        QCOMPARE(s.cursorRow(), toRow);
        QCOMPARE(s.cursorCol(), toCol);
        QCOMPARE(s.row(3) + s.row(5), before);
        QVERIFY(!s.display.masterModified);
    }

    void homeGoesToTheInsertCursor() {
        Screen s({{3, 10, 5, Alphanumeric}}, 20, 20);
        s.display.homeAddress = s.display.addressOf(6, 7);
        s.display.homeSet = true;
        s.keyboard.press(OperatorKey::Home);
        QCOMPARE(s.cursorRow(), 6);
        QCOMPARE(s.cursorCol(), 7);
    }

    void keysWhileLocked_data() {
        QTest::addColumn<int>("key"); // -1: a typed character
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("typed character") << -1 << true << QByteArray();
        QTest::newRow("Enter") << static_cast<int>(OperatorKey::Enter) << true << QByteArray();
        QTest::newRow("F3") << static_cast<int>(OperatorKey::F3) << true << QByteArray();
        QTest::newRow("Tab") << static_cast<int>(OperatorKey::Tab) << true << QByteArray();
        QTest::newRow("Field exit") << static_cast<int>(OperatorKey::FieldExit) << true << QByteArray();
        QTest::newRow("Error reset keeps the host's lock")
            << static_cast<int>(OperatorKey::ErrorReset) << false << QByteArray();
        QTest::newRow("System request")
            << static_cast<int>(OperatorKey::SystemRequest) << false << hex("000A12A0000004040000");
        QTest::newRow("Attention") << static_cast<int>(OperatorKey::Attention) << false
                                   << hex("000A12A0000004400000");
        QTest::newRow("Test request")
            << static_cast<int>(OperatorKey::TestRequest) << false << hex("000A12A0000004020000");
    }
    void keysWhileLocked() {
        QFETCH(int, key);
        QFETCH(bool, refused);
        QFETCH(QByteArray, record);
        Screen s({{5, 10, 4, Alphanumeric}}, 5, 10);
        s.display.lock = KeyboardLock::Host;
        const OperatorKeyboard::Outcome out =
            key < 0 ? s.keyboard.type(0xC1) : s.keyboard.press(static_cast<OperatorKey>(key));
        QCOMPARE(out.refused, refused);
        QCOMPARE(out.status, refused ? QByteArray("Input inhibited") : QByteArray());
        QCOMPARE(out.record.toHex(), record.toHex());
        QCOMPARE(s.display.lock, KeyboardLock::Host);
        QCOMPARE(s.field(0), hex("00000000"));
        QCOMPARE(s.cursorCol(), 10);
        QVERIFY(!s.display.inErrorState());
    }

    void aidWithoutReadPending() {
        Screen s({{5, 10, 4, Alphanumeric}}, 5, 10);
        s.display.pendingRead = PendingRead::None;
        const OperatorKeyboard::Outcome out = s.keyboard.press(OperatorKey::Enter);
        QVERIFY(out.refused);
        QCOMPARE(out.status, QByteArray("Input inhibited"));
        QVERIFY(out.record.isEmpty());
        QCOMPARE(s.display.lock, KeyboardLock::None);
        // Local keys still work: the keyboard is not locked.
        QVERIFY(!s.keyboard.type(0xC1).refused);
    }

    void aidRecords_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("record");
        // QUSER typed into the field at 6,53; the cursor after it at 6,58; a field at 7,53 untouched.
        QTest::newRow("Enter") << static_cast<int>(OperatorKey::Enter)
                               << hex("001512A0000004000000063AF1110635D8E4E2C5D9");
        QTest::newRow("F3") << static_cast<int>(OperatorKey::F3)
                            << hex("001512A0000004000000063A33110635D8E4E2C5D9");
        QTest::newRow("F24") << static_cast<int>(OperatorKey::F24)
                             << hex("001512A0000004000000063ABC110635D8E4E2C5D9");
        QTest::newRow("Roll up") << static_cast<int>(OperatorKey::RollUp)
                                 << hex("001512A0000004000000063AF5110635D8E4E2C5D9");
        QTest::newRow("Roll down") << static_cast<int>(OperatorKey::RollDown)
                                   << hex("001512A0000004000000063AF4110635D8E4E2C5D9");
        QTest::newRow("PA1") << static_cast<int>(OperatorKey::Pa1)
                             << hex("001512A0000004000000063A6C110635D8E4E2C5D9");
        QTest::newRow("Clear") << static_cast<int>(OperatorKey::Clear) << hex("000D12A0000004000000063ABD");
        QTest::newRow("Help") << static_cast<int>(OperatorKey::Help) << hex("000D12A0000004000000063AF3");
        QTest::newRow("Print") << static_cast<int>(OperatorKey::Print) << hex("000D12A0000004000000063AF6");
        QTest::newRow("Record backspace")
            << static_cast<int>(OperatorKey::RecordBackspace) << hex("000D12A0000004000000063AF8");
    }
    void aidRecords() {
        QFETCH(int, key);
        QFETCH(QByteArray, record);
        Screen s({{6, 53, 10, Alphanumeric}, {7, 53, 10, Alphanumeric, "C2"}}, 6, 53);
        QVERIFY(!s.type("QUSER").refused);
        const OperatorKeyboard::Outcome out = s.keyboard.press(static_cast<OperatorKey>(key));
        QVERIFY(!out.refused);
        QCOMPARE(out.record.toHex(), record.toHex());
        QCOMPARE(s.display.lock, KeyboardLock::Host);
        QCOMPARE(s.display.pendingRead, PendingRead::None);
        // Input inhibited until the host unlocks the keyboard.
        QCOMPARE(s.keyboard.type(0xC1).status, QByteArray("Input inhibited"));
    }

    void readInputFieldsSendsEveryField() {
        Screen s({{6, 53, 3, Alphanumeric}, {7, 53, 3, Alphanumeric, "C2"}}, 6, 53);
        s.display.pendingRead = PendingRead::InputFields;
        s.type("A");
        QCOMPARE(s.keyboard.press(OperatorKey::Enter).record.toHex(),
                 hex("001512A00000040000000636F1110635C1110735C2").toHex());
    }

    void helpInAndOutOfTheErrorState() {
        Screen s({{5, 10, 4, Alphanumeric}}, 1, 1);
        s.keyboard.type(0xC1); // into the protected area: error 0005
        QVERIFY(s.display.inErrorState());
        const OperatorKeyboard::Outcome help = s.keyboard.press(OperatorKey::Help);
        QVERIFY(!help.refused);
        QCOMPARE(help.record.toHex(), hex("000C12A0000004010000"
                                          "0005")
                                          .toHex());
        QVERIFY(!s.display.inErrorState());
        QCOMPARE(s.display.lock, KeyboardLock::Host);
        // The read is still the host's to answer; outside the error state Help is the Help AID.
        s.display.lock = KeyboardLock::None;
        QCOMPARE(s.keyboard.press(OperatorKey::Help).record.toHex(),
                 hex("000D12A00000040000000101F3").toHex());
    }

    void systemRequestAndAttentionInTheErrorState() {
        Screen s({{5, 10, 4, Alphanumeric}}, 1, 1);
        s.keyboard.type(0xC1);
        QCOMPARE(s.keyboard.press(OperatorKey::SystemRequest).record.toHex(),
                 hex("000A12A0000004040000").toHex());
        QCOMPARE(s.keyboard.press(OperatorKey::Attention).record.toHex(),
                 hex("000A12A0000004400000").toHex());
        QCOMPARE(s.display.pendingRead, PendingRead::ModifiedFields);
    }

    void mandatoryEnter() {
        Screen s({{5, 10, 4, Alphanumeric}, {7, 10, 4, 0x4008}}, 5, 10);
        s.type("A");
        const OperatorKeyboard::Outcome out = s.keyboard.press(OperatorKey::Enter);
        QVERIFY(out.refused);
        QVERIFY(out.record.isEmpty());
        QCOMPARE(s.display.errorCode, uint16_t(21));
        QCOMPARE(s.cursorRow(), 7); // to the field that wants data
        QCOMPARE(s.display.pendingRead, PendingRead::ModifiedFields);
        s.keyboard.press(OperatorKey::ErrorReset);
        // A function key is no Enter: F3 (Exit) goes with the field empty.
        Screen t{{{7, 10, 4, 0x4008}}, 7, 10};
        QVERIFY(!t.keyboard.press(OperatorKey::F3).refused);
        s.type("B");
        QCOMPARE(s.keyboard.press(OperatorKey::Enter).record.toHex(),
                 hex("001512A0000004000000070BF111050AC111070AC2").toHex());
    }

    void moveCursorTo() {
        Screen s({{5, 10, 4, Alphanumeric}}, 1, 1);
        s.keyboard.moveCursorTo(s.display.addressOf(5, 12));
        QCOMPARE(s.cursorCol(), 12);
        s.keyboard.moveCursorTo(-1);
        s.keyboard.moveCursorTo(24 * 80);
        QCOMPARE(s.cursorCol(), 12);
        QCOMPARE(s.cursorRow(), 5);
    }

    void notACharacter() {
        Screen s({{5, 10, 4, Alphanumeric}}, 5, 10);
        for (const uint8_t b : {uint8_t(0x00), uint8_t(0x1C), uint8_t(0x3F), uint8_t(0xFF)}) {
            const OperatorKeyboard::Outcome out = s.keyboard.type(b);
            QVERIFY(out.refused);
            QVERIFY(!out.status.isEmpty());
        }
        QCOMPARE(s.field(0), hex("00000000"));
        QVERIFY(!s.display.inErrorState());
    }
};

QTEST_GUILESS_MAIN(OperatorKeyboardTest)
#include "test_operator_keyboard.moc"
