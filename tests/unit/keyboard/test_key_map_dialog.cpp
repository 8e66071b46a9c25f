#include "keyboard/ui/key_map_dialog.h"
#include "keyboard_test_support.h"
#include "tests/support/scripted_user.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

namespace {

// The dialog over a default map, opened (not modally) with the macros of `macros`.
struct Fixture {
    Fixture() {
        map.applyDefaultBindings("RESET");
        dialog.macroNames = [this] { return macros; };
    }
    void open() {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    void selectKey(const QString& name) {
        const int i = dialog.keyChoice->findText(name);
        QVERIFY2(i >= 0, qPrintable(name));
        dialog.keyChoice->setCurrentIndex(i);
    }
    void selectFunction(const QString& name) {
        const int i = dialog.actionChoice->findText(name);
        QVERIFY2(i >= 0, qPrintable(name));
        dialog.actionChoice->setCurrentIndex(i);
    }
    void check(QCheckBox* box, bool on) {
        if (box->isChecked() != on)
            box->click();
    }
    QString shown() const { return dialog.actionChoice->currentText(); }

    KeyMap map;
    ScriptedUser user;
    QList<QByteArray> macros;
    KeyMapDialog dialog{map, user};
};

} // namespace

class TestKeymapDialog : public QObject {
    Q_OBJECT
private slots:
    void window() {
        Fixture f;
        QCOMPARE(f.dialog.windowTitle(), QString("Corvane keyboard mapping"));
        QCOMPARE(f.dialog.size(), QSize(404, 350));
        const Qt::WindowFlags flags = f.dialog.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QStringList headings;
        for (QGroupBox* box : f.dialog.findChildren<QGroupBox*>())
            headings << box->title();
        QCOMPARE(headings, (QStringList{"Modifer(s)", "Keyboard key", "AS/400 function or macro"}));
        QCOMPARE(f.dialog.shiftBox->text(), QString("Shift"));
        QCOMPARE(f.dialog.altBox->text(), QString("Alt"));
        QCOMPARE(f.dialog.ctrlBox->text(), QString("Ctrl"));
        QCOMPARE(f.dialog.applyButton->text(), QString("Apply change"));
        QCOMPARE(f.dialog.restoreDefaultsButton->text(), QString("Restore defaults"));
        QCOMPARE(f.dialog.exitButton->text(), QString("Exit"));
        // Picked from, never typed into; 15 rows at a time.
        QVERIFY(!f.dialog.keyChoice->isEditable());
        QVERIFY(!f.dialog.actionChoice->isEditable());
        QCOMPARE(f.dialog.actionChoice->maxVisibleItems(), 15);
        // The buttons stand in a row along the bottom, left to right.
        QCOMPARE(f.dialog.applyButton->y(), f.dialog.exitButton->y());
        QVERIFY(f.dialog.applyButton->x() < f.dialog.restoreDefaultsButton->x() &&
                f.dialog.restoreDefaultsButton->x() < f.dialog.exitButton->x());
    }

    void openingBuildsTheListsAndShowsNone() {
        Fixture f;
        f.macros = {"Logon"};
        f.dialog.ctrlBox->setChecked(true); // bound to Error reset with key 0, yet not shown yet
        f.open();
        QCOMPARE(f.dialog.keyChoice->count(), 76);
        QCOMPARE(f.dialog.keyChoice->currentText(), QString("[NONE]"));
        QCOMPARE(f.dialog.actionChoice->count(), 55);
        QCOMPARE(f.dialog.actionChoice->itemText(54), QString("Macro:Logon"));
        QCOMPARE(f.shown(), QString("[NONE]"));
        // Reopening rebuilds: a macro added since appears.
        f.dialog.close();
        f.macros = {"Logon", "Signoff"};
        f.open();
        QCOMPARE(f.dialog.actionChoice->count(), 56);
        QVERIFY(f.dialog.ctrlBox->isChecked()); // the boxes keep their state
    }

