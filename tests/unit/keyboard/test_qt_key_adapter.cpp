/*
 * Feeds Qt key events to a widget that has a QtKeyAdapter as its event filter and checks the bytes
 * that reach the host. The adapter turns each event into a key code and modifiers for KeyDispatch,
 * which looks up the action in the KeyMap and sends it, followed by the typed character if there
 * is one. Events the adapter does not swallow go on to the Grid, which logs them. Fixture::play()
 * sends events straight to the grid, while tests of shortcuts, focus and menus use an active
 * window and QTest's key functions, so that Qt's own handling takes part.
 */
#include "app/menu_style.h"
#include "keyboard/ui/qt_key_adapter.h"
#include "keyboard_test_support.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A Qt key event to build: what the platform reports for one key press or release.
struct QtEv {
    QEvent::Type type = QEvent::KeyPress;
    int key = 0;
    Qt::KeyboardModifiers mods;
    QString text;
    quint32 scan = 0; // X keycode
    bool repeat = false;
};
// A scan of 0 means the event carries no scan code, so only the Qt key and the text can tell which
// key it was.
QtEv press(int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}, quint32 scan = 0) {
    return {QEvent::KeyPress, key, mods, text, scan, false};
}
QtEv release(int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}, quint32 scan = 0) {
    return {QEvent::KeyRelease, key, mods, text, scan, false};
}
// Works on its own copy, so it can wrap a press() or a release() in place.
QtEv repeated(QtEv e) {
    e.repeat = true;
    return e;
}
using QtEvs = QList<QtEv>;

// These have the flags type, not the enum type, so they can go straight into a test column of
// Qt::KeyboardModifiers.
constexpr Qt::KeyboardModifiers kNone;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kPad = Qt::KeypadModifier;

// The grid: records the key events that the adapter let through.
class Grid : public QWidget {
public:
    // The grid must be able to take focus by Tab as well, or the tests that it keeps focus would
    // show little.
    Grid() { setFocusPolicy(Qt::StrongFocus); }
    QStringList seen;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride) {
            // A filter that let this event pass would leave "override" in the log, which the
            // shortcut tests would notice.
            seen << "override";
            e->accept(); // a grid that wanted every key would do this
            return true;
        }
        return QWidget::event(e);
    }
    // The base class is not called, as it would ignore the event and pass it on to the parent
    // widget.
    void keyPressEvent(QKeyEvent* e) override { seen << QString("press %1").arg(e->key()); }
    void keyReleaseEvent(QKeyEvent* e) override { seen << QString("release %1").arg(e->key()); }
};

// Gives a stack widget back to nobody before the window that took it is destroyed, also when a
// failed check returns early.
class Unparent {
public:
    explicit Unparent(QWidget& w) : w_(w) {}
    // A window deletes its children, but the widgets here are members or locals and must not be
    // deleted. The guard therefore has to be declared after the window, so that it runs first.
    ~Unparent() { w_.setParent(nullptr); }

private:
    QWidget& w_;
};

} // namespace

// Lets a list of events be a test column. The macro specialises a Qt template, so it stands
// outside the unnamed namespace.
Q_DECLARE_METATYPE(QtEvs)

// Every slot of the map is bound to a tag "modifier:key;", so the bytes sent show which entry each
// key-down and release read; a character shows as itself.
class Fixture {
public:
    // Members are built in the order they are declared, so map, screen and host exist before
    // dispatch, and dispatch before adapter. The one host fills two roles of the dispatch.
    Fixture() : host(screen), dispatch(map, screen, host, host), adapter(dispatch) {
        // The slots are filled after dispatch was built, and tests change them later still, so the
        // dispatch has to read the live map.
        for (int m = 0; m < KeyMap::Modifiers; ++m)
            for (int k = 0; k < KeyMap::Keys; ++k)
                map.setActionAt(m, k, QByteArray::number(m) + ":" + QByteArray::number(k) + ";");
        grid.installEventFilter(&adapter);
    }
    // The events go directly to the grid, one after another, and each is fully handled before the
    // next. Qt's shortcut search is not involved.
    void play(const QtEvs& events) {
        for (const QtEv& e : events) {
            QKeyEvent ev(e.type, e.key, e.mods, e.scan, 0, 0, e.text, e.repeat);
            QCoreApplication::sendEvent(&grid, &ev);
        }
    }

