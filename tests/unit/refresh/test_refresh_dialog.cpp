// The refresh dialog on the offscreen platform: what it shows when it opens and what it hands back
// through settingsText_ for each way of closing it.
#include "common/bytes.h"
#include "refresh/ui/refresh_dialog.h"
#include "tests/support/compare_bytes.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {

const QByteArray F5("\x1b"
                    "5");

// A dialog offering the given macros, opened (not modally: the test drives it) with `settings`.
struct Form {
    explicit Form(QList<QByteArray> macros = {"Logon", "Queue"}) {
        form.macroNames = [this] { return names; };
        names = std::move(macros);
    }
    void open(const QByteArray& settings) {
        form.hide(); // each opening activates the dialog afresh
        form.settingsText_ = settings;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    QByteArray okay() {
        form.okButton->click();
        return form.settingsText_;
    }
    void typeInterval(const QString& text) {
        form.intervalField->clear();
        QTest::keyClicks(form.intervalField, text);
    }

    QList<QByteArray> names;
    RefreshDialog form;
};

} // namespace

class TestRefreshDialog : public QObject {
    Q_OBJECT
private slots:
    void firstOpening() {
        Form f;
        f.open("010\x1b"
               "5");
        RefreshDialog& d = f.form;
        QCOMPARE(d.windowTitle(), QString("Start auto refresh"));
        QCOMPARE(d.size(), QSize(386, 499));
        QCOMPARE(d.intervalLabel->text(), QString("Refresh interval in seconds"));
        QCOMPARE(d.actionGroup->title(), QString("Function key to refresh with"));
        QCOMPARE(d.macroLabel->text(), QString("Macro"));
        QCOMPARE(d.okButton->text(), QString("Okay"));
        QCOMPARE(d.cancelButton->text(), QString("Cancel"));
        QVERIFY(d.intervalField->font().bold());
        QCOMPARE(d.intervalField->text(), QString("10"));
        QCOMPARE(d.intervalStepper->position(), 10);
        QVERIFY(d.choice(RefreshChoiceF5)->isChecked());
        QCOMPARE(d.macroChoice->count(), 2);
        QCOMPARE(d.macroChoice->currentText(), QString("Logon"));
        QVERIFY(!d.macroChoice->isEditable());
        // Interval 0 is no refresh, and the dialog says so.
        QCOMPARE(d.ZeroNote->text(), QString("0 = no auto refresh"));
        COMPARE_BYTES(f.okay(), "010\x1b"
                                "5");
        QVERIFY(!d.isVisible());
    }

    // Five columns filled top to bottom: six choices a column, the last column holding two.
    void choicesInFiveColumns() {
        Form f;
        f.open("");
        for (int i = 0; i < RefreshChoiceCount; ++i) {
            QRadioButton* item = f.form.choice(i);
            QCOMPARE(item->text(), QString::fromLatin1(RefreshChoices()[static_cast<size_t>(i)].caption));
            const QRadioButton* top = f.form.choice(i / 6 * 6);
            QCOMPARE(item->x(), top->x());
            if (i % 6 != 0)
                QVERIFY(item->y() > f.form.choice(i - 1)->y());
            else if (i > 0)
                QVERIFY(item->x() > f.form.choice(i - 6)->x());
        }
    }

    void macroChosen() {
        Form f;
        f.open("010\x1b"
               "5");
        f.form.choice(RefreshChoiceMacro)->click();
        f.form.macroChoice->setCurrentIndex(1);
        f.typeInterval("30");
        COMPARE_BYTES(f.okay(), "030@Queue");

        // Opened again with that macro: it is selected, and confirming keeps it although the radio
        // group shows F5, its last click (it is never set from the settings).
        f.form.choice(3)->click(); // F3
        f.form.choice(RefreshChoiceF5)->click();
        f.open("030@Queue");
        QCOMPARE(f.form.macroChoice->currentText(), QString("Queue"));
        QVERIFY(f.form.choice(RefreshChoiceF5)->isChecked());
        QCOMPARE(f.form.intervalField->text(), QString("30"));
        COMPARE_BYTES(f.okay(), "030@Queue");

        // Clicking a key before confirming replaces the macro.
        f.open("030@Queue");
        f.form.choice(3)->click();
        COMPARE_BYTES(f.okay(), "030\x1b"
                                "3");
    }

