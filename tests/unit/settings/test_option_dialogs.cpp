#include "settings/ui/about_dialog.h"
#include "settings/ui/help_window.h"
#include "settings/ui/screen_options_dialog.h"
#include "settings_test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <optional>

Q_DECLARE_METATYPE(std::optional<QByteArray>)

// How the screen options dialog is left.
enum class Leave { Okay, Cancel, CloseBox, Escape };
Q_DECLARE_METATYPE(Leave)

namespace {

struct Choice {
    std::optional<QByteArray> result;
    bool s1Shown = false; // "S1  Green screen" was selected when the dialog opened
};

// One Options > Screen as the main window runs it: `pick` (0 or 1, or -1 for none) is clicked in
// the radio group, then the dialog is left by `leave`.
Choice chooseScreen(ScreenOptionsDialog& dialog, const QByteArray& current, int pick, Leave leave) {
    Choice c;
    QTimer::singleShot(0, &dialog, [&] {
        c.s1Shown = dialog.greenItem->isChecked() && !dialog.windowsItem->isChecked();
        if (pick == 0)
            QTest::mouseClick(dialog.greenItem, Qt::LeftButton);
        if (pick == 1)
            QTest::mouseClick(dialog.windowsItem, Qt::LeftButton);
        switch (leave) {
        case Leave::Okay:
            QTest::mouseClick(dialog.okButton, Qt::LeftButton);
            break;
        case Leave::Cancel:
            QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
            break;
        case Leave::CloseBox:
            dialog.close();
            break;
        case Leave::Escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        }
        if (dialog.isVisible()) {
            QTest::qFail("the dialog stayed open", __FILE__, __LINE__);
            dialog.reject();
        }
    });
    c.result = dialog.chooseScreenType(current);
    return c;
}

// Every anchor name and every internal link target of a document.
void collectAnchors(const QTextDocument& doc, QSet<QString>& names, QSet<QString>& links) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            for (const QString& name : f.anchorNames())
                names.insert(name);
            if (f.anchorHref().startsWith('#'))
                links.insert(f.anchorHref().mid(1));
        }
}

// The top of the block that holds the anchor `name`, in document pixels; -1 when there is none.
int anchorTop(const HelpWindow& help, const QString& name) {
    const QTextDocument& doc = *help.browser()->document();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(name))
                return qRound(doc.documentLayout()->blockBoundingRect(block).top());
    return -1;
}

} // namespace

class TestOptionDialogs : public QObject {
    Q_OBJECT
private slots:
    // --- screen options ----------------------------------------------------------------------

    void screenOptionsWindow() {
        ScreenOptionsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Corvane screen options"));
        QCOMPARE(dialog.size(), QSize(250, 177));
        QCOMPARE(dialog.screenTypeGroup->title(), QString("Select screen type"));
        QCOMPARE(dialog.greenItem->text(), QString("S1  Green screen"));
        QCOMPARE(dialog.windowsItem->text(), QString("S2  Windows screen"));
        QCOMPARE(dialog.okButton->text(), QString("&Okay"));
        QCOMPARE(dialog.cancelButton->text(), QString("&Cancel"));
        COMPARE_BYTES(dialog.chosenScreenType, "S1");
    }

    void screenType_data() {
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<int>("pick");
        QTest::addColumn<Leave>("leave");
        QTest::addColumn<std::optional<QByteArray>>("expected");
        const std::optional<QByteArray> none;
        for (const QByteArray& current : {QByteArray("S1"), QByteArray("S2")}) {
            const char* c = current.constData();
            QTest::addRow("%s, S2 picked, Cancel", c) << current << 1 << Leave::Cancel << none;
            QTest::addRow("%s, S2 picked, close box", c) << current << 1 << Leave::CloseBox << none;
            QTest::addRow("%s, S2 picked, Esc", c) << current << 1 << Leave::Escape << none;
        }
        QTest::newRow("S1, Okay at once: unchanged") << QByteArray("S1") << -1 << Leave::Okay << none;
        // The radio group is not set from the current type: it opens on S1 the first time.
        QTest::newRow("S2, Okay at once: green screen")
            << QByteArray("S2") << -1 << Leave::Okay << std::optional<QByteArray>("S1");
        QTest::newRow("S1, S2 picked, Okay")
            << QByteArray("S1") << 1 << Leave::Okay << std::optional<QByteArray>("S2");
        // Any type but S2 draws the green screen, yet the type still changes to what was picked.
        QTest::newRow("S3, S1 picked, Okay")
            << QByteArray("S3") << 0 << Leave::Okay << std::optional<QByteArray>("S1");
    }
    void screenType() {
        QFETCH(QByteArray, current);
        QFETCH(int, pick);
        QFETCH(Leave, leave);
        QFETCH(std::optional<QByteArray>, expected);
        ScreenOptionsDialog dialog;
        const Choice c = chooseScreen(dialog, current, pick, leave);
        QVERIFY2(c.s1Shown, "the first opening shows S1");
        QCOMPARE(c.result.has_value(), expected.has_value());
        if (expected)
            COMPARE_BYTES(*c.result, *expected);
        // The main window reads the type back from screenType_; leaving without Okay keeps it.
        COMPARE_BYTES(dialog.screenType_, expected.value_or(current));
    }

