// Every window the main window makes (its dialogs, the keypad, the help), on the offscreen platform
// at the default font: each caption shows whole inside its frame; and every dialog and box the
// program shows is a fixed dialog with a close box only.
#include "app/main_window.h"
#include "app/qt_user_port.h"
#include "common/qt_event_pump.h"
#include "common/window_flags.h"
#include "keyboard/ui/keypad.h"
#include "settings/ui/help_window.h"
#include "tests/support/scripted_user.h"
#include "tests/support/when_modal.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString nameOf(const QWidget* w) {
    return QString("%1 %2 \"%3\"")
        .arg(w->window()->objectName(), w->metaObject()->className(), w->objectName());
}

// Where the style draws a button's text, and how wide the text is.
struct TextRoom {
    int textWidth = 0;
    QRect room;
};

TextRoom roomOf(const QAbstractButton* b) {
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    option.icon = b->icon();
    option.iconSize = b->iconSize();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(b))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(b))
        element = QStyle::SE_RadioButtonContents;
    else if (auto* push = qobject_cast<const QPushButton*>(b); push && push->isFlat())
        option.features |= QStyleOptionButton::Flat;
    TextRoom t;
    t.room = b->style()->subElementRect(element, &option, b);
    t.textWidth = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width();
    return t;
}

// The title's rectangle as the style places it; it must lie inside the box.
QRect titleRect(const QGroupBox* box) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = Qt::Alignment(box->alignment());
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}

// A dialog with a title and a close box only (Qt adds the system menu that goes with the close box).
bool fixedDialogFlags(Qt::WindowFlags flags) {
    return (flags & Qt::WindowType_Mask) == Qt::Dialog &&
           (flags & windowflags::FixedDialog) == windowflags::FixedDialog &&
           !(flags &
             (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
}

// Every caption of a window that does not show whole: "what: text width / room".
QStringList cutCaptions(QWidget* window) {
    QStringList cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || label->wordWrap())
                continue;
            const QSize text = label->fontMetrics().size(Qt::TextShowMnemonic, label->text());
            const QRect room = label->contentsRect();
            if (text.width() > room.width() || text.height() > room.height())
                cut << QString("%1: %2x%3 in %4x%5")
                           .arg(nameOf(w))
                           .arg(text.width())
                           .arg(text.height())
                           .arg(room.width())
                           .arg(room.height());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty())
                continue;
            const TextRoom t = roomOf(button);
            if (t.textWidth > t.room.width())
                cut << QString("%1 \"%2\": %3 in %4")
                           .arg(nameOf(w), button->text())
                           .arg(t.textWidth)
                           .arg(t.room.width());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            if (box->title().isEmpty())
                continue;
            const QRect title = titleRect(box);
            if (!box->rect().contains(title))
                cut << QString("%1 \"%2\": title %3..%4 in 0..%5")
                           .arg(nameOf(w), box->title())
                           .arg(title.left())
                           .arg(title.right())
                           .arg(box->width() - 1);
        }
    }
    return cut;
}

} // namespace

class DialogLayoutTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    static void makeEveryDialog(MainWindow& main) {
        QVERIFY(main.keyMapDialog() && main.connectDialog() && main.screenOptions() && main.aboutDialog() &&
                main.refreshDialog());
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir::setCurrent(dir_.path()));
    }

    void everyCaptionShowsWhole() {
        ScriptedUser user;
        QtEventPump pump;
        MainWindow main({}, user, pump);
        // The help window and the dialogs are made at their first opening.
        main.action("helpTopicsItem")->trigger();
        QVERIFY(main.help());
        main.help()->hide();
        makeEveryDialog(main);
        QList<QWidget*> windows;
        for (QWidget* w : main.findChildren<QWidget*>())
            if (w->isWindow() && !qobject_cast<QMenu*>(w))
                windows << w;
        QVERIFY(windows.size() >= 7);
        QVERIFY(windows.contains(main.help()));
        QStringList cut;
        for (QWidget* w : windows) {
            // Shown, so that layouts and style sheets have done their work.
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            cut << cutCaptions(w);
            w->hide();
        }
        if (!cut.isEmpty())
            qWarning().noquote() << "cut:\n  " + cut.join("\n  ");
        QCOMPARE(cut, QStringList());
    }

    // Every dialog the main window makes, and every box the user port shows, has the flags of a
    // fixed dialog with a close box only, and a size of its own that cannot change.
    void everyDialogIsFixedWithACloseBoxOnly() {
        ScriptedUser user;
        QtEventPump pump;
        MainWindow main({}, user, pump);
        makeEveryDialog(main);
        int dialogs = 0;
        for (QDialog* d : main.findChildren<QDialog*>()) {
            if (d == main.keypad())
                continue;
            ++dialogs;
            QVERIFY2(fixedDialogFlags(d->windowFlags()), qPrintable(d->objectName()));
            QCOMPARE(d->minimumSize(), d->maximumSize());
        }
        QCOMPARE(dialogs, 5);
        QCOMPARE(main.keypad()->windowFlags() & ~Qt::WindowSystemMenuHint, windowflags::ToolWindow);
        QCOMPARE(main.keypad()->minimumSize(), main.keypad()->maximumSize());
    }

    void boxesAreFixedWithACloseBoxOnly_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("error") << "error";
        QTest::newRow("info") << "info";
        QTest::newRow("confirm") << "confirm";
        QTest::newRow("input") << "input";
    }
    void boxesAreFixedWithACloseBoxOnly() {
        QFETCH(QString, kind);
        QWidget owner;
        owner.show();
        QtUserPort port;
        port.setParent(&owner);
        Qt::WindowFlags flags;
        bool fixed = false;
        QString title;
        whenModal<QDialog>([&](QDialog* box) {
            flags = box->windowFlags();
            title = box->windowTitle();
            fixed = box->minimumSize() == box->maximumSize() && box->minimumSize() == box->size();
            box->reject();
        });
        if (kind == "error")
            port.error("Unable to connect to as400a");
        else if (kind == "info")
            port.info("Macro Logon paused.");
        else if (kind == "confirm")
            QVERIFY(!port.confirm("Disconnect?"));
        else
            QVERIFY(!port.input("Corvane", "Application title", "Corvane"));
        QVERIFY(fixedDialogFlags(flags));
        QVERIFY(fixed);
        // The program's name as it is written, never the binary's "corvane".
        QCOMPARE(title, QString("Corvane"));
    }
};

QTEST_MAIN(DialogLayoutTest)
#include "dialog_layout_test.moc"
