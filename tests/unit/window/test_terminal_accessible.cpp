#include "terminal/screen_buffer.h"
#include "window/screen_text.h"
#include "window/ui/terminal_accessible.h"
#include "window/ui/terminal_view.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QTest>
#include <QWidget>

#include <vector>

namespace {

constexpr int L = screentext::LineLength;

struct Seen {
    QAccessible::Event type;
    QObject* object;
    int position = -1;
    QString text;
};
std::vector<Seen> seen;
bool listening = false;

void recordEvent(QAccessibleEvent* event) {
    Seen s{event->type(), event->object(), -1, QString()};
    if (event->type() == QAccessible::TextUpdated) {
        auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        s.position = update->changePosition();
        s.text = update->textInserted();
    } else if (event->type() == QAccessible::TextCaretMoved) {
        s.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
    } else if (event->accessibleInterface()) {
        s.text = event->accessibleInterface()->text(QAccessible::Name);
    }
    seen.push_back(s);
}

int count(QAccessible::Event type) {
    int n = 0;
    for (const Seen& s : seen)
        n += s.type == type ? 1 : 0;
    return n;
}

void writeAt(ScreenBuffer& screen, int row, int col, const QByteArray& text, int32_t attr = 0) {
    for (int i = 0; i < text.size(); ++i)
        screen.put(col + i, row, text[i], attr);
}

// A window with the grid, shown on the offscreen platform, and an update handler that records
// what would go to the AT-SPI bridge.
struct Fixture {
    ScreenBuffer screen; // outlives the window and the grid in it
    QWidget window;
    TerminalView* view = new TerminalView(screen, &window);
    Fixture() {
        window.setWindowTitle("corvane  127.0.0.1");
        window.resize(800, 480);
        view->resize(800, 480);
        screen.ClearScreen(0, 0, ScreenBuffer::Cols - 1, ScreenBuffer::Rows - 1);
        window.show();
        seen.clear();
        listening = false;
        accessibility::listening = [] { return listening; };
        accessibility::send = recordEvent;
    }
    ~Fixture() {
        accessibility::listening = &QAccessible::isActive;
        accessibility::send = &QAccessible::updateAccessibility;
    }
};

} // namespace

class TestTerminalAccessible : public QObject {
    Q_OBJECT
private slots:
    void nothingIsMadeWhileNobodyListens();
    void theGridReadsAsTerminalText();
    void onePassIsOneSetOfEvents();
    void aFloodIsOneSetPerFrame();
    void aMessageIsAnnouncedOnce();
};

void TestTerminalAccessible::nothingIsMadeWhileNobodyListens() {
    Fixture f;
    listening = false;
    writeAt(f.screen, 23, 1, "CPF0001 Error");
    f.view->flushDamage();
    f.view->announce("Row 1, column 1");
    QVERIFY(seen.empty());
    QCOMPARE(f.view->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly).size(), 0);
}

void TestTerminalAccessible::theGridReadsAsTerminalText() {
    Fixture f;
    writeAt(f.screen, 0, 36, "Sign On");
    writeAt(f.screen, 5, 52, "QUSER", 4); // underlined: an input field
    f.screen.CursorRow = f.screen.ShownCursorRow = 5;
    f.screen.CursorCol = f.screen.ShownCursorCol = 57;
    f.screen.setSelected(36, 0, true);
    f.screen.setSelected(37, 0, true);

    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(f.view);
    QVERIFY(grid);
    QCOMPARE(grid->role(), QAccessible::Terminal);
    QCOMPARE(grid->text(QAccessible::Name), QString("corvane  127.0.0.1"));
    QVERIFY(grid->text(QAccessible::Description).contains("Ctrl+Shift+M"));
    QAccessibleTextInterface* text = grid->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 24 * 81);
    QCOMPARE(text->text(36, 43), QString("Sign On"));
    QCOMPARE(text->cursorPosition(), 5 * L + 57);
    int start = -1;
    int end = -1;
    const QString line = text->textAtOffset(5 * L + 10, QAccessible::LineBoundary, &start, &end);
    QCOMPARE(start, 5 * L);
    QVERIFY2(line.startsWith(QString(52, ' ') + "QUSER"), qPrintable(line));
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(start, 36);
    QCOMPARE(end, 38);
    const QString attrs = text->attributes(5 * L + 53, &start, &end);
    QVERIFY2(attrs.contains("underline:single"), qPrintable(attrs));
    QCOMPARE(start, 5 * L + 52);
    QCOMPARE(end, 5 * L + 57);
    QVERIFY(text->attributes(5 * L + 10, &start, &end).contains("underline:none"));
    QCOMPARE(text->offsetAtPoint(f.view->mapToGlobal(f.view->cellRect(3, 2).center())), 2 * L + 3);
    QCOMPARE(text->characterRect(2 * L + 3).topLeft(), f.view->mapToGlobal(f.view->cellRect(3, 2).topLeft()));
}

