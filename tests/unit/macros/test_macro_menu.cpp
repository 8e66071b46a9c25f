// The Macro menu: its items from the file, the three columns, running an item, reloading, and the
// keyboard inside the columns.
#include "macros/ui/macro_menu.h"

#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

struct Runner : MacroRunner {
    void RunMacro(const QByteArray& name) override {
        runs << name;
        if (onRun)
            onRun();
    }
    QList<QByteArray> runs;
    std::function<void()> onRun;
};

struct Rig {
    explicit Rig(std::optional<QByteArray> content = std::nullopt) : file(std::move(content)) {
        macroMenu.readMacroFile = [this] { return file; };
    }
    QStringList captions() const {
        QStringList c;
        for (QAction* a : macroMenu.items())
            c << a->text();
        return c;
    }
    std::optional<QByteArray> file;
    Runner runner;
    QMenu menu{"&Macro"};
    MacroMenu macroMenu{&menu, runner};
};

QByteArray macros(int n) {
    QByteArray f;
    for (int i = 1; i <= n; ++i)
        f += "MACRO M" + QByteArray::number(i) + "\r\nSEND x\r\n";
    return f;
}

// A key press to whatever has the keyboard focus.
void press(Qt::Key key, const QString& text = {}) {
    QWidget* w = QApplication::focusWidget();
    QVERIFY(w);
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

} // namespace

class MacroMenuTest : public QObject {
    Q_OBJECT
private slots:
    void withoutAFileOnlyReload() {
        Rig rig;
        rig.macroMenu.setVisible(false);
        rig.macroMenu.loadFromMacroFile();
        QCOMPARE(rig.captions(), QStringList{"Reload macros"});
        QCOMPARE(rig.macroMenu.itemCount(), 1);
        QVERIFY(rig.macroMenu.isVisible());
        QVERIFY(rig.macroMenu.macroNames().isEmpty());
    }

    // A file that is there but cannot be read is said, once per build of the menu.
    void unreadableFileIsReported() {
        Rig rig;
        QStringList reports;
        rig.macroMenu.report = [&reports](const QString& message) { reports << message; };
        rig.macroMenu.readMacroFile = [] { return macrofile::FileRead::unreadableBecause("it is a folder"); };
        rig.macroMenu.loadFromMacroFile();
        QCOMPARE(rig.captions(), QStringList{"Reload macros"});
        QCOMPARE(reports, QStringList{"The macro file corvane.mac cannot be read: it is a folder"});
        rig.macroMenu.reloadFromMacroFile();
        QCOMPARE(reports.size(), 2);
        rig.macroMenu.readMacroFile = [] { return macrofile::FileRead(); }; // missing: no word
        rig.macroMenu.reloadFromMacroFile();
        QCOMPARE(reports.size(), 2);
    }

    void itemsAreTheHeadersAsWritten() {
        Rig rig("MACRO &Logon , signs on\r\nSEND x\r\nMACRO\r\nMACRO queue\r\nMACRO LOGON\r\n");
        rig.macroMenu.loadFromMacroFile();
        QCOMPARE(rig.captions(), (QStringList{"Reload macros", "&Logon", "queue", "LOGON"}));
        QCOMPARE(rig.macroMenu.macroNames(), (QList<QByteArray>{"&Logon", "queue", "LOGON"}));
        // An item runs its caption unchanged; the interpreter makes the name of it.
        rig.macroMenu.items()[1]->trigger();
        rig.macroMenu.items()[2]->trigger();
        QCOMPARE(rig.runner.runs, (QList<QByteArray>{"&Logon", "queue"}));
        // The button shows the caption without its marker.
        QCOMPARE(rig.macroMenu.button(1)->text(), QString("Logon"));
    }

