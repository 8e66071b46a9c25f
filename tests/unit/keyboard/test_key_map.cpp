#include "keyboard/key_map.h"
#include "keyboard_test_support.h"

#include <QTest>

class TestKeyMap : public QObject {
    Q_OBJECT
private slots:
    void defaults_data() {
        QTest::addColumn<int>("modifier");
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("action");
        const auto row = [](const char* name, int m, int k, const QByteArray& a) {
            QTest::newRow(name) << m << k << a;
        };
        row("Backspace", 0, vk::Backspace, "\x08");
        row("Tab", 0, vk::Tab, "\x09");
        row("Enter", 0, vk::Enter, "%\x0d");
        row("Esc: Attn", 0, vk::Esc, "\x01");
        row("Page Up", 0, vk::PageUp, "%\x02");
        row("Page Down", 0, vk::PageDown, "%\x04");
        row("Home", 0, vk::Home, "%\x0f");
        row("Left", 0, vk::Left, "\x1b[D");
        row("Up", 0, vk::Up, "\x1b[A");
        row("Right", 0, vk::Right, "\x1b[C");
        row("Down", 0, vk::Down, "\x1b[B");
        row("Print Screen: System request", 0, vk::PrintScreen, "%\x1bS");
        row("Insert", 0, vk::Insert, "\x1bI");
        row("Delete", 0, vk::Delete, "\x7f");
        row("keypad plus: Field exit", 0, vk::PadPlus, "\x0b");
        row("keypad minus: Field minus", 0, vk::PadMinus, "\x1bM");
        const char fkeys[] = "1234567890-=";
        for (int i = 0; i < 12; ++i)
            QTest::addRow("F%d", i + 1) << 0 << vk::F1 + i << QByteArray("%\x1b") + fkeys[i];
        row("Scroll Lock", 0, vk::ScrollLock, "%\x1bH");
        row("Shift+Tab: Field backspace", 1, vk::Tab, "\x1b\x09");
        row("Shift+Enter: New line", 1, vk::Enter, "\x1b\x0a");
        row("Shift+Esc", 1, vk::Esc, "\x1b");
        row("Shift+Left", 1, vk::Left, "\x1b[D\x1b[D");
        row("Shift+Up", 1, vk::Up, "\x1b[A\x1b[A");
        row("Shift+Right", 1, vk::Right, "\x1b[C\x1b[C");
        row("Shift+Down", 1, vk::Down, "\x1b[B\x1b[B");
        row("Shift+Print Screen: Print", 1, vk::PrintScreen, "%\x1bP");
        row("Shift+Insert: Duplicate", 1, vk::Insert,
            "\x1b"
            "D");
        const char shifted[] = "!@#$%^&*()_+";
        for (int i = 0; i < 12; ++i)
            QTest::addRow("Shift+F%d: F%d", i + 1, i + 13)
                << 1 << vk::F1 + i << QByteArray("%\x1b") + shifted[i];
        row("Alt row, key 0 (lone Ctrl): Field exit", 2, vk::LoneModifier, "\x0b");
        row("Ctrl row, key 0 (lone Alt): Error reset", 3, vk::LoneModifier, "\x1bR");
    }
    void defaults() {
        QFETCH(int, modifier);
        QFETCH(int, key);
        QFETCH(QByteArray, action);
        KeyMap map;
        map.applyDefaultBindings("RESET");
        COMPARE_BYTES(map.actionAt(modifier, key), action);
    }

    void defaultsAreTheOnlyBindings() {
        KeyMap map;
        map.applyDefaultBindings("RESET");
        int bound = 0;
        for (int m = 0; m < KeyMap::Modifiers; ++m)
            for (int k = 0; k < KeyMap::Keys; ++k)
                bound += map.actionAt(m, k).isEmpty() ? 0 : 1;
        QCOMPARE(bound, 52);
        // Keys that look as if they should be bound but are not.
        QVERIFY(map.actionAt(3, vk::Ctrl).isEmpty()); // Ctrl's own key-down
        QVERIFY(map.actionAt(2, vk::Alt).isEmpty());
        QVERIFY(map.actionAt(1, vk::LoneModifier).isEmpty());
        QVERIFY(map.actionAt(0, vk::LoneModifier).isEmpty());
        QVERIFY(map.actionAt(0, vk::End).isEmpty()); // End
    }