    // The dialog lives for the whole run and keeps its own choice between openings.
    void choiceKeptBetweenOpenings() {
        ScreenOptionsDialog dialog;
        Choice c = chooseScreen(dialog, "S1", 1, Leave::Okay);
        QVERIFY(c.result == QByteArray("S2"));
        c = chooseScreen(dialog, "S2", -1, Leave::Okay);
        QVERIFY2(!c.s1Shown, "S2 is still selected");
        QVERIFY2(!c.result, "choosing S2 again changes nothing");
        // A pick that is then cancelled still moves the group's own choice.
        c = chooseScreen(dialog, "S2", 0, Leave::Cancel);
        QVERIFY(!c.result);
        COMPARE_BYTES(dialog.chosenScreenType, "S1");
        c = chooseScreen(dialog, "S2", -1, Leave::Okay);
        QVERIFY(c.s1Shown);
        QVERIFY(c.result == QByteArray("S1"));
    }

    // --- About box ---------------------------------------------------------------------------

    void aboutBox() {
        AboutDialog about;
        QCOMPARE(about.windowTitle(), QString("About Corvane"));
        QCOMPARE(about.size(), QSize(362, 226));
        const QStringList expected{" ",
                                   "Corvane " CORVANE_VERSION " (c) 2026 the Corvane developers",
                                   " ",
                                   " ",
                                   "For technical support contact:",
                                   "             the Corvane project",
                                   "             see README.md, section Reporting problems"};
        for (int showing = 0; showing < 2; ++showing) {
            about.show();
            QVERIFY(QTest::qWaitForWindowExposed(&about));
            QStringList seen;
            for (int i = 0; i < about.textList->count(); ++i)
                seen.append(about.textList->item(i)->text());
            QCOMPARE(seen, expected);
            for (int i = 0; i < about.textList->count(); ++i)
                QCOMPARE(about.textList->visualItemRect(about.textList->item(i)).height(), 20);
            about.hide();
        }
        QCOMPARE(about.textList->geometry(), QRect(0, 0, 362, 182));
        QCOMPARE(about.textList->frameShape(), QFrame::NoFrame);
        // Lines 16 pixels high, and even the longest one shown whole.
        const QFontMetrics metrics(about.textList->font());
        QVERIFY2(metrics.height() <= 16, qPrintable(QString::number(metrics.height())));
        const int margin =
            about.textList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, about.textList) + 1;
        for (const QString& line : expected)
            QVERIFY2(metrics.horizontalAdvance(line) + 2 * margin <= about.textList->viewport()->width(),
                     qPrintable(line));
        QCOMPARE(about.textList->palette().color(QPalette::Text), QColor(Qt::black));
        QCOMPARE(about.textList->palette().color(QPalette::Base), about.palette().color(QPalette::Window));
        // An OK button below the lines, as every box has; it has the keyboard, and it closes the
        // box, as Return does.
        const QList<QPushButton*> buttons = about.findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QString("OK"));
        QVERIFY(buttons.first()->geometry().top() >= about.textList->geometry().bottom());
        QVERIFY(about.rect().contains(buttons.first()->geometry()));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(buttons.first()->hasFocus() || QApplication::focusWidget() == nullptr);
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Accepted));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::keyClick(&about, Qt::Key_Return);
        QVERIFY(!about.isVisible());
    }

    // With a profile, the third line names it and its folder; a folder too long for the box is
    // cut in the middle, not the font made smaller, and shown whole in the tool tip.
    void aboutNamesTheProfile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("line");
        QTest::newRow("profile") << "work"
                                 << "/home/u/.config/corvane/work"
                                 << "Profile work, files in /home/u/.config/corvane/work";
        QTest::newRow("folder of --dir") << ""
                                         << "/srv/as400"
                                         << "Files in /srv/as400";
        const QString deep = "/home/u/" + QString("very-long-folder-name/").repeated(6) + "work";
        QTest::newRow("long folder") << "work" << deep << "Profile work, files in " + deep;
    }
    void aboutNamesTheProfile() {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, line);
        AboutDialog about;
        const QFont plain = about.textList->font();
        about.setProfile(name, folder);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.textList->count(), 7);
        QCOMPARE(about.lines()[2], line);
        QListWidgetItem* item = about.textList->item(2);
        const QFontMetrics metrics(about.textList->font());
        QCOMPARE(about.textList->font(), plain);
        QVERIFY2(metrics.horizontalAdvance(item->text()) <= about.textList->viewport()->width(),
                 qPrintable(item->text()));
        if (item->text() == line) {
            QVERIFY(item->toolTip().isEmpty());
        } else {
            QCOMPARE(item->toolTip(), line);
            QVERIFY(item->text().contains(QChar(0x2026)));
            QVERIFY(item->text().endsWith("work"));
        }
        QCOMPARE(about.textList->item(1)->text(),
                 "Corvane " CORVANE_VERSION " (c) 2026 the Corvane developers");
        QCOMPARE(about.textList->item(3)->text(), " ");
    }

    // A 5250 session's display device is named on the fourth line, refilled at each opening: a
    // session without one (a VT session, a 5250 host that names the device itself) leaves it blank.
    void aboutNamesTheDevice() {
        AboutDialog about;
        about.setProfile("work", "/home/u/.config/corvane/work");
        about.setDeviceName("DSP02");
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.textList->count(), 7);
        QCOMPARE(about.textList->item(3)->text(), QString("Display device DSP02"));
        QCOMPARE(about.textList->item(2)->text(),
                 QString("Profile work, files in /home/u/.config/corvane/work"));
        about.hide();
        about.setDeviceName(QString());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.textList->item(3)->text(), QString(" "));
    }

    void aboutListFollowsResize() {
        AboutDialog about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        about.setFixedSize(400, 300);
        // The lines take the width and all of the height but the OK button's strip.
        QCOMPARE(about.textList->geometry(), QRect(0, 0, 400, 300 - 44));
        QVERIFY(about.rect().contains(about.okButton->geometry()));
    }

    // --- help ----------------------------------------------------------------------------------

    void helpOpensAtContents() {
        HelpWindow help;
        help.showTopic("Contents");
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QCOMPARE(help.windowTitle(), QString("Corvane help"));
        QCOMPARE(help.browser()->source().fragment(), QString("Contents"));
        QVERIFY2(help.browser()->toPlainText().startsWith("Corvane help"), "the document was loaded");
        QScrollBar* bar = help.browser()->verticalScrollBar();
        QCOMPARE(bar->value(), std::min(anchorTop(help, "Contents"), bar->maximum()));
        QVERIFY2(bar->value() < 20, "Contents is at the top of the document");

        // A later section scrolls down to it; Contents goes back to the top.
        help.showTopic("Macros");
        QVERIFY(bar->value() > 0);
        QCOMPARE(bar->value(), std::min(anchorTop(help, "Macros"), bar->maximum()));
        help.showTopic("Contents");
        QCOMPARE(bar->value(), std::min(anchorTop(help, "Contents"), bar->maximum()));
    }

    void helpPlacement_data() {
        QTest::addColumn<QRect>("beside");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("right of the window")
            << QRect(21, 109, 736, 616) << QSize(500, 600) << QRect(757, 109, 500, 600);
        QTest::newRow("left of the window")
            << QRect(700, 100, 560, 600) << QSize(500, 600) << QRect(200, 100, 500, 600);
        // No room beside: against the screen's edge, not over the middle of the terminal.
        QTest::newRow("a window that fills the screen: at the right edge")
            << QRect(0, 0, 1280, 1024) << QSize(680, 600) << QRect(600, 212, 680, 600);
        QTest::newRow("a wide window more to the right: at the left edge")
            << QRect(300, 100, 960, 700) << QSize(680, 600) << QRect(0, 150, 680, 600);
        QTest::newRow("kept on the screen")
            << QRect(21, 600, 736, 616) << QSize(500, 600) << QRect(757, 424, 500, 600);
        QTest::newRow("shrunk to the screen")
            << QRect(0, 0, 1280, 1024) << QSize(2000, 700) << QRect(0, 162, 1280, 700);
    }
    void helpPlacement() {
        QFETCH(QRect, beside);
        QFETCH(QSize, size);
        QFETCH(QRect, placed);
        QCOMPARE(::helpPlacement(beside, size, QRect(0, 0, 1280, 1024)), placed);
    }

    // Shown from a window, its frame opens where helpPlacement puts it, beside the window's frame,
    // not at the screen's corner; and it is a dialog to the window system, so that it is transient
    // for that window.
    void helpOpensBesideItsWindow() {
        QWidget owner;
        owner.setGeometry(40, 60, 200, 150);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        auto* help = new HelpWindow(&owner);
        help->resize(300, 200); // the test screen is small
        const QSize size = help->size();
        help->showTopic("Contents");
        QVERIFY(QTest::qWaitForWindowExposed(help));
        const QRect placed =
            ::helpPlacement(owner.frameGeometry(), size, owner.screen()->availableGeometry());
        QCOMPARE(help->frameGeometry().topLeft(), placed.topLeft());
        QCOMPARE(help->size(), placed.size());
        QVERIFY(help->frameGeometry().left() > owner.frameGeometry().right());
        QCOMPARE(help->windowType(), Qt::Dialog);
        QCOMPARE(help->windowHandle()->transientParent(), owner.windowHandle());
    }

    void helpCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close button") << "button";
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("Ctrl+W") << "Ctrl+W";
    }
    void helpCloses() {
        QFETCH(QString, how);
        HelpWindow help;
        help.showTopic("Contents");
        QVERIFY(QTest::qWaitForWindowActive(&help));
        QCOMPARE(help.closeButton()->text().remove('&'), QString("Close"));
        help.browser()->setFocus();
        if (how == "button")
            QTest::mouseClick(help.closeButton(), Qt::LeftButton);
        else if (how == "Esc")
            QTest::keyClick(help.browser(), Qt::Key_Escape);
        else
            QTest::keyClick(help.browser(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!help.isVisible());
        // It opens again on demand.
        help.showTopic("Macros");
        QVERIFY(help.isVisible());
    }

    void helpSectionsLinked() {
        HelpWindow help;
        QSet<QString> names, links;
        collectAnchors(*help.browser()->document(), names, links);
        const QStringList sections{"Contents", "Menus",    "TitleLine", "CommandLine", "Keyboard",
                                   "Keypad",   "Hotspots", "Macros",    "AutoRefresh", "Files"};
        for (const QString& s : sections) {
            QVERIFY2(names.contains(s), qPrintable("no section " + s));
            QVERIFY2(s == "Contents" || links.contains(s), qPrintable("Contents does not link to " + s));
        }
        for (const QString& link : links)
            QVERIFY2(names.contains(link), qPrintable("dangling link #" + link));
    }

    void helpDocuments_data() {
        QTest::addColumn<QString>("text");
        // Every menu item.
        for (const char* item : {"Connect",
                                 "Disconnect",
                                 "Save configuration",
                                 "Restore configuration",
                                 "Change title",
                                 "Exit",
                                 "Select all",
                                 "Copy (Ctrl+C)",
                                 "Paste (Ctrl+V)",
                                 "Redraw screen",
                                 "Capture screen to file",
                                 "Clear Screen Capture File",
                                 "Keyboard ...",
                                 "Screen ...",
                                 "Font...",
                                 "Turn off hotspots",
                                 "Start auto refresh (Ctrl+R)",
                                 "Reload macros",
                                 "About Corvane",
                                 "Help topics"})
            QTest::addRow("menu %s", item) << QString(item);
        // Every macro statement.
        for (const char* statement :
             {"SEND text", "SEND %name", "WAIT row,column text", "GOTO row,column", "INPUT prompt",
              "CALL name", "CONNECT host", "CONNECT *PROMPT", "PAUSE", "EXIT", "MACRO name"})
            QTest::addRow("macro %s", statement) << QString(statement);
        // Every file, the command line, the keys that act differently.
        for (const char* text :
             {"CORVANE.CFG", "CORVANE.HST", "corvane.mac", "CORVANE.SCR",
              "corvane [OPTION]... [HOST|*NONE] [MACRO|*NONE] [PORT]", "--profile NAME", "--dir DIR",
              "Ctrl alone", "Alt alone", "Keypad +", "Keypad -", "Tab (at release)",
              "Print Screen (at release)", "Field exit", "Error reset", "Field minus", "Lock"})
            QTest::addRow("%s", text) << QString(text);
    }
    void helpDocuments() {
        QFETCH(QString, text);
        HelpWindow help;
        QVERIFY2(help.browser()->toPlainText().contains(text), qPrintable("not documented: " + text));
    }
};

QTEST_MAIN(TestOptionDialogs)
#include "test_option_dialogs.moc"