    void showMapping_data() {
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Ctrl alone: lone Alt's Error reset") << false << false << true << "[NONE]"
                                                            << "Error reset";
        QTest::newRow("Alt alone: lone Ctrl's Field exit") << false << true << false << "[NONE]"
                                                           << "Field exit";
        QTest::newRow("PageUp") << false << false << false << "PageUp"
                                << "Page up";
        QTest::newRow("Shift+F1") << true << false << false << "F1"
                                  << "F13";
        QTest::newRow("Shift+Up: not one of the functions") << true << false << false << "Up"
                                                            << "[NONE]";
        QTest::newRow("Shift+Tab") << true << false << false << "Tab/Backtab"
                                   << "Field backspace";
        QTest::newRow("Home is shown though it never acts") << false << false << false << "Home"
                                                            << "Home";
        QTest::newRow("Shift+Alt+Ctrl+Z unbound") << true << true << true << "Z"
                                                  << "[NONE]";
    }
    void showMapping() {
        QFETCH(bool, shift);
        QFETCH(bool, alt);
        QFETCH(bool, ctrl);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        Fixture f;
        f.open();
        // The key first, then the boxes, and the other way round: each change shows the binding.
        f.selectKey(key);
        f.check(f.dialog.shiftBox, shift);
        f.check(f.dialog.altBox, alt);
        f.check(f.dialog.ctrlBox, ctrl);
        QCOMPARE(f.shown(), shown);
        f.selectKey("[NONE]");
        f.selectKey(key);
        QCOMPARE(f.shown(), shown);
    }

    // Applying "[NONE]" stores "^", which swallows the key, unlike an empty entry.
    void applyNoneStoresCaret() {
        Fixture f;
        f.open();
        f.check(f.dialog.shiftBox, true);
        f.selectKey("Tab/Backtab");
        QCOMPARE(f.shown(), QString("Field backspace"));
        f.selectFunction("[NONE]");
        f.dialog.applyButton->click();
        COMPARE_BYTES(f.map.actionAt(1, 9), "^");
        f.selectKey("[NONE]");
        f.selectKey("Tab/Backtab");
        QCOMPARE(f.shown(), QString("[NONE]"));
    }

    void applyFunctionAndMacro() {
        Fixture f;
        f.macros = {"Logon"};
        f.open();
        f.check(f.dialog.ctrlBox, true);
        f.selectKey("A");
        f.selectFunction("F3");
        f.dialog.applyButton->click();
        COMPARE_BYTES(f.map.actionAt(3, 65), "%\x1b"
                                             "3");
        f.selectFunction("Macro:Logon");
        f.dialog.applyButton->click();
        COMPARE_BYTES(f.map.actionAt(3, 65), "@Logon");
        // The macro leaves the menu: the slot shows "[NONE]" but still names it.
        f.dialog.close();
        f.macros.clear();
        f.open();
        f.selectKey("A");
        QCOMPARE(f.shown(), QString("[NONE]"));
        COMPARE_BYTES(f.map.actionAt(3, 65), "@Logon");
        QVERIFY(f.user.messages().isEmpty()); // applying asks nothing and says nothing
    }

    // Right after opening the key list stands on "[NONE]": the lone-modifier entry of the boxes.
    void applyRightAfterOpeningBindsKeyZero() {
        Fixture f;
        f.open();
        f.check(f.dialog.shiftBox, true);
        f.selectFunction("Attn");
        f.dialog.applyButton->click();
        COMPARE_BYTES(f.map.actionAt(1, 0), "\x01");
    }

    void restoreDefaults_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No changes nothing") << false;
        QTest::newRow("Yes empties and writes the defaults") << true;
    }
    void restoreDefaults() {
        QFETCH(bool, yes);
        Fixture f;
        f.map.setActionAt(3, 65, "@Logon"); // a key without a default
        f.map.setActionAt(0, 112, "^");     // a removed default
        f.open();
        f.selectKey("F1");
        QCOMPARE(f.shown(), QString("[NONE]"));
        f.user.answerConfirm(yes);
        f.dialog.restoreDefaultsButton->click();
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Confirm), QStringList{"Restore keyboard defaults?"});
        COMPARE_BYTES(f.map.actionAt(3, 65), yes ? "" : "@Logon");
        COMPARE_BYTES(f.map.actionAt(0, 112), yes ? "%\x1b"
                                                    "1"
                                                  : "^");
        QCOMPARE(f.shown(), yes ? QString("F1") : QString("[NONE]"));
    }

    void exitAndCloseBoxAccept() {
        Fixture f;
        f.open();
        f.dialog.exitButton->click();
        QVERIFY(!f.dialog.isVisible());
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        f.open();
        f.dialog.reject(); // Esc and the close box
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TestKeymapDialog)
#include "test_key_map_dialog.moc"