    // A macro that is no longer in the list: the action handed in stays unless something is clicked.
    void macroGoneKeepsTheAction() {
        Form f;
        f.open("005@Gone");
        QCOMPARE(f.form.macroChoice->currentText(), QString("Logon"));
        COMPARE_BYTES(f.okay(), "005@Gone");
    }

    void macroWithEmptyListIsCancelled() {
        Form f(QList<QByteArray>{});
        f.open("");
        QCOMPARE(f.form.macroChoice->count(), 0);
        f.form.choice(RefreshChoiceMacro)->click();
        COMPARE_BYTES(f.okay(), "*");
    }

    // Cancel, Esc and the close box all answer "*": closing never starts anything.
    void cancelEscapeAndCloseBox() {
        Form f;
        f.open("020\r");
        f.typeInterval("7");
        f.form.cancelButton->click();
        COMPARE_BYTES(f.form.settingsText_, "*");
        QVERIFY(!f.form.isVisible());

        f.open("020\r");
        QTest::keyClick(f.form.intervalField, Qt::Key_Escape);
        COMPARE_BYTES(f.form.settingsText_, "*");
        QVERIFY(!f.form.isVisible());

        f.open("020\r");
        f.typeInterval("7");
        f.form.choice(1)->click();
        f.form.close();
        COMPARE_BYTES(f.form.settingsText_, "*");
        QVERIFY(!f.form.isVisible());
    }

    void enterConfirms() {
        Form f;
        f.open("020\r");
        f.typeInterval("45");
        QTest::keyClick(f.form.intervalField, Qt::Key_Return);
        COMPARE_BYTES(f.form.settingsText_, "045\r");
        QVERIFY(!f.form.isVisible());
    }

    void emptyIntervalIsTen() {
        Form f;
        f.open("020\r");
        f.form.intervalField->clear();
        COMPARE_BYTES(f.okay(), "010\r");
    }

    // Only the numbers 0 to 999 can be typed.
    void fieldTakesDigitsOnly_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("sign") << "-5"
                              << "5";
        QTest::newRow("plus") << "+7"
                              << "7";
        QTest::newRow("letters") << "1a2b"
                                 << "12";
        QTest::newRow("blank") << " 9"
                               << "9";
        QTest::newRow("four digits") << "1234"
                                     << "123";
        QTest::newRow("zero") << "0"
                              << "0";
    }
    void fieldTakesDigitsOnly() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Form f;
        f.open("");
        f.typeInterval(typed);
        QCOMPARE(f.form.intervalField->text(), shown);
    }

    // The arrows step the field's number, within 0 to 999, from a number typed in too.
    void upDownSteps() {
        Form f;
        f.open("998\r");
        f.form.intervalStepper->upButton->click();
        f.form.intervalStepper->upButton->click();
        QCOMPARE(f.form.intervalField->text(), QString("999"));
        f.open("001\r");
        f.form.intervalStepper->downButton->click();
        f.form.intervalStepper->downButton->click();
        QCOMPARE(f.form.intervalField->text(), QString("0"));
        f.typeInterval("42");
        f.form.intervalStepper->upButton->click();
        QCOMPARE(f.form.intervalField->text(), QString("43"));
        COMPARE_BYTES(f.okay(), "043\r");
    }

    // Macro names are bytes; a name with a byte beyond ASCII comes back as the same bytes.
    void macroNameBytesRoundTrip() {
        const QByteArray name("Caf\xe9");
        Form f({name});
        f.open("");
        f.form.choice(RefreshChoiceMacro)->click();
        QCOMPARE(f.form.macroChoice->currentText(), QString::fromUtf8("Café"));
        COMPARE_BYTES(f.okay(), "010@" + name);
    }
};

QTEST_MAIN(TestRefreshDialog)
#include "test_refresh_dialog.moc"