    // Items 1 to 29 in the first column, 30 to 59 in the second, 60 on in the third.
    void columns_data() {
        QTest::addColumn<int>("macroCount");
        QTest::addColumn<QList<int>>("columns"); // of items 1, 29, 30, 59, 60 and the last, where they exist
        QTest::newRow("28 macros: one column of 29") << 28 << QList<int>{0, 0};
        QTest::newRow("29 macros: the 29th opens the second") << 29 << QList<int>{0, 0, 1};
        QTest::newRow("59 macros: the 59th opens the third") << 59 << QList<int>{0, 0, 1, 1, 2};
        QTest::newRow("100 macros: still three columns") << 100 << QList<int>{0, 0, 1, 1, 2, 2};
    }
    void columns() {
        QFETCH(int, macroCount);
        QFETCH(QList<int>, columns);
        Rig rig(macros(macroCount));
        rig.macroMenu.loadFromMacroFile();
        QCOMPARE(rig.macroMenu.itemCount(), macroCount + 1);
        QWidget* grid = rig.macroMenu.button(0)->parentWidget();
        grid->adjustSize();
        // Each column starts further right than the one before and lines its items up under its top.
        QList<int> lefts;
        for (int i = 0; i < rig.macroMenu.itemCount(); ++i) {
            const int x = rig.macroMenu.button(i)->x();
            if (lefts.isEmpty() || x > lefts.last())
                lefts << x;
            QCOMPARE(x, lefts[MacroMenu::columnOf(i + 1)]);
        }
        QCOMPARE(lefts.size(), MacroMenu::columnOf(macroCount + 1) + 1);
        const QList<int> positions{1, 29, 30, 59, 60, macroCount + 1};
        for (int k = 0; k < columns.size(); ++k)
            QCOMPARE(MacroMenu::columnOf(positions[k]), columns[k]);
        // A bar stands before each new column.
        const QList<QFrame*> bars = grid->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(bars.size(), lefts.size() - 1);
        for (int k = 0; k < bars.size(); ++k)
            QVERIFY(bars[k]->frameShape() == QFrame::VLine && bars[k]->x() < lefts[k + 1]);
    }

