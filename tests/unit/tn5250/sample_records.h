#pragma once

// Host records of the 5250 data stream as an IBM i host writes its ordinary panels: a sign-on
// panel, a menu with an option field and a command line, a list of a full page of text with an
// option field per line, and a Write error code with its read. The stream tests, the fuzz
// target's seeds and the interpreter benchmark share them.

#include "tn5250/code_page.h"
#include "tn5250/gds_record.h"

#include <QByteArray>
#include <QString>

#include <iterator>

namespace tn5250::samples {

inline QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Text in EBCDIC, CCSID 37.
inline QByteArray encode(const QString& text) {
    static const auto page = CodePage::forCcsid(37);
    return page->encode(text);
}

inline QByteArray at(int row, int col) {
    QByteArray b("\x11", 1);
    b.append(static_cast<char>(row));
    b.append(static_cast<char>(col));
    return b;
}

inline QByteArray insertCursor(int row, int col) {
    QByteArray b("\x13", 1);
    b.append(static_cast<char>(row));
    b.append(static_cast<char>(col));
    return b;
}

// SF with an FFW (0: none, an output-only field), the attribute and the length.
inline QByteArray field(uint16_t formatWord, uint8_t attribute, int length) {
    QByteArray b("\x1d", 1);
    if (formatWord != 0) {
        b.append(static_cast<char>(formatWord >> 8));
        b.append(static_cast<char>(formatWord & 0xFF));
    }
    b.append(static_cast<char>(attribute));
    b.append(static_cast<char>(length >> 8));
    b.append(static_cast<char>(length & 0xFF));
    return b;
}

// Text at a position, in an attribute, with the normal attribute after it.
inline QByteArray text(int row, int col, const QString& s, uint8_t attribute = 0x20) {
    QByteArray b = at(row, col);
    b.append(static_cast<char>(attribute));
    b.append(encode(s));
    b.append('\x20');
    return b;
}

inline QByteArray record(uint8_t opcode, const QByteArray& data) {
    return gds::makeRecord(opcode, 0, data);
}

inline const QByteArray clearUnit = hex("0440");
inline const QByteArray writeUnlocked = hex("04110008"); // WTD, CC1 00, CC2 unlock
inline const QByteArray readModified = hex("04520000");

inline QByteArray signOnData() {
    QByteArray d = clearUnit + writeUnlocked;
    d += text(1, 36, "Sign On", 0x22);
    d += text(2, 48, "System  . . . . . :   CORVANE");
    d += text(6, 17, "User  . . . . . . . . . . . . . .");
    d += at(6, 52) + field(0x4000, 0x24, 10);
    d += text(7, 17, "Password  . . . . . . . . . . . .");
    d += at(7, 52) + field(0x4000, 0x27, 10);
    d += text(8, 17, "Program/procedure . . . . . . . .");
    d += at(8, 52) + field(0x4000, 0x24, 10);
    d += text(9, 17, "Menu  . . . . . . . . . . . . . .");
    d += at(9, 52) + field(0x4000, 0x24, 10);
    d += text(24, 45, "(C) COPYRIGHT IBM CORP. 1980, 2027.", 0x22);
    d += insertCursor(6, 53);
    return d + readModified;
}

inline QByteArray signOn() {
    return record(gds::opcode::PutGet, signOnData());
}

inline QByteArray mainMenu() {
    QByteArray d = clearUnit + writeUnlocked;
    d += text(1, 2, "MAIN", 0x20);
    d += text(1, 31, "IBM i Main Menu", 0x22);
    d += text(3, 2, "Select one of the following:");
    static const char* const options[] = {"User tasks",
                                          "Office tasks",
                                          "General system tasks",
                                          "Files, libraries, and folders",
                                          "Programming",
                                          "Communications",
                                          "Define or change the system",
                                          "Problem handling",
                                          "Display a menu",
                                          "Information Assistant options",
                                          "IBM i Access tasks"};
    for (int i = 0; i < static_cast<int>(std::size(options)); ++i)
        d += text(5 + i, 6, QString::number(i + 1) + ". " + options[i]);
    d += text(20, 2, "Selection or command");
    d += at(21, 2) + hex("6E"); // ">"
    d += at(21, 4) + field(0x4000, 0x24, 153);
    d += text(23, 2, "F3=Exit   F4=Prompt   F9=Retrieve   F12=Cancel   F13=Information Assistant", 0x30);
    d += insertCursor(21, 5);
    return record(gds::opcode::PutGet, d + readModified);
}

// A page of a list: a header, 18 lines of 78 characters each with a two-position option field in
// front, the bottom line and the function keys.
inline QByteArray listPage(int page) {
    QByteArray d = clearUnit + writeUnlocked;
    d += text(1, 27, "Work with Objects Using PDM", 0x22);
    d += text(3, 2, "Opt  Object      Type        Attribute   Text", 0x22);
    for (int line = 0; line < 18; ++line) {
        const int row = 4 + line;
        d += at(row, 2) + field(0x4000, 0x24, 2);
        QString s = QStringLiteral("OBJ%1%2 *FILE      PF-DTA      Object of page %3 line %4 in the list")
                        .arg(page, 3, 10, QChar('0'))
                        .arg(line, 2, 10, QChar('0'))
                        .arg(page)
                        .arg(line);
        s = s.leftJustified(74, QChar('.'), true);
        d += at(row, 5) + hex("20") + encode(s);
    }
    d += text(22, 73, "More...");
    d += text(23, 2, "F3=Exit  F5=Refresh  F12=Cancel  Page down/up = Roll", 0x30);
    d += insertCursor(4, 3);
    return record(gds::opcode::PutGet, d + readModified);
}

// Write error code with the cursor moved at once, and the read the host then waits on.
inline QByteArray errorMessage(int row, int col, const QString& message) {
    QByteArray d("\x04\x21", 2);
    d += insertCursor(row, col);
    d += hex("22") + encode(message) + hex("20");
    return record(gds::opcode::PutGet, d + readModified);
}

} // namespace tn5250::samples