    KeyMap map;
    ScreenBuffer screen;
    RecordingHost host;
    KeyDispatch dispatch;
    QtKeyAdapter adapter;
    Grid grid;
};

class TestQtKeyAdapter : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the events, the last key code the dispatch noted and the bytes sent. "1:65;A"
    // means that the slot for Shift and key 65 was read and that the character A followed.
    void keys_data() {
        QTest::addColumn<QtEvs>("events");
        QTest::addColumn<int>("lastKeyDown");
        QTest::addColumn<QByteArray>("sent");
        // Spares each row the streaming of its columns and keeps their order in one place.
        const auto row = [](const char* name, const QtEvs& evs, int last, const QByteArray& sent) {
            QTest::newRow(name) << evs << last << sent;
        };
        // Letters by their letter; the character follows the key-down that took the key.
        row("a", {press(Qt::Key_A, kNone, "a", 38)}, 65, "0:65;a");
        row("Shift+A", {press(Qt::Key_A, kShift, "A", 38)}, 65, "1:65;A");
        row("z without scan code", {press(Qt::Key_Z, kNone, "z")}, 90, "0:90;z");
        // Scan code 24 is the Q place, yet the result is 65, not 81: for a Latin letter the letter
        // wins over the place.
        row("AZERTY A at the Q place", {press(Qt::Key_A, kNone, "a", 24)}, 65, "0:65;a");
        // A letter outside A to Z falls back to its place, here that of A. It has no byte in the
        // character set sent, so nothing is typed after the action.
        row("Cyrillic letter at the A place", {press(0x0444, kNone, QString(QChar(0x0444)), 38)}, 65,
            "0:65;");
        // Scan code 11 is the 2 key, so the code is 50, while the character goes out as its own
        // byte, 0xE9.
        row("Latin-1 letter typed", {press(Qt::Key_Eacute, kNone, "\u00e9", 11)}, 50, "0:50;\xe9");
        // The euro sign is U+20AC in Unicode but the single byte 0x80 in Windows-1252. The key
        // itself is unknown to Qt, so its place gives 69, the E key.
        row("Windows-1252 euro typed", {press(Qt::Key_unknown, kNone, "\u20ac", 26)}, 69, "0:69;\x80");
        // Control codes with Ctrl, whatever the text says.
        row("Ctrl+A, no text", {press(Qt::Key_A, kCtrl, "", 38)}, 65, "3:65;\x01");
        row("Ctrl+A, text SOH", {press(Qt::Key_A, kCtrl, "\x01", 38)}, 65, "3:65;\x01");
        // The control code is the character less 64: Z is 90, so 26 or 0x1a. This event has no
        // text, so the code has to come from the key.
        row("Ctrl+Z", {press(Qt::Key_Z, kCtrl)}, 90, "3:90;\x1a");
        row("Ctrl+Shift+X", {press(Qt::Key_X, kCtrl | kShift, "\x18")}, 88, "5:88;\x18");
        row("Ctrl+]", {press(Qt::Key_BracketRight, kCtrl, "\x1d", 35)}, 221, "3:221;\x1d");
        row("Ctrl+\\", {press(Qt::Key_Backslash, kCtrl, "\x1c", 51)}, 220, "3:220;\x1c");
        row("Ctrl+Shift+6", {press(Qt::Key_AsciiCircum, kCtrl | kShift, "\x1e", 15)}, 54, "5:54;\x1e");
        row("Ctrl+Shift+-", {press(Qt::Key_Underscore, kCtrl | kShift, "\x1f", 20)}, 189, "5:189;\x1f");
        row("Ctrl+1 types nothing", {press(Qt::Key_1, kCtrl, "1", 10)}, 49, "3:49;");
        // Ctrl changes what these two keys type: Enter gives LF although Qt reports CR, and
        // Backspace gives DEL although Qt reports BS.
        row("Ctrl+Enter types LF", {press(Qt::Key_Return, kCtrl, "\r")}, 13, "3:13;\n");
        row("Ctrl+Backspace types DEL", {press(Qt::Key_Backspace, kCtrl, "\b")}, 8, "3:8;\x7f");
        // Qt still reports the text "q", but with Alt held the character is dropped and only the
        // action goes out.
        row("Alt+Q types nothing", {press(Qt::Key_Q, kAlt, "q", 24)}, 81, "2:81;");
        row("Ctrl+Alt+Q types nothing", {press(Qt::Key_Q, kCtrl | kAlt, "q", 24)}, 81, "6:81;");
        // Digits and punctuation by their place on a US keyboard.
        row("1", {press(Qt::Key_1, kNone, "1", 10)}, 49, "0:49;1");
        row("Shift+1 is still 49", {press(Qt::Key_Exclam, kShift, "!", 10)}, 49, "1:49;!");
        // With no scan code the character is traced back to its key on a US keyboard, where ! is
        // above 1. The rows for ) and ( do the same for 0 and 9.
        row("Shift+1 without scan code", {press(Qt::Key_Exclam, kShift, "!")}, 49, "1:49;!");
        row("AZERTY & is the 1 key", {press(Qt::Key_Ampersand, kNone, "&", 10)}, 49, "0:49;&");
        row("0", {press(Qt::Key_0, kNone, "0", 19)}, 48, "0:48;0");
        row("Shift+0 without scan code", {press(Qt::Key_ParenRight, kShift, ")")}, 48, "1:48;)");
        row("Shift+9 without scan code", {press(Qt::Key_ParenLeft, kShift, "(")}, 57, "1:57;(");
        row("space", {press(Qt::Key_Space, kNone, " ", 65)}, 32, "0:32; ");
        // Each entry makes three rows: by place, by character and by shifted character. The last
        // number is the key code that all three must arrive at.
        const struct {
            const char* name;
            int key;
            int shiftedKey;
            const char* text;
            quint32 scan;
            int code;
        } punctuation[] = {
            {";", Qt::Key_Semicolon, Qt::Key_Colon, ";", 47, 186},
            {"=", Qt::Key_Equal, Qt::Key_Plus, "=", 21, 187},
            {",", Qt::Key_Comma, Qt::Key_Less, ",", 59, 188},
            {"-", Qt::Key_Minus, Qt::Key_Underscore, "-", 20, 189},
            {".", Qt::Key_Period, Qt::Key_Greater, ".", 60, 190},
            {"/", Qt::Key_Slash, Qt::Key_Question, "/", 61, 191},
            {"`", Qt::Key_QuoteLeft, Qt::Key_AsciiTilde, "`", 49, 192},
            {"[", Qt::Key_BracketLeft, Qt::Key_BraceLeft, "[", 34, 219},
            {"\\", Qt::Key_Backslash, Qt::Key_Bar, "\\", 51, 220},
            {"]", Qt::Key_BracketRight, Qt::Key_BraceRight, "]", 35, 221},
            {"'", Qt::Key_Apostrophe, Qt::Key_QuoteDbl, "'", 48, 222},
        };
        for (const auto& p : punctuation) {
            const QByteArray tag = "0:" + QByteArray::number(p.code) + ";";
            const QByteArray shiftTag = "1:" + QByteArray::number(p.code) + ";";
            // A layout that puts another character there: the place decides.
            QTest::addRow("%s by place", p.name)
                << QtEvs{press(Qt::Key_Odiaeresis, kNone, "\u00f6", p.scan)} << p.code << tag + "\xf6";
            // No scan code here, so the character decides and then follows the tag: for the
            // semicolon the bytes are "0:186;;".
            QTest::addRow("%s by character", p.name)
                << QtEvs{press(p.key, kNone, p.text)} << p.code << tag + p.text;
            // The text is empty, so only the action for Shift is expected: "1:186;" for the colon.
            QTest::addRow("%s shifted by character", p.name)
                << QtEvs{press(p.shiftedKey, kShift, "")} << p.code << shiftTag;
        }
        // The code is noted as 226, but no action is found for it, so only the character is sent.
        row("ISO extra key: no code of the map", {press(Qt::Key_Less, kNone, "<", 94)}, 226, "<");
        // Keys that are the same on every layout.
        row("F1", {press(Qt::Key_F1, kNone, "", 67)}, 112, "0:112;");
        row("Shift+F12", {press(Qt::Key_F12, kShift)}, 123, "1:123;");
        // Function keys count up from 112, so Fn is 111 + n: F13 is 124 and F24 is 135. F25 is
        // beyond the range and becomes 255, the code for an unknown key.
        row("F13", {press(Qt::Key_F13)}, 124, "0:124;");
        row("F24", {press(Qt::Key_F24)}, 135, "0:135;");
        row("F25 unbound", {press(Qt::Key_F25)}, 255, "");
        row("Left", {press(Qt::Key_Left)}, 37, "0:37;");
        row("Up", {press(Qt::Key_Up)}, 38, "0:38;");
        row("Right", {press(Qt::Key_Right)}, 39, "0:39;");
        row("Down", {press(Qt::Key_Down)}, 40, "0:40;");
        // The fixture binds the slot 0:36 like its neighbours, so the empty result shows that Home
        // never reads it.
        row("Home: swallowed, nothing", {press(Qt::Key_Home)}, 36, "");
        row("End", {press(Qt::Key_End)}, 35, "0:35;");
        row("PgUp", {press(Qt::Key_PageUp)}, 33, "0:33;");
        row("PgDn", {press(Qt::Key_PageDown)}, 34, "0:34;");
        row("Insert", {press(Qt::Key_Insert)}, 45, "0:45;");
        // Qt reports a text for Delete, as it does for Backspace, Enter and Esc. Without Ctrl that
        // text is dropped, or the host would get a stray byte after the action.
        row("Delete types nothing", {press(Qt::Key_Delete, kNone, "\x7f")}, 46, "0:46;");
        row("Backspace", {press(Qt::Key_Backspace, kNone, "\b")}, 8, "0:8;");
        row("Enter", {press(Qt::Key_Return, kNone, "\r")}, 13, "0:13;");
        row("keypad Enter", {press(Qt::Key_Enter, kPad, "\r")}, 13, "0:13;");
        row("Esc", {press(Qt::Key_Escape, kNone, "\x1b")}, 27, "0:27;");
        // The press only notes the code. The action waits for the release, as the rows further
        // down show.
        row("Tab: nothing at the press", {press(Qt::Key_Tab, kNone, "\t")}, 9, "");
        row("Backtab: nothing at the press", {press(Qt::Key_Backtab, kShift, "")}, 9, "");
        row("Print Screen: nothing at the press", {press(Qt::Key_Print)}, 44, "");
        row("Scroll Lock", {press(Qt::Key_ScrollLock)}, 145, "0:145;");
        row("unknown key", {press(Qt::Key_unknown)}, 255, "");
        // The modifier keys themselves: held at their own key-down, whatever Qt reported.
        row("Shift", {press(Qt::Key_Shift)}, 16, "");
        row("Ctrl", {press(Qt::Key_Control)}, 17, "3:17;");
        row("Ctrl, reported with Ctrl", {press(Qt::Key_Control, kCtrl)}, 17, "3:17;");
        row("Alt", {press(Qt::Key_Alt)}, 18, "2:18;");
        row("AltGr is Alt", {press(Qt::Key_AltGr)}, 18, "2:18;");
        // The Shift flag from the event and the Ctrl of the key itself add up to Shift+Ctrl, which
        // is 5.
        row("Ctrl with Shift held", {press(Qt::Key_Control, kShift)}, 17, "5:17;");
        // The keypad, told apart from the main keyboard.
        row("keypad plus: its + dropped", {press(Qt::Key_Plus, kPad, "+", 86)}, 107, "0:107;");
        row("main plus", {press(Qt::Key_Plus, kShift, "+", 21)}, 187, "1:187;+");
        // The keypad flag decides: this - is dropped and the one on the main keyboard is typed.
        // Other keypad characters, such as 5 and *, are kept.
        row("keypad minus: its - dropped", {press(Qt::Key_Minus, kPad, "-", 82)}, 109, "0:109;");
        row("main minus", {press(Qt::Key_Minus, kNone, "-", 20)}, 189, "0:189;-");
        row("keypad 5", {press(Qt::Key_5, kPad, "5", 84)}, 101, "0:101;5");
        row("keypad *", {press(Qt::Key_Asterisk, kPad, "*", 63)}, 106, "0:106;*");
        // Without Num Lock a keypad key acts as the cursor key printed on it, with the same code
        // as the main one.
        row("keypad Home without Num Lock", {press(Qt::Key_Home, kPad, "", 79)}, 36, "");
        row("keypad Left without Num Lock", {press(Qt::Key_Left, kPad, "", 83)}, 37, "0:37;");

        // Releases: the flags after the release, the released modifier's own flag removed.
        row("Tab at release", {press(Qt::Key_Tab, kNone, "\t"), release(Qt::Key_Tab, kNone, "\t")}, 9,
            "0:9;");
        // Qt reports Shift+Tab as Backtab, which shares code 9 with Tab. The Shift release at the
        // end sends nothing.
        row("Shift+Tab at release",
            {press(Qt::Key_Shift), press(Qt::Key_Backtab, kShift), release(Qt::Key_Backtab, kShift),
             release(Qt::Key_Shift, kShift)},
            9, "1:9;");
        row("Print Screen at release", {press(Qt::Key_Print), release(Qt::Key_Print)}, 44, "0:44;");
        row("Shift+Print Screen at release",
            {press(Qt::Key_Shift), press(Qt::Key_Print, kShift), release(Qt::Key_Print, kShift)}, 44,
            "1:44;");
        // The press reads 3:17. If no other key came in between, the release reads key 0 under
        // Alt's number, giving 2:0. The event may or may not still carry the Ctrl flag at its own
        // release, so this row and the next expect the same bytes.
        row("lone Ctrl, release reported with Ctrl",
            {press(Qt::Key_Control), release(Qt::Key_Control, kCtrl)}, 17, "3:17;2:0;");
        row("lone Ctrl, release reported without Ctrl",
            {press(Qt::Key_Control, kCtrl), release(Qt::Key_Control)}, 17, "3:17;2:0;");
        row("lone Alt", {press(Qt::Key_Alt), release(Qt::Key_Alt, kAlt)}, 18, "2:18;3:0;");
        row("lone AltGr", {press(Qt::Key_AltGr), release(Qt::Key_AltGr)}, 18, "2:18;3:0;");
        // With Shift held the exchange of Ctrl and Alt works in the same way: the press reads
        // Shift+Ctrl, 5, and the release Shift+Alt, 4.
        row("Shift held, lone Ctrl",
            {press(Qt::Key_Shift), press(Qt::Key_Control, kShift), release(Qt::Key_Control, kShift | kCtrl)},
            17, "5:17;4:0;");
        // X was pressed while Ctrl was down, so Ctrl is no longer alone and its release sends no
        // 2:0.
        row("Ctrl held over X",
            {press(Qt::Key_Control), press(Qt::Key_X, kCtrl, "\x18", 53),
             release(Qt::Key_X, kCtrl, "\x18", 53), release(Qt::Key_Control, kCtrl)},
            88, "3:17;3:88;\x18");
        // Here a held key arrives as pairs of release and press marked as repeats. If they
        // counted, each pair would send 2:0 and 3:17 again.
        row("held Ctrl repeating, X11 style",
            {press(Qt::Key_Control), repeated(release(Qt::Key_Control, kCtrl)),
             repeated(press(Qt::Key_Control, kCtrl)), repeated(release(Qt::Key_Control, kCtrl)),
             repeated(press(Qt::Key_Control, kCtrl)), release(Qt::Key_Control, kCtrl)},
            17, "3:17;2:0;");
        row("held Shift repeating does not cancel a lone Ctrl",
            {press(Qt::Key_Shift), press(Qt::Key_Control, kShift),
             repeated(press(Qt::Key_Control, kShift | kCtrl)), release(Qt::Key_Control, kShift | kCtrl)},
            17, "5:17;4:0;");
        // For a letter the repeated press counts in full, action and character, while the repeated
        // release does nothing.
        row("held letter repeats key-down and character",
            {press(Qt::Key_A, kNone, "a", 38), repeated(release(Qt::Key_A, kNone, "a", 38)),
             repeated(press(Qt::Key_A, kNone, "a", 38)), release(Qt::Key_A, kNone, "a", 38)},
            65, "0:65;a0:65;a");
        // Tab acts at its release, so the repeated one must be ignored or a held Tab would send
        // its action twice here.
        row("held Tab releases once",
            {press(Qt::Key_Tab, kNone, "\t"), repeated(release(Qt::Key_Tab, kNone, "\t")),
             repeated(press(Qt::Key_Tab, kNone, "\t")), release(Qt::Key_Tab, kNone, "\t")},
            9, "0:9;");
        // With no press before them the last key-down is still 0.
        row("other releases read nothing", {release(Qt::Key_A, kNone, "a"), release(Qt::Key_Return)}, 0, "");
    }
    void keys() {
        QFETCH(QtEvs, events);
        QFETCH(int, lastKeyDown);
        QFETCH(QByteArray, sent);
        // A new fixture for each row, so no held modifier or last key carries over from the row
        // before.
        Fixture f;
        f.play(events);
        QCOMPARE(int(f.dispatch.LastKeyDown), lastKeyDown);
        COMPARE_BYTES(f.host.sent, sent);
    }

    // A swallowed key stops at the adapter; an unbound one goes on to the grid.
    void swallowedKeysStop() {
        Fixture f;
        // Removes the action of B without Shift, which makes B the unbound key of this test.
        f.map.setActionAt(0, 66, QByteArray());
        // Of these events the grid gets the release of A, the press of B and both Shift events.
        // The press of A, Home and both Tab events are swallowed.
        f.play({press(Qt::Key_A, kNone, "a"), release(Qt::Key_A), press(Qt::Key_B, kNone, "b"),
                press(Qt::Key_Home), press(Qt::Key_Tab), release(Qt::Key_Tab), press(Qt::Key_Shift),
                release(Qt::Key_Shift, kShift)});
        COMPARE_LOG(
            f.grid.seen,
            (QStringList{QString("release %1").arg(Qt::Key_A), QString("press %1").arg(Qt::Key_B),
                         QString("press %1").arg(Qt::Key_Shift), QString("release %1").arg(Qt::Key_Shift)}));
        // B has no action, so its character follows directly after that of A. Tab adds 0:9 at its
        // release.
        COMPARE_BYTES(f.host.sent, "0:65;ab0:9;");
    }

    // A key dispatched while the previous one is still sending comes after that one's character,
    // so keypad plus still drops its own "+".
    void nestedKeystrokeKeepsOrder() {
        Fixture f;
        bool nested = false;
        // Called while the action of the keypad plus is being sent, so the press of A arrives
        // inside the first dispatch. The flag makes sure this happens only once.
        f.host.onSend = [&](const QByteArray& bytes) {
            if (bytes == "0:107;" && !nested) {
                nested = true;
                f.play({press(Qt::Key_A, kNone, "a", 38)});
            }
        };
        f.play({press(Qt::Key_Plus, kPad, "+")});
        COMPARE_BYTES(f.host.sent, "0:107;0:65;a");
    }

    // Keys that a shortcut or an access key may take are left to them; a key that none can be
    // is claimed, so it skips the shortcut search. The grid is never asked, nothing is sent.
    void shortcutOverrideOnlyForPlainKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Ctrl+C, a menu shortcut") << int(Qt::Key_C) << kCtrl << false;
        QTest::newRow("Ctrl+X, no shortcut but Ctrl") << int(Qt::Key_X) << kCtrl << false;
        QTest::newRow("Alt+F, an access key") << int(Qt::Key_F) << kAlt << false;
        // The conversion is needed: the bare enum value has another type than the column, and Qt
        // Test rejects such a row.
        QTest::newRow("Meta+A") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::MetaModifier) << false;
        QTest::newRow("a") << int(Qt::Key_A) << kNone << true;
        QTest::newRow("Shift+A") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
        QTest::newRow("F1") << int(Qt::Key_F1) << kNone << true;
        QTest::newRow("keypad +") << int(Qt::Key_Plus) << kPad << true;
    }
    void shortcutOverrideOnlyForPlainKeys() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, accepted);
        Fixture f;
        QKeyEvent ev(QEvent::ShortcutOverride, key, modifiers);
        // Starts from the opposite of the expected answer, so the row passes only if the adapter
        // sets the flag itself.
        ev.setAccepted(!accepted);
        QCoreApplication::sendEvent(&f.grid, &ev);
        QCOMPARE(ev.isAccepted(), accepted);
        // The grid logs and accepts each override it gets, so an empty log proves that the adapter
        // ended the event.
        QVERIFY(f.grid.seen.isEmpty());
        COMPARE_BYTES(f.host.sent, "");
    }

    // The menu's shortcuts fire and never reach the dispatch; while disabled, their keys are
    // swallowed. Either way the Ctrl held for them is no lone Ctrl.
    void menuShortcuts() {
        Fixture f;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&f.grid);
        const Unparent keepGrid(f.grid);
        QAction refresh("Start auto refresh", &window);
        refresh.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        window.addAction(&refresh);
        int triggered = 0;
        connect(&refresh, &QAction::triggered, [&triggered] { ++triggered; });
        // Ctrl+C is reserved without an action of its own here; only Ctrl+R has one that can fire.
        f.adapter.setReservedShortcuts(
            {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_R)});
        window.show();
        window.activateWindow();
        // Shortcuts are matched only in the active window, so the test has to wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        f.grid.setFocus();

        // A key click with Ctrl also presses and releases Ctrl itself. That press sends 3:17; the
        // missing 2:0 shows that the release did not count as a lone Ctrl.
        QTest::keyClick(&f.grid, Qt::Key_R, kCtrl);
        QCOMPARE(triggered, 1);
        COMPARE_BYTES(f.host.sent, "3:17;");

        // Qt does not fire a disabled action, so the key now comes through to the adapter as an
        // ordinary key event.
        refresh.setEnabled(false);
        f.grid.seen.clear();
        QTest::keyClick(&f.grid, Qt::Key_R, kCtrl);
        QCOMPARE(triggered, 1);
        COMPARE_BYTES(f.host.sent, "3:17;3:17;");
        QVERIFY2(!f.grid.seen.contains(QString("press %1").arg(Qt::Key_R)),
                 qPrintable(f.grid.seen.join(", ")));
        QVERIFY2(!f.grid.seen.contains(QString("release %1").arg(Qt::Key_R)),
                 qPrintable(f.grid.seen.join(", ")));

        // An unreserved Ctrl combination is dispatched as usual.
        QTest::keyClick(&f.grid, Qt::Key_X, kCtrl);
        // The third 3:17 is the Ctrl of this click; then come the action for Ctrl+X and its
        // control code, 0x18.
        COMPARE_BYTES(f.host.sent, "3:17;3:17;3:17;3:88;\x18");
    }

    // A reserved key's release is swallowed even when Ctrl went up first.
    void reservedReleaseAfterCtrl() {
        Fixture f;
        f.adapter.setReservedShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C)});
        // When C goes up the event has no Ctrl flag and no longer looks like Ctrl+C, so the
        // adapter must remember that it swallowed the press. The last press is a plain C and has
        // to work as usual.
        f.play({press(Qt::Key_Control), press(Qt::Key_C, kCtrl, "\x03", 54), release(Qt::Key_Control, kCtrl),
                release(Qt::Key_C, kNone, "c", 54), press(Qt::Key_C, kNone, "c", 54)});
        COMPARE_BYTES(f.host.sent, "3:17;0:67;c");
        // The release of Ctrl is the only event let through. The release of C would be listed here
        // if it had been judged by its flags alone.
        COMPARE_LOG(f.grid.seen, (QStringList{QString("release %1").arg(Qt::Key_Control)}));
    }

    void tabStaysInTheGrid() {
        Fixture f;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Gives Tab somewhere to go. Without a second widget the focus would stay in the grid
        // whatever the adapter did.
        QLineEdit other;
        layout->addWidget(&f.grid);
        layout->addWidget(&other);
        const Unparent keepGrid(f.grid), keepOther(other);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        f.grid.setFocus();
        QVERIFY(f.grid.hasFocus());
        QTest::keyClick(&f.grid, Qt::Key_Tab);
        QVERIFY(f.grid.hasFocus());
        QTest::keyClick(&f.grid, Qt::Key_Backtab, kShift);
        QVERIFY(f.grid.hasFocus());
        // Both clicks act once, at the release: Tab with modifier 0, Backtab with 1 for Shift.
        COMPARE_BYTES(f.host.sent, "0:9;1:9;");
    }

    void loneAltLeavesTheMenuBar_data() {
        QTest::addColumn<bool>("noAltStyle");
        // The plain menu bar serves as a control: it shows that a lone Alt really moves the focus
        // here, so the second row proves something.
        QTest::newRow("without the style, the menu bar takes a lone Alt") << false;
        QTest::newRow("with the style, it does not") << true;
    }
    void loneAltLeavesTheMenuBar() {
        QFETCH(bool, noAltStyle);
        // Declared before the window, so it outlives the menu bar that uses it; setStyle() does
        // not take ownership.
        NoAltMenuStyle style;
        Fixture f;
        QMainWindow window;
        QMenu* file = window.menuBar()->addMenu("&File");
        file->addAction("E&xit");
        if (noAltStyle)
            window.menuBar()->setStyle(&style);
        // The main window takes ownership of its central widget, which is why the guard on the
        // next line is needed.
        window.setCentralWidget(&f.grid);
        const Unparent keepGrid(f.grid);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        f.grid.setFocus();

        QTest::keyPress(&f.grid, Qt::Key_Alt);
        QTest::keyRelease(&f.grid, Qt::Key_Alt);
        QCOMPARE(window.menuBar()->hasFocus(), !noAltStyle);
        QVERIFY(!QApplication::activePopupWidget());
        // The style only affects the menu bar: the host gets the press of Alt and the lone Alt in
        // both rows.
        COMPARE_BYTES(f.host.sent, "2:18;3:0;");
        // Without the style the menu bar now has the focus, so the checks below would not apply.
        if (!noAltStyle)
            return;
        QVERIFY(f.grid.hasFocus());

        // The access key still opens its menu.
        QTest::keyClick(&f.grid, Qt::Key_F, kAlt);
        // Polls for a while, because the menu may open only after further events have been
        // handled.
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(file));
        file->close();
    }
};

QTEST_MAIN(TestQtKeyAdapter)
#include "test_qt_key_adapter.moc"