    void startsEmpty() {
        KeyMap map;
        QVERIFY(map.actionAt(0, vk::Enter).isEmpty());
        QVERIFY(map.actionAt(3, vk::LoneModifier).isEmpty());
    }

    // The user bound Ctrl+A and changed F1; then the defaults are written with a mode.
    void applyDefaultBindingsMode_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("userBindingKept");
        QTest::newRow("RESET empties first") << QByteArray("RESET") << false;
        QTest::newRow("empty mode keeps it") << QByteArray() << true;
        QTest::newRow("lower-case reset is no reset") << QByteArray("reset") << true;
        QTest::newRow("RESET with a blank is no reset") << QByteArray("RESET ") << true;
    }
    void applyDefaultBindingsMode() {
        QFETCH(QByteArray, mode);
        QFETCH(bool, userBindingKept);
        KeyMap map;
        map.applyDefaultBindings("RESET");
        map.setActionAt(3, vk::A, "@Logon");
        map.setActionAt(0, vk::F1, "^");
        map.applyDefaultBindings(mode);
        COMPARE_BYTES(map.actionAt(3, vk::A), userBindingKept ? QByteArray("@Logon") : QByteArray());
        COMPARE_BYTES(map.actionAt(0, vk::F1), "%\x1b"
                                               "1");
    }

    void setAndGetAnyByte() {
        KeyMap map;
        const QByteArray action("\x00\xff%@^\x1b", 6);
        map.setActionAt(7, 222, action);
        COMPARE_BYTES(map.actionAt(7, 222), action);
        map.setActionAt(7, 222, QByteArray());
        QVERIFY(map.actionAt(7, 222).isEmpty());
    }

    void outOfRange_data() {
        QTest::addColumn<int>("modifier");
        QTest::addColumn<int>("key");
        QTest::newRow("modifier 8") << 8 << 0;
        QTest::newRow("key 223") << 0 << 223;
        QTest::newRow("negative modifier") << -1 << 13;
        QTest::newRow("negative key") << 0 << -1;
        QTest::newRow("key 65535") << 7 << 65535;
    }
    void outOfRange() {
        QFETCH(int, modifier);
        QFETCH(int, key);
        KeyMap map;
        map.applyDefaultBindings("RESET");
        map.setActionAt(modifier, key, "X");
        QVERIFY(map.actionAt(modifier, key).isEmpty());
        // Nothing in range was written instead.
        int bound = 0;
        for (int m = 0; m < KeyMap::Modifiers; ++m)
            for (int k = 0; k < KeyMap::Keys; ++k)
                bound += map.actionAt(m, k) == "X" ? 1 : 0;
        QCOMPARE(bound, 0);
    }

    void keyMapRowOfModifiers_data() {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<int>("index");
        QTest::newRow("none") << 0u << 0;
        QTest::newRow("Shift") << unsigned(ssShift) << 1;
        QTest::newRow("Alt") << unsigned(ssAlt) << 2;
        QTest::newRow("Ctrl") << unsigned(ssCtrl) << 3;
        QTest::newRow("Shift+Alt") << unsigned(ssShift | ssAlt) << 4;
        QTest::newRow("Shift+Ctrl") << unsigned(ssShift | ssCtrl) << 5;
        QTest::newRow("Alt+Ctrl") << unsigned(ssAlt | ssCtrl) << 6;
        QTest::newRow("Shift+Alt+Ctrl") << unsigned(ssShift | ssAlt | ssCtrl) << 7;
        QTest::newRow("Shift+left button") << unsigned(ssShift | ssLeft) << 0;
        QTest::newRow("Ctrl+right button") << unsigned(ssCtrl | ssRight) << 0;
        QTest::newRow("Alt+middle button") << unsigned(ssAlt | ssMiddle) << 0;
        QTest::newRow("all three, double click") << unsigned(ssShift | ssAlt | ssCtrl | ssDouble) << 0;
        QTest::newRow("left button alone") << unsigned(ssLeft) << 0;
        QTest::newRow("unknown bit") << (unsigned(ssCtrl) | 0x100u) << 0;
    }
    void keyMapRowOfModifiers() {
        QFETCH(unsigned, flags);
        QFETCH(int, index);
        QCOMPARE(keyMapRow(flags), index);
    }

    void anyMouseFlagGivesZero() {
        for (unsigned mods = 0; mods < 8; ++mods)
            for (unsigned mouse = 1; mouse < 16; ++mouse)
                QVERIFY2(keyMapRow(mods | mouse << 3) == 0,
                         qPrintable(QString("flags %1").arg(mods | mouse << 3)));
    }

    void functionKeyBytesOfNames_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("bytes");
        const char* fnames[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
        const char fkeys[] = "1234567890-=";
        for (int i = 0; i < 12; ++i)
            QTest::newRow(fnames[i]) << QByteArray(fnames[i]) << QByteArray("\x1b") + fkeys[i];
        const char* snames[] = {"F13", "F14", "F15", "F16", "F17", "F18",
                                "F19", "F20", "F21", "F22", "F23", "F24"};
        const char shifted[] = "!@#$%^&*()_+";
        for (int i = 0; i < 12; ++i)
            QTest::newRow(snames[i]) << QByteArray(snames[i]) << QByteArray("\x1b") + shifted[i];
        const auto row = [](const char* n, const QByteArray& b) { QTest::newRow(n) << QByteArray(n) << b; };
        row("NEWLINE", "\x1b\x0a");
        row("RESET", "\x1bR");
        row("BACKTAB", "\x1b\x09");
        row("UP", "\x1b[A");
        row("DOWN", "\x1b[B");
        row("RIGHT", "\x1b[C");
        row("LEFT", "\x1b[D");
        row("ENTER", "\x0d");
        row("PAGEDOWN", "\x04");
        row("PAGEDN", "\x04");
        row("MORE", "\x04");
        row("PGDN", "\x04");
        row("PAGEUP", "\x02");
        row("PGUP", "\x02");
        row("TAB", "\x09");
        row("FIELD EXIT", "\x0b");
        row("FLDXIT", "\x0b");
        // Near misses: the lookup is exact, case-sensitive and whole.
        row("f1", "");
        row("F01", "");
        row("", "");
        row("EXIT", "");
        row("FIELDEXIT", "");
        row("FIELD  EXIT", "");
        row("F1 ", "");
        row(" F1", "");
        row("F25", "");
        row("F0", "");
        row("Enter", "");
        row("PAGE DOWN", "");
        QTest::newRow("F1 with a NUL") << QByteArray("F1\0", 3) << QByteArray();
    }
    void functionKeyBytesOfNames() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bytes);
        COMPARE_BYTES(functionKeyBytes(name), bytes);
    }

    void fkeyTableOrder() {
        const QList<QByteArray> names = {"F1",   "F2",     "F3",   "F4",    "F5",         "F6",      "F7",
                                         "F8",   "F9",     "F10",  "F11",   "F12",        "NEWLINE", "F13",
                                         "F14",  "F15",    "F16",  "F17",   "F18",        "F19",     "F20",
                                         "F21",  "F22",    "F23",  "F24",   "RESET",      "BACKTAB", "UP",
                                         "DOWN", "RIGHT",  "LEFT", "ENTER", "PAGEDOWN",   "PAGEDN",  "MORE",
                                         "PGDN", "PAGEUP", "PGUP", "TAB",   "FIELD EXIT", "FLDXIT"};
        QCOMPARE(qsizetype(FkeyTable.size()), names.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            QCOMPARE(QByteArray(FkeyTable[i].name), names[i]);
            // The first 31 rows are stored without their ESC.
            QCOMPARE(FkeyTable[i].stored[0] == '\x1b', false);
            QCOMPARE(functionKeyBytes(names[i]).startsWith('\x1b'), i < FkeyEscRows);
        }
    }
};

QTEST_GUILESS_MAIN(TestKeyMap)
#include "test_key_map.moc"
