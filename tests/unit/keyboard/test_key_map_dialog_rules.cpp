/*
 * Checks the rules that stand between a key map and the lists a dialog shows for it, without
 * opening a window. MappingLists keeps key names beside key codes and function names beside
 * actions; rebuild() fills them and comes before every lookup here. After that entryFor() leads
 * from a bound action to its row and actionFor() leads back, with row 0 meaning no function. Free
 * functions give texts by id, decode stored action text and number the modifiers.
 */
#include "keyboard/key_map_dialog_rules.h"
#include "keyboard_test_support.h"

#include <QTest>

using namespace keymapdialog;

namespace {

KeyMap defaults() {
    KeyMap map;
    map.applyDefaultBindings("RESET");
    return map;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs first and fills the table
// for its partner, which then runs once per row.
class TestKeyMapDialogRules : public QObject {
    Q_OBJECT
private slots:
    // Rows sit on the edges of the id ranges: keys 8 to 222, functions 301 to 353, stored actions
    // 401 to 453. A stored action lies 100 above its function's name: 301 is "Attn", 401 is
    // "#001". The gaps between the ranges give empty text.
    void stringTable_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("first key") << 8 << QByteArray("Backspace");
        QTest::newRow("Tab") << 9 << QByteArray("Tab/Backtab");
        QTest::newRow("Print Screen") << 44 << QByteArray("SysRq/PrintScrn");
        QTest::newRow("no 0 key") << 48 << QByteArray();
        QTest::newRow("digit 9") << 57 << QByteArray("9");
        QTest::newRow("no space bar") << 32 << QByteArray();
        QTest::newRow("Z") << 90 << QByteArray("Z");
        QTest::newRow("keypad plus") << 107 << QByteArray("Field/+");
        QTest::newRow("no Scroll Lock") << 145 << QByteArray();
        QTest::newRow("grave and tilde") << 192 << QByteArray("`~");
        QTest::newRow("bar alone") << 220 << QByteArray("|");
        QTest::newRow("apostrophe alone") << 222 << QByteArray("'");
        QTest::newRow("past the keys") << 223 << QByteArray();
        QTest::newRow("first function") << 301 << QByteArray("Attn");
        QTest::newRow("last function") << 353 << QByteArray("F24");
        QTest::newRow("354 has no text") << 354 << QByteArray();
        QTest::newRow("Attn stored") << 401 << QByteArray("#001");
        QTest::newRow("F15 stored") << 444 << QByteArray("%#027#035");
        QTest::newRow("F24 stored") << 453 << QByteArray("%#027+");
        QTest::newRow("454 has no text") << 454 << QByteArray();
        QTest::newRow("id 0") << 0 << QByteArray();
    }
    void stringTable() {
        QFETCH(int, id);
        QFETCH(QByteArray, text);
        COMPARE_BYTES(keymapdialog::stringTable(id), text);
    }

    void decode_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("action");
        QTest::newRow("one byte") << QByteArray("#001") << QByteArray("\x01");
        // The literal is split because a hex escape takes in every hex digit after it: "\x1bC"
        // would be one escape, not ESC and C.
        QTest::newRow("byte then letter") << QByteArray("#027C")
                                          << QByteArray("\x1b"
                                                        "C");
        QTest::newRow("three bytes") << QByteArray("#027#091#065") << QByteArray("\x1b[A");
        // A group has exactly three digits, so "%#0271" gives %, ESC for 027, and a plain 1.
        QTest::newRow("attention F1: digit after the group") << QByteArray("%#0271")
                                                             << QByteArray("%\x1b"
                                                                           "1");
        QTest::newRow("hash as a byte") << QByteArray("%#027#035") << QByteArray("%\x1b#");
        QTest::newRow("byte 255") << QByteArray("#255") << QByteArray("\xff");
        QTest::newRow("plain text") << QByteArray("abc") << QByteArray("abc");
    }
    void decode() {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, action);
        COMPARE_BYTES(decodeStoredText(stored), action);
    }

    void modifierIndexOfTheBoxes() {
        // Shift, Alt, Ctrl in that order, as the key map numbers them: not a bit mask.
        QCOMPARE(modifierIndex(false, false, false), 0);
        QCOMPARE(modifierIndex(true, false, false), 1);
        QCOMPARE(modifierIndex(false, true, false), 2);
        QCOMPARE(modifierIndex(false, false, true), 3);
        // A bit mask would give 3 here and 4 for Ctrl alone. Single modifiers take 1 to 3, pairs 4
        // to 6.
        QCOMPARE(modifierIndex(true, true, false), 4);
        QCOMPARE(modifierIndex(true, false, true), 5);
        QCOMPARE(modifierIndex(false, true, true), 6);
        QCOMPARE(modifierIndex(true, true, true), 7);
    }

    void lists() {
        MappingLists l;
        l.rebuild({"Logon", "Signoff"});
        // The none entry and 75 keys: the last valid row is 75, so keyCode(76) below is one past
        // the end and falls back to 0.
        QCOMPARE(l.keyNames().size(), 76);
        QCOMPARE(l.keyNames().first(), NoneEntry);
        QCOMPARE(l.KeyListCodes.first(), 0);
        QCOMPARE(l.keyNames()[1], QByteArray("Backspace"));
        QCOMPARE(l.KeyListCodes[1], 8);
        QCOMPARE(l.keyNames().last(), QByteArray("'"));
        QCOMPARE(l.KeyListCodes.last(), 222);
        QCOMPARE(l.keyCode(-1), 0); // nothing selected: the lone-modifier entry
        QCOMPARE(l.keyCode(76), 0);

        QCOMPARE(l.lastFunctionEntry(), 53);
        // 1 none entry + 53 functions + 2 macros = 56. Macros start right after
        // lastFunctionEntry(), at row 54.
        QCOMPARE(l.functionNames().size(), 56);
        QCOMPARE(l.functionNames()[0], NoneEntry);
        QCOMPARE(l.functionNames()[1], QByteArray("Attn"));
        QCOMPARE(l.functionNames()[53], QByteArray("F24"));
        QCOMPARE(l.functionNames()[54], QByteArray("Macro:Logon"));
        QCOMPARE(l.functionNames()[55], QByteArray("Macro:Signoff"));
        COMPARE_BYTES(l.FunctionActions[0], "^");
        COMPARE_BYTES(l.FunctionActions[13], "\xff"); // End of Field
        COMPARE_BYTES(l.FunctionActions[14], "%\r");  // Enter

        // A rebuild forgets the old macros.
        l.rebuild({});
        QCOMPARE(l.functionNames().size(), 54);
    }

    // Every default binding that one of the 53 functions sends shows that function; the others
    // show "[NONE]".
    void defaultsShowTheirFunction_data() {
        QTest::addColumn<int>("modifier");
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("Enter") << 0 << 13 << QByteArray("Enter");
        QTest::newRow("Esc") << 0 << 27 << QByteArray("Attn");
        QTest::newRow("PageUp") << 0 << 33 << QByteArray("Page up");
        QTest::newRow("Print Screen") << 0 << 44 << QByteArray("System request");
        QTest::newRow("keypad plus") << 0 << 107 << QByteArray("Field exit");
        QTest::newRow("keypad minus") << 0 << 109 << QByteArray("Field minus");
        QTest::newRow("F10") << 0 << 121 << QByteArray("F10");
        QTest::newRow("Shift+Tab") << 1 << 9 << QByteArray("Field backspace");
        QTest::newRow("Shift+Enter") << 1 << 13 << QByteArray("New line");
        QTest::newRow("Shift+Left") << 1 << 37 << QByteArray("2X Cursor left");
        QTest::newRow("Shift+Insert") << 1 << 45 << QByteArray("Duplicate");
        QTest::newRow("Shift+F1") << 1 << 112 << QByteArray("F13");
        QTest::newRow("Shift+F12") << 1 << 123 << QByteArray("F24");
        // Key 0 is the slot for a modifier pressed and released alone. By modifierIndex() 2 is Alt
        // and 3 is Ctrl, and the two are crossed: lone Ctrl looks in 2:0, lone Alt in 3:0.
        QTest::newRow("lone Ctrl reads Alt's key 0") << 2 << 0 << QByteArray("Field exit");
        QTest::newRow("lone Alt reads Ctrl's key 0") << 3 << 0 << QByteArray("Error reset");
        QTest::newRow("Shift+Esc: not a function") << 1 << 27 << NoneEntry;
        QTest::newRow("Shift+Up: not a function") << 1 << 38 << NoneEntry;
        QTest::newRow("Shift+Down: not a function") << 1 << 40 << NoneEntry;
        QTest::newRow("Scroll Lock: not a function") << 0 << 145 << NoneEntry;
        QTest::newRow("unbound") << 3 << 65 << NoneEntry;
    }
    void defaultsShowTheirFunction() {
        QFETCH(int, modifier);
        QFETCH(int, key);
        QFETCH(QByteArray, shown);
        MappingLists l;
        l.rebuild({});
        // The default map gives the action, entryFor() its row, and the row its name. An action
        // that matches nothing lands on row 0, which reads NoneEntry.
        QCOMPARE(l.functionNames()[l.entryFor(defaults().actionAt(modifier, key))], shown);
    }

    void macroEntries() {
        MappingLists l;
        l.rebuild({"Logon", "Signoff"});
        // A macro is bound as "@" and its name but listed as "Macro:" and its name, so lookups
        // must use the bound form, not the text shown.
        COMPARE_BYTES(l.actionFor(55), "@Signoff");
        QCOMPARE(l.entryFor("@Signoff"), 55);
        QCOMPARE(l.entryFor("@Logon"), 54);
        // A macro that left the menu, and a plain action that names a macro entry's text.
        QCOMPARE(l.entryFor("@Gone"), 0);
        QCOMPARE(l.entryFor("Macro:Logon"), 0);
        // Both "^" and an empty action mean row 0, while actionFor(0) gives back only "^".
        QCOMPARE(l.entryFor("^"), 0);
        QCOMPARE(l.entryFor(""), 0);
        // An action that merely starts like a function is not that function.
        QCOMPARE(l.entryFor("\x1b[A\x1b[A"), 0);
        COMPARE_BYTES(l.actionFor(0), "^");
        COMPARE_BYTES(l.actionFor(-1), "^");
        // F24 is row 53, so F1 is row 30, and its action is %, ESC and 1.
        COMPARE_BYTES(l.actionFor(30), "%\x1b"
                                       "1");
    }
};

QTEST_GUILESS_MAIN(TestKeyMapDialogRules)
#include "test_key_map_dialog_rules.moc"