    // A file of thousands of macros: the third column has buttons for the rows that fit on the
    // screen and scrolls through the rest, by keys, by its scroll bar and by the wheel.
    void aLargeFileScrollsTheThirdColumn() {
        constexpr int count = 5000;
        Rig rig(macros(count));
        rig.macroMenu.loadFromMacroFile();
        QAction record("Record macro...");
        rig.macroMenu.setTrailingItem(&record);
        rig.menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&rig.menu));
        QVERIFY(QTest::qWaitFor([&] { return rig.macroMenu.button(0)->hasFocus(); }));
        QWidget* grid = rig.macroMenu.button(0)->parentWidget();
        const auto buttons = grid->findChildren<QPushButton*>();
        const int screenRows = rig.menu.screen()->availableGeometry().height() / buttons.first()->height();
        QVERIFY2(buttons.size() <= 59 + std::max(30, screenRows) + 1,
                 qPrintable(QString::number(buttons.size())));
        QVERIFY(rig.menu.height() <=
                rig.menu.screen()->availableGeometry().height() + 30 * buttons.first()->height());
        auto* bar = grid->findChild<QScrollBar*>("MacroScrollBar");
        QVERIFY(bar);
        QVERIFY(bar->isVisible());

        // Right twice to the third column, then Page Down and Down walk on past what it shows.
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        QVERIFY(rig.macroMenu.button(59)->hasFocus());
        QCOMPARE(QApplication::focusWidget()->property("text").toString(), QString("M59"));
        press(Qt::Key_PageDown);
        press(Qt::Key_PageDown);
        press(Qt::Key_PageDown);
        QVERIFY(bar->value() > 0);
        const QString afterPages = QApplication::focusWidget()->property("text").toString();
        press(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->property("text").toString(),
                 "M" + QString::number(afterPages.mid(1).toInt() + 1));
        // Home and End: the first macro, the item below the columns.
        press(Qt::Key_Home);
        QVERIFY(rig.macroMenu.button(0)->hasFocus());
        press(Qt::Key_End);
        QVERIFY(rig.macroMenu.trailingButton()->hasFocus());
        // The last macro is reached from the bottom of the third column; Return runs it.
        press(Qt::Key_Home);
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        const QString last = "M" + QString::number(count);
        for (int i = 0; i < count && QApplication::focusWidget()->property("text").toString() != last; ++i)
            press(Qt::Key_PageDown);
        QCOMPARE(QApplication::focusWidget()->property("text").toString(), last);
        QCOMPARE(bar->value(), bar->maximum());
        press(Qt::Key_Down);
        QVERIFY(rig.macroMenu.trailingButton()->hasFocus());
        // The scroll bar and the wheel move what the third column shows.
        bar->setValue(100);
        QCOMPARE(rig.macroMenu.button(59 + 100)->text(), QString("M159"));
        QCOMPARE(bar->value(), 100);
        QPushButton* shown = rig.macroMenu.button(59 + 100);
        QWheelEvent down(QPointF(5, 5), shown->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(shown, &down);
        QCOMPARE(bar->value(), 103);
        // A click runs what the button shows now.
        QTest::mouseClick(shown, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return rig.runner.runs.size() == 1; }));
        QCOMPARE(rig.runner.runs.last(), QByteArray("M162"));
    }

    // "Reload macros" replaces every item, itself included, while its own command runs.
    void reloadShowsTheEditedFile() {
        Rig rig("MACRO Old\r\n");
        rig.macroMenu.loadFromMacroFile();
        QPointer<QAction> reload = rig.macroMenu.items()[0];
        QPointer<QAction> old = rig.macroMenu.items()[1];
        rig.file = "MACRO New\r\nMACRO Newer\r\n";
        reload->trigger();
        QCOMPARE(rig.captions(), (QStringList{"Reload macros", "New", "Newer"}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!reload);
        QVERIFY(!old);
        // The columns are made when first needed, and the menu then shows one set, the new one.
        QVERIFY(rig.menu.actions().isEmpty());
        QCOMPARE(rig.macroMenu.button(2)->text(), QString("Newer"));
        QCOMPARE(rig.menu.actions().size(), 1);
        rig.macroMenu.removeItems();
        QCOMPARE(rig.macroMenu.itemCount(), 0);
        QVERIFY(rig.menu.actions().isEmpty());
    }

    void keyboardInsideTheColumns() {
        Rig rig(macros(30) + "MACRO &Queue\r\n");
        rig.macroMenu.loadFromMacroFile();
        rig.menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&rig.menu));
        QVERIFY(QTest::qWaitFor([&] { return rig.macroMenu.button(0)->hasFocus(); }));
        press(Qt::Key_Down);
        QVERIFY(rig.macroMenu.button(1)->hasFocus());
        press(Qt::Key_Up);
        press(Qt::Key_Up); // wraps to the bottom of the first column
        QVERIFY(rig.macroMenu.button(28)->hasFocus());
        press(Qt::Key_Right); // item 29 is the 29th of column 1; column 2 has 3 items
        QVERIFY(rig.macroMenu.button(31)->hasFocus());
        press(Qt::Key_End);
        QVERIFY(rig.macroMenu.button(31)->hasFocus());
        press(Qt::Key_Home);
        QVERIFY(rig.macroMenu.button(0)->hasFocus());
        press(Qt::Key_Tab); // as Down, never out of the menu
        QVERIFY(rig.macroMenu.button(1)->hasFocus());
        press(Qt::Key_Backtab);
        QVERIFY(rig.macroMenu.button(0)->hasFocus());
        // Left of the first column belongs to the menu (the menu bar's previous menu): the focus
        // stays in the menu.
        press(Qt::Key_Left);
        QVERIFY(rig.macroMenu.button(0)->hasFocus());
        QVERIFY(rig.menu.isVisible());
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !rig.runner.runs.isEmpty(); }));
        QCOMPARE(rig.runner.runs, QList<QByteArray>{"M1"});
        QVERIFY(!rig.menu.isVisible());
        // An access key runs its item at once.
        rig.menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitFor([&] { return rig.macroMenu.button(0)->hasFocus(); }));
        press(Qt::Key_Q, "q");
        QVERIFY(QTest::qWaitFor([&] { return rig.runner.runs.size() == 2; }));
        QCOMPARE(rig.runner.runs.last(), QByteArray("&Queue"));
        // Escape closes the menu and runs nothing.
        rig.menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitFor([&] { return rig.macroMenu.button(0)->hasFocus(); }));
        press(Qt::Key_Escape);
        QVERIFY(!rig.menu.isVisible());
        QCOMPARE(rig.runner.runs.size(), 2);
        // A click closes the menu before the macro runs.
        rig.menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&rig.menu));
        bool openWhileRunning = true;
        rig.runner.onRun = [&] { openWhileRunning = rig.menu.isVisible(); };
        QTest::mouseClick(rig.macroMenu.button(2), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return rig.runner.runs.size() == 3; }));
        QCOMPARE(rig.runner.runs.last(), QByteArray("M2"));
        QVERIFY(!openWhileRunning);
    }
    // An item that is no macro stands below the columns, behind a bar: the way down from a
    // column's last row and up from its first leads to it, letters stay the macros', it keeps its
    // caption up to date and outlives every reload.
    void itemBelowTheColumns() {
        Rig rig("MACRO M1\r\nMACRO Reports\r\n");
        rig.macroMenu.loadFromMacroFile();
        QAction record("Record macro...");
        int triggered = 0;
        QObject::connect(&record, &QAction::triggered, [&] { ++triggered; });
        rig.macroMenu.setTrailingItem(&record);
        QVERIFY(rig.macroMenu.trailingButton());
        QCOMPARE(rig.macroMenu.trailingButton()->text(), QString("Record macro..."));
        QCOMPARE(rig.macroMenu.itemCount(), 3);
        QCOMPARE(rig.macroMenu.macroNames(), (QList<QByteArray>{"M1", "Reports"}));

        rig.menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitFor([&] { return rig.macroMenu.button(0)->hasFocus(); }));
        press(Qt::Key_Up);
        QVERIFY(rig.macroMenu.trailingButton()->hasFocus());
        press(Qt::Key_Down);
        QVERIFY(rig.macroMenu.button(0)->hasFocus());
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        QVERIFY(rig.macroMenu.trailingButton()->hasFocus());
        press(Qt::Key_R, "r"); // not "Record macro...": access keys are the macros'
        QVERIFY(rig.macroMenu.trailingButton()->hasFocus());
        press(Qt::Key_Up);
        QVERIFY(rig.macroMenu.button(2)->hasFocus());
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return triggered == 1; }));
        QVERIFY(!rig.menu.isVisible());
        QVERIFY(rig.runner.runs.isEmpty());
        // From a macro, R walks the macros that start with it (Reports, then Reload macros), never
        // to the item below.
        rig.menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitFor([&] { return rig.macroMenu.button(0)->hasFocus(); }));
        press(Qt::Key_R, "r");
        QVERIFY(rig.macroMenu.button(2)->hasFocus());
        press(Qt::Key_R, "r");
        QVERIFY(rig.macroMenu.button(0)->hasFocus());
        press(Qt::Key_R, "r");
        press(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return rig.runner.runs.size() == 1; }));
        QCOMPARE(rig.runner.runs.last(), QByteArray("Reports"));
        QCOMPARE(triggered, 1);

        // End goes to the last item of the menu, the one below the columns, and Return there
        // runs it, not a macro.
        rig.menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitFor([&] { return rig.macroMenu.button(0)->hasFocus(); }));
        press(Qt::Key_End);
        QVERIFY(rig.macroMenu.trailingButton()->hasFocus());
        press(Qt::Key_End);
        QVERIFY(rig.macroMenu.trailingButton()->hasFocus());
        press(Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return triggered == 2; }));
        QCOMPARE(rig.runner.runs.size(), 1);
        // A disabled item below cannot take the focus: End stays with the macros then.
        record.setEnabled(false);
        rig.menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitFor([&] { return rig.macroMenu.button(0)->hasFocus(); }));
        press(Qt::Key_End);
        QVERIFY(rig.macroMenu.button(2)->hasFocus());
        press(Qt::Key_Escape);
        record.setEnabled(true);

        record.setText("Stop recording");
        QCOMPARE(rig.macroMenu.trailingButton()->text(), QString("Stop recording"));
        rig.macroMenu.reloadFromMacroFile();
        QVERIFY(rig.macroMenu.trailingButton());
        QCOMPARE(rig.macroMenu.trailingButton()->text(), QString("Stop recording"));
        QCOMPARE(rig.macroMenu.itemCount(), 3);
    }
};

QTEST_MAIN(MacroMenuTest)
#include "test_macro_menu.moc"