// A receive pass that changes many cells: one text replace for the changed range and one caret
// event, sent as the pass is painted.
void TestTerminalAccessible::onePassIsOneSetOfEvents() {
    Fixture f;
    listening = true;
    f.view->flushDamage(); // the first frame tells the screen as it is (blank)
    seen.clear();
    for (int row = 2; row < 12; ++row)
        writeAt(f.screen, row, 5, "Work with active jobs");
    f.screen.CursorRow = f.screen.ShownCursorRow = 20;
    f.screen.CursorCol = f.screen.ShownCursorCol = 6;
    f.view->flushDamage();
    QCOMPARE(count(QAccessible::TextUpdated), 1);
    QCOMPARE(count(QAccessible::TextCaretMoved), 1);
    for (const Seen& s : seen) {
        if (s.type == QAccessible::TextUpdated) {
            QCOMPARE(s.position, 2 * L + 5);
            QCOMPARE(s.text.size(), 11 * L + 25 - (2 * L + 5) + 1);
            QVERIFY(s.text.startsWith("Work with active jobs"));
        }
        if (s.type == QAccessible::TextCaretMoved)
            QCOMPARE(s.position, 20 * L + 6);
    }
    // A frame with nothing new tells nothing.
    seen.clear();
    f.screen.repaintAll();
    f.view->flushDamage();
    QVERIFY(seen.empty());
}

// Passes that come faster than frames are told together, when the held frame is painted.
void TestTerminalAccessible::aFloodIsOneSetPerFrame() {
    Fixture f;
    listening = true;
    f.view->flushDamage(); // a frame was just painted: the next one waits
    seen.clear();
    for (int pass = 0; pass < 50; ++pass) {
        writeAt(f.screen, 4 + pass % 10, 0, "pass " + QByteArray::number(pass));
        f.view->requestFlush();
    }
    QVERIFY(f.view->flushHeld());
    QVERIFY(seen.empty());
    QTRY_VERIFY(!f.view->flushHeld());
    QCOMPARE(count(QAccessible::TextUpdated), 1);
}

void TestTerminalAccessible::aMessageIsAnnouncedOnce() {
    Fixture f;
    listening = true;
    f.screen.CursorRow = f.screen.ShownCursorRow = 5;
    f.view->flushDamage();
    seen.clear();
    writeAt(f.screen, 23, 1, "CPF1107 Password not correct.");
    f.view->flushDamage();
    f.screen.repaintCell(1, 23);
    f.view->flushDamage();
    std::vector<QString> announced;
    for (const Seen& s : seen)
        if (s.type == QAccessible::ObjectShow)
            announced.push_back(s.text);
    QCOMPARE(announced, std::vector<QString>{"CPF1107 Password not correct."});
    // The message line's object is the grid's first accessible child, a notification.
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(f.view);
    QAccessibleInterface* line = grid->child(0);
    QVERIFY(line);
    QCOMPARE(line->role(), QAccessible::Notification);
    QCOMPARE(grid->indexOfChild(line), 0);
    QCOMPARE(line->parent(), grid);
    // The reading keys speak through it too.
    seen.clear();
    f.view->announce(screentext::messageLineReading(f.screen));
    QCOMPARE(line->text(QAccessible::Name), QString("Message line: CPF1107 Password not correct."));
    QCOMPARE(count(QAccessible::ObjectShow), 1);
}

QTEST_MAIN(TestTerminalAccessible)
#include "test_terminal_accessible.moc"
