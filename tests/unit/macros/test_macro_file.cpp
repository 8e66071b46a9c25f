// The macro file reader: headers, names, sections, comments and line ends, and the line store.
#include "macros/macro_file.h"
#include "tests/support/compare_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using ByteList = QList<QByteArray>;
// QTest::addColumn and QFETCH carry values through Qt's meta-type system, so the list type has to
// be declared to it before a table can have a ByteList column.
Q_DECLARE_METATYPE(ByteList)

namespace {

// The example file of the user's guide.
const QByteArray kExample = "* sign on and show the work queue\r\n"
                            "MACRO Logon, signs on to the host\r\n"
                            "WAIT 06,53 Sign On\r\n"
                            "SEND USER1\r\n"
                            "SEND %TAB\r\n"
                            "SEND %ENTER\r\n"
                            "MACRO Queue\r\n"
                            "CALL Logon\r\n"
                            "SEND %F3\r\n";

} // namespace

// Qt Test runs each private slot as a test of its own. A slot whose name ends in _data runs first
// and fills the table for the slot of the same name, which then runs once per row and picks up its
// values by column name with QFETCH. The column strings in the two slots therefore have to match
// in name and type. The table rows are the specification of the macrofile functions; the slots
// without a table build their own temporary folder or MacroLineStore, so no state passes from one
// test to the next.
class MacroFileTest : public QObject {
    Q_OBJECT
private slots:
    // The key under which two spellings of a name count as the same macro. The rows fix the order
    // of the steps: trim both ends, drop the first &, then upper-case.
    void lookupKey_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("upper-cased") << QByteArray("Logon") << QByteArray("LOGON");
        // Trimming takes control bytes such as 0x01 as well as blanks and tabs, at both ends.
        QTest::newRow("trimmed of control bytes") << QByteArray("\t logon \x01") << QByteArray("LOGON");
        QTest::newRow("first & only") << QByteArray("&Log&on") << QByteArray("LOG&ON");
        // 0xE9 is a small e with acute in Windows-1252, whose capital would be 0xC9. The byte has
        // to come back as it was, so names that differ just in the case of such a letter stay
        // different macros.
        QTest::newRow("only ASCII letters change") << QByteArray("caf\xe9") << QByteArray("CAF\xe9");
        QTest::newRow("& alone is empty") << QByteArray(" & ") << QByteArray("");
        // Shows that trimming comes before the marker is dropped: "& x" has nothing to trim,
        // losing the & leaves " x", and the blank now in front stays. Trimming last would give
        // "X".
        QTest::newRow("& after a blank keeps the blank") << QByteArray("& x") << QByteArray(" X");
    }
    void lookupKey() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, key);
        COMPARE_BYTES(macrofile::lookupKey(name), key);
    }

    // The name is what stands between the five letters of the word and the first comma, trimmed
    // but in its own letter case; folding is left to lookupKey. In rows where header is false the
    // name column is just a filler and is not compared.
    void headerName_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("plain") << QByteArray("MACRO Logon") << true << QByteArray("Logon");
        QTest::newRow("description after a comma")
            << QByteArray("MACRO Logon, signs on to the host") << true << QByteArray("Logon");
        QTest::newRow("blank before the comma")
            << QByteArray("MACRO Logon , signs on") << true << QByteArray("Logon");
        // The word needs no separator behind it, so any line starting with these five letters is a
        // header, and a statement could not begin with them.
        QTest::newRow("no blank after the word") << QByteArray("MACROLOGON") << true << QByteArray("LOGON");
        QTest::newRow("word in any case") << QByteArray("macro Print") << true << QByteArray("Print");
        QTest::newRow("inner blanks kept")
            << QByteArray("MACRO Sign on now") << true << QByteArray("Sign on now");
        // A header without a name is still a header. The optional keeps "has a value, but an empty
        // one" apart from "no header", and scan needs that difference to end a section at such a
        // line.
        QTest::newRow("empty name") << QByteArray("MACRO") << true << QByteArray();
        QTest::newRow("only a description") << QByteArray("MACRO , nothing") << true << QByteArray();
        QTest::newRow("a tab is trimmed") << QByteArray("MACRO\tTab") << true << QByteArray("Tab");
        QTest::newRow("too short") << QByteArray("MACR") << false << QByteArray();
        // The word counts at the start of the line alone, not further along.
        QTest::newRow("a statement") << QByteArray("SEND MACRO") << false << QByteArray();
    }
    void headerName() {
        QFETCH(QByteArray, line);
        QFETCH(bool, header);
        QFETCH(QByteArray, name);
        const std::optional<QByteArray> got = macrofile::headerName(line);
        // QCOMPARE leaves the function on a mismatch, so the optional is known to hold a value
        // when it is dereferenced below.
        QCOMPARE(got.has_value(), header);
        if (header)
            COMPARE_BYTES(*got, name);
    }

    // (file content, requested key) -> the menu's names, the macro's lines and whether a header was
    // seen (the Macro menu's visibility after a run).
    void scan_data() {
        // False stands for a file that is not there, which scan() hands over as std::nullopt; the
        // content column is then ignored.
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<ByteList>("names");
        QTest::addColumn<ByteList>("lines");
        QTest::addColumn<bool>("anyHeader");

        // An empty key asks for the menu alone: the names come in file order and in the file's
        // spelling, and no body lines are collected.
        QTest::newRow("example: names")
            << true << kExample << QByteArray() << ByteList{"Logon", "Queue"} << ByteList{} << true;
        // The key is given already folded, as lookupKey would return it, while the names column
        // keeps "Logon" as the header spells it.
        QTest::newRow("example: Logon")
            << true << kExample << QByteArray("LOGON") << ByteList{"Logon", "Queue"}
            << ByteList{"WAIT 06,53 Sign On", "SEND USER1", "SEND %TAB", "SEND %ENTER"} << true;
        QTest::newRow("example: Queue")
            << true << kExample << QByteArray("QUEUE") << ByteList{"Logon", "Queue"}
            << ByteList{"CALL Logon", "SEND %F3"} << true;
        QTest::newRow("unknown name gives no lines")
            << true << kExample << QByteArray("NOPE") << ByteList{"Logon", "Queue"} << ByteList{} << true;
        QTest::newRow("no file") << false << QByteArray() << QByteArray("LOGON") << ByteList{} << ByteList{}
                                 << false;
        QTest::newRow("file without a header")
            << true << QByteArray("SEND x\r\n") << QByteArray("LOGON") << ByteList{} << ByteList{} << false;
        // A line before any header belongs to no macro, so "SEND early" is dropped and does not
        // slip into A.
        QTest::newRow("lines above the first header")
            << true << QByteArray("SEND early\r\nMACRO A\r\nSEND a\r\n") << QByteArray("A") << ByteList{"A"}
            << ByteList{"SEND a"} << true;
        QTest::newRow("comments and blank lines inside are not stored")
            << true << QByteArray("MACRO A\r\n* note\r\n\r\n   \t\r\n  * indented note\r\nSEND a\r\n")
            << QByteArray("A") << ByteList{"A"} << ByteList{"SEND a"} << true;
        // Just the ends are trimmed. The two blanks inside "SEND  a b" are part of what is sent
        // and have to survive.
        QTest::newRow("body lines are trimmed of control bytes")
            << true << QByteArray("MACRO A\r\n\t SEND  a b \x01\r\n") << QByteArray("A") << ByteList{"A"}
            << ByteList{"SEND  a b"} << true;
        // The nameless header closes A without opening anything, so "SEND lost" ends up in no
        // macro, and no empty entry appears among the names.
        QTest::newRow("empty header ends the macro before it")
            << true << QByteArray("MACRO A\r\nSEND a\r\nMACRO\r\nSEND lost\r\nMACRO B\r\nSEND b\r\n")
            << QByteArray("A") << ByteList{"A", "B"} << ByteList{"SEND a"} << true;
        // Here names is empty while anyHeader is true, so the flag cannot be worked out from the
        // list of names.
        QTest::newRow("only an empty header still counts as a header")
            << true << QByteArray("MACRO , nothing here\r\nSEND x\r\n") << QByteArray("X") << ByteList{}
            << ByteList{} << true;
        // "Print" and "PRINT" fold to one key, so asking for PRINT gathers both bodies and skips
        // the lines of Other between them. The names are not merged: both spellings are listed.
        QTest::newRow("sections of one name join in file order")
            << true
            << QByteArray("MACRO Print\r\nSEND 1\r\nMACRO Other\r\nSEND o\r\nMACRO PRINT\r\nSEND 2\r\n")
            << QByteArray("PRINT") << ByteList{"Print", "Other", "PRINT"} << ByteList{"SEND 1", "SEND 2"}
            << true;
        QTest::newRow("MACROLOGON") << true << QByteArray("MACROLOGON\r\nSEND x\r\n") << QByteArray("LOGON")
                                    << ByteList{"LOGON"} << ByteList{"SEND x"} << true;
        QTest::newRow("CR-only line ends")
            << true << QByteArray("MACRO A\rSEND 1\rSEND 2\r") << QByteArray("A") << ByteList{"A"}
            << ByteList{"SEND 1", "SEND 2"} << true;
        // Neither the line behind the Ctrl+Z byte (0x1A) nor the header of B after it is read. In
        // the literal, the S of SEND ends the hex escape; a word starting with a letter from A to
        // F would be taken as more hex digits.
        QTest::newRow("Ctrl+Z ends the file")
            << true << QByteArray("MACRO A\r\nSEND 1\r\n\x1aSEND 2\r\nMACRO B\r\n") << QByteArray("A")
            << ByteList{"A"} << ByteList{"SEND 1"} << true;
        QTest::newRow("last line without an ending")
            << true << QByteArray("MACRO A\r\nSEND 1") << QByteArray("A") << ByteList{"A"}
            << ByteList{"SEND 1"} << true;
        // The marker is dropped for matching, so both headers answer to LOGON, but it stays in the
        // names.
        QTest::newRow("an access-key marker in a header is not part of the name")
            << true << QByteArray("MACRO &Logon\r\nSEND x\r\nMACRO Log&on\r\nSEND y\r\n")
            << QByteArray("LOGON") << ByteList{"&Logon", "Log&on"} << ByteList{"SEND x", "SEND y"} << true;
        // The second header starts a section of the same name again: it adds a second entry to the
        // names and no line to the body.
        QTest::newRow("a header is never a body line")
            << true << QByteArray("MACRO A\r\nMACRO A\r\nSEND 1\r\n") << QByteArray("A") << ByteList{"A", "A"}
            << ByteList{"SEND 1"} << true;
    }
    void scan() {
        QFETCH(bool, readable);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, key);
        QFETCH(ByteList, names);
        QFETCH(ByteList, lines);
        QFETCH(bool, anyHeader);
        // A file that is there but empty would be an optional holding an empty array, which is not
        // the same input as std::nullopt.
        const macrofile::Scan got =
            macrofile::scan(readable ? std::optional<QByteArray>(content) : std::nullopt, key);
        QCOMPARE(got.names, names);
        QCOMPARE(got.lines, lines);
        QCOMPARE(got.anyHeader, anyHeader);
        // lineNumbers runs parallel to lines, one number for each stored line, so an index into
        // one is valid in the other.
        QCOMPARE(got.lineNumbers.size(), got.lines.size());
    }

    // The file line of each body line, as an editor counts: comments, blank lines, headers and
    // other macros' lines count; CR LF, CR and LF each end one line.
    void lineNumbers_data() {
        // Numbers start at 1 and belong to body lines of the requested macro alone.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QList<int>>("numbers");
        QTest::newRow("example: Queue") << kExample << QByteArray("QUEUE") << QList<int>{8, 9};
        // Counting through: header 1, note 2, blank 3, "SEND 1" 4 (ended by a lone CR), MACRO B 5,
        // "SEND b" 6, the second MACRO A 7, "SEND 2" 8. The two lines of A are thus 4 and 8, with
        // a gap where other lines stood.
        QTest::newRow("comments and blanks between")
            << QByteArray("MACRO A\r\n* note\r\n\r\nSEND 1\rMACRO B\nSEND b\nMACRO A\n\tSEND 2\n")
            << QByteArray("A") << QList<int>{4, 8};
    }
    void lineNumbers() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, key);
        QFETCH(QList<int>, numbers);
        QCOMPARE(macrofile::scan(content, key).lineNumbers, numbers);
    }

    // The number in the file of the first overlong line of the macro asked for; such a line is
    // never a header either, so it neither names a menu item nor ends a section.
    void overlongLines_data() {
        // The expected line is 0 when nothing is too long, which cannot be mistaken for a real
        // line because those count from 1.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("line");
        QTest::addColumn<ByteList>("names");
        // One byte over the limit: the first row shows that 4096 bytes still pass, not counting
        // the line end.
        const QByteArray big(4097, 'a');
        QTest::newRow("none") << QByteArray("MACRO A\r\n" + QByteArray(4096, 'a') + "\r\n") << QByteArray("A")
                              << 0 << ByteList{"A"};
        QTest::newRow("counted with comments and blanks")
            << QByteArray("* c\r\n\r\nMACRO A\r\nSEND x\r\n" + big + "\r\n" + big + "\r\n") << QByteArray("A")
            << 5 << ByteList{"A"};
        // The long line belongs to B, so a request for A is not affected by it.
        QTest::newRow("another macro's") << QByteArray("MACRO B\r\n" + big + "\r\nMACRO A\r\nSEND x\r\n")
                                         << QByteArray("A") << 0 << ByteList{"B", "A"};
        // The second line starts with the word but is 4103 bytes long, so it does not close A. It
        // counts as A's own overlong line, and the names keep just "A".
        QTest::newRow("a long header is no header")
            << QByteArray("MACRO A\r\nMACRO " + big + "\r\nSEND x\r\n") << QByteArray("A") << 2
            << ByteList{"A"};
        // With an empty key no macro is asked for, so there is none whose overlong line could be
        // reported.
        QTest::newRow("menu mode") << QByteArray("MACRO A\r\n" + big + "\r\n") << QByteArray() << 0
                                   << ByteList{"A"};
    }
    void overlongLines() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, key);
        QFETCH(int, line);
        QFETCH(ByteList, names);
        const macrofile::Scan got = macrofile::scan(content, key);
        QCOMPARE(got.overlongLine, line);
        QCOMPARE(got.names, names);
    }

    // Text for display is cut at 200 characters, and the dots come on top: 200 bytes are shown
    // whole, 201 become 203 characters. Bytes are decoded as Windows-1252, so 0xE9 turns into the
    // character that UTF-8 writes as C3 A9.
    void shownText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << QByteArray("SEND x") << QString("SEND x");
        QTest::newRow("200") << QByteArray(200, 'b') << QString(200, 'b');
        QTest::newRow("201") << QByteArray(201, 'b') << QString(200, 'b') + "...";
        QTest::newRow("Windows-1252") << QByteArray("caf\xe9") << QString::fromUtf8("caf\xc3\xa9");
    }
    void shownText() {
        QFETCH(QByteArray, text);
        QFETCH(QString, shown);
        QCOMPARE(macrofile::shown(text), shown);
    }

    // The file itself: missing is no error, something there that cannot be read names why.
    void readFileTellsUnreadable() {
        // readFile takes no path and looks for corvane.mac in the current directory, so the test
        // moves into an empty temporary folder to control what is found there.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const macrofile::FileRead missing = macrofile::readFile();
        QVERIFY(!missing.content && missing.unreadable.isEmpty());
        // A folder under the file's name is something that exists but cannot be read as a file,
        // which gives the third outcome: no content, but a reason.
        QVERIFY(QDir().mkdir("corvane.mac"));
        const macrofile::FileRead folder = macrofile::readFile();
        QVERIFY(!folder.content);
        QCOMPARE(folder.unreadable, QString("it is a folder"));
        QVERIFY(QDir().rmdir("corvane.mac"));
        QFile file("corvane.mac");
        // Opened without QIODevice::Text, so CR LF reaches the disk unchanged on every platform
        // and the comparison below is exact.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("MACRO A\r\n");
        file.close();
        QCOMPARE(macrofile::readFile().content, std::optional<QByteArray>("MACRO A\r\n"));
        // The current directory belongs to the whole process, so it is put back before the
        // destructor of dir removes the folder.
        QVERIFY(QDir::setCurrent(before));
    }

    // A new macro goes behind the old text, which stays byte for byte: its line ends, and a last
    // line without one. What stands from a Ctrl+Z on (never read) moves behind the new macro. The
    // new lines end as the file's first line does (CR LF in a file that has no line end yet).
    void withMacroAdded_data() {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QByteArray>("expected");
        // The added block is the header, the body lines and one blank line, all with the same line
        // end.
        const QByteArray added = "MACRO Sign on\r\nSEND QSECOFR\r\nINPUT Password\r\n\r\n";
        const QByteArray addedLf = "MACRO Sign on\nSEND QSECOFR\nINPUT Password\n\n";
        QTest::newRow("no file") << QByteArray() << added;
        QTest::newRow("CR LF") << QByteArray("MACRO A\r\nSEND %F3\r\n") << "MACRO A\r\nSEND %F3\r\n" + added;
        QTest::newRow("LF: the new lines end with LF")
            << QByteArray("MACRO A\nSEND %F3\n") << "MACRO A\nSEND %F3\n" + addedLf;
        QTest::newRow("LF, a last line without its end gets LF")
            << QByteArray("MACRO A\nSEND x") << "MACRO A\nSEND x\n" + addedLf;
        QTest::newRow("CR alone") << QByteArray("MACRO A\rSEND x\r")
                                  << QByteArray(
                                         "MACRO A\rSEND x\rMACRO Sign on\rSEND QSECOFR\rINPUT Password\r\r");
        // The first line ends with LF, so the block uses LF even though the line right before it
        // ends with CR LF.
        QTest::newRow("mixed line ends kept, the first line's for the new ones")
            << QByteArray("MACRO A\nSEND x\rSEND y\r\n") << "MACRO A\nSEND x\rSEND y\r\n" + addedLf;
        QTest::newRow("one line without its end: CR LF") << QByteArray("* mine") << "* mine\r\n" + added;
        // The old text is split at the Ctrl+Z. "SEND a" in front of it gets the LF it lacks, then
        // comes the block, then the Ctrl+Z with its tail. A block placed behind the Ctrl+Z would
        // never be read by scan.
        QTest::newRow("LF before a Ctrl+Z")
            << QByteArray("MACRO A\nSEND a\x1a\r\n") << "MACRO A\nSEND a\n" + addedLf + "\x1a\r\n";
        QTest::newRow("a last line without its end gets one")
            << QByteArray("MACRO A\r\nSEND %F3") << "MACRO A\r\nSEND %F3\r\n" + added;
        QTest::newRow("blank lines and trailing blanks kept")
            << QByteArray("* mine  \r\n\r\n\r\nMACRO A \t\r\n")
            << "* mine  \r\n\r\n\r\nMACRO A \t\r\n" + added;
        QTest::newRow("Ctrl+Z ends the text")
            << QByteArray("MACRO A\r\nSEND a\x1a junk") << "MACRO A\r\nSEND a\r\n" + added + "\x1a junk";
    }
    void withMacroAdded() {
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, expected);
        // The lines are passed without ends; withMacroAdded supplies them, as the table expects.
        const QByteArray out = macrofile::withMacroAdded(old, "Sign on", {"SEND QSECOFR", "INPUT Password"});
        COMPARE_BYTES(out, expected);
        // What the file held is still read as before, and the new macro with it.
        const macrofile::Scan after = macrofile::scan(out, "SIGN ON");
        // The old names come from a scan with an empty key, and the new one has to be last, since
        // the block goes behind the text that is read.
        QCOMPARE(after.names, macrofile::scan(old, QByteArray()).names + ByteList{"Sign on"});
        // This holds because no row has a macro of that name already; sections of one name would
        // join, and the older lines would come first.
        QCOMPARE(after.lines, (ByteList{"SEND QSECOFR", "INPUT Password"}));
    }

    // An INPUT whose prompt asks for a password hides what is typed: the words on their own, in any
    // letter case, wherever they stand in the prompt.
    void promptAsksForSecret_data() {
        // A word ends at anything that is neither a letter nor a digit, so the colon and the
        // parentheses set "password" free, while "PIN2" and "Spinner" are words of their own and
        // do not match.
        QTest::addColumn<QByteArray>("prompt");
        QTest::addColumn<bool>("secret");
        QTest::newRow("Password") << QByteArray("Password") << true;
        QTest::newRow("lower case, a colon") << QByteArray("password:") << true;
        QTest::newRow("in a sentence") << QByteArray("Enter your PASSWORD for QSECOFR") << true;
        QTest::newRow("passwd") << QByteArray("New passwd") << true;
        QTest::newRow("passphrase") << QByteArray("Key passphrase") << true;
        QTest::newRow("PIN") << QByteArray("PIN") << true;
        QTest::newRow("Pin code") << QByteArray("Pin code") << true;
        QTest::newRow("recorded prompt") << QByteArray("User (password)") << true;
        QTest::newRow("User") << QByteArray("User") << false;
        QTest::newRow("a word holding pin") << QByteArray("Spinner speed") << false;
        QTest::newRow("a word holding password") << QByteArray("Passwordless") << false;
        QTest::newRow("PIN with a digit") << QByteArray("PIN2") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void promptAsksForSecret() {
        QFETCH(QByteArray, prompt);
        QFETCH(bool, secret);
        QCOMPARE(macrofile::promptAsksForSecret(prompt), secret);
    }

    // An empty problem column means the name may be used. The other texts are compared in full, so
    // a change of wording in newNameProblem has to be made here too.
    void newNameProblem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        QTest::newRow("free") << "Sign on 2" << QString();
        QTest::newRow("trimmed") << "  Queue2  " << QString();
        QTest::newRow("a letter of the code page") << QString::fromUtf8("Caf\u00e9") << QString();
        QTest::newRow("empty") << "  "
                               << "Give the macro a name.";
        // A comma would cut the name short when the header is read back: "Logon, again" would come
        // out as "Logon". The message quotes the name that was given.
        QTest::newRow("a comma")
            << "Logon, again"
            << "A macro name is made of letters, digits and blanks only: \"Logon, again\" is not.";
        // lookupKey drops the first &, so "&New" and "New" would share one key; a new name with
        // the marker is refused.
        QTest::newRow("an access-key marker")
            << "&New"
            << "A macro name is made of letters, digits and blanks only: \"&New\" is not.";
        QTest::newRow("outside the code page")
            << QString::fromUtf8("\u4e2d")
            << QString::fromUtf8(
                   "A macro name is made of letters, digits and blanks only: \"\u4e2d\" is not.");
        // The comparison ignores letter case, and the message shows the file's spelling, "Logon",
        // without the description that follows it in the header.
        QTest::newRow("taken, in another case")
            << "LOGON"
            << "The macro file already has a macro named Logon. Choose another name.";
        QTest::newRow("taken by a header with a description")
            << "queue"
            << "The macro file already has a macro named Queue. Choose another name.";
    }
    void newNameProblem() {
        QFETCH(QString, name);
        QFETCH(QString, problem);
        // newNameProblem returns std::nullopt for a usable name; value_or turns that into the
        // empty string of the table.
        QCOMPARE(macrofile::newNameProblem(name, kExample).value_or(QString()), problem);
        QCOMPARE(macrofile::newNameProblem("Logon", std::nullopt), std::nullopt); // no file: all free
    }

    // The file on disk: made when missing, added to atomically, and left alone when it is there
    // but cannot be read.
    void addMacro() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("corvane.mac");
        QString error;
        QVERIFY(macrofile::addMacro(path, "One", {"SEND a"}, &error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        COMPARE_BYTES(f.readAll(), "MACRO One\r\nSEND a\r\n\r\n");
        f.close();

        // The file is rewritten to set up the second case, and closed before addMacro so that the
        // buffered bytes are on disk when it reads them.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kExample + "MACRO Last\nSEND x");
        f.close();
        QVERIFY(macrofile::addMacro(path, "Two", {"SEND b"}, &error));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The first line of kExample ends with CR LF, so "SEND x" is closed with CR LF and the
        // block uses it as well, although the line before "SEND x" ends with a bare LF.
        COMPARE_BYTES(f.readAll(), kExample + "MACRO Last\nSEND x\r\nMACRO Two\r\nSEND b\r\n\r\n");
        f.close();
        // Hidden files are listed too, so a temporary file left over from the atomic write would
        // show up here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"corvane.mac"});

        // A folder where the file should be cannot be read: nothing is written, and the reason is given.
        const QString folder = dir.filePath("folder.mac");
        QVERIFY(QDir().mkdir(folder));
        // Cleared so that the text checked below can only come from this call.
        error.clear();
        QVERIFY(!macrofile::addMacro(folder, "Three", {"SEND c"}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(folder).isDir());
    }

    // Levels run from 1 to 50 and lines from 1 to 200, both counted from 1. The test fills the
    // highest level to its last slot and then goes one line over.
    void storeHoldsTwoHundredLinesAndRefusesMore() {
        MacroLineStore store;
        ByteList lines;
        for (int i = 1; i <= MacroLineStore::LinesPerLevel; ++i)
            lines << "SEND " + QByteArray::number(i);
        // Exactly LinesPerLevel lines still fit; the limit is inclusive.
        QVERIFY(store.load(50, lines));
        QCOMPARE(store.MacroLineCount(50), 200);
        // MacroLines reads a slot and leaves it filled, whereas take hands the text over and
        // clears it.
        COMPARE_BYTES(store.MacroLines(50, 200), "SEND 200");
        // Taking a line empties its slot.
        COMPARE_BYTES(store.take(50, 1), "SEND 1");
        COMPARE_BYTES(store.MacroLines(50, 1), "");
        // One more line is refused whole: the level then holds nothing to run.
        lines << "SEND 201";
        QVERIFY(!store.load(50, lines));
        // The count had been 200 before the refused load, so load resets it and does not leave the
        // old macro runnable.
        QCOMPARE(store.MacroLineCount(50), 0);
    }

    void storeIgnoresAddressesOutsideIt() {
        MacroLineStore store;
        // 0 and 51 are the nearest levels outside the range on either side; 0 and 201 below are
        // the same for lines. Reads there give an empty text or a zero count.
        QVERIFY(!store.load(0, {"SEND x"}));
        QVERIFY(!store.load(51, {"SEND x"}));
        QCOMPARE(store.MacroLineCount(0), 0);
        QCOMPARE(store.MacroLineCount(51), 0);
        COMPARE_BYTES(store.take(1, 0), "");
        COMPARE_BYTES(store.take(1, 201), "");
        store.setMacroLineCount(51, 3);
        // A count above the limit is cut to 200, so a loop up to MacroLineCount stays within the
        // slots.
        store.setMacroLineCount(1, 500);
        QCOMPARE(store.MacroLineCount(1), 200);
        // The levels are apart.
        QVERIFY(store.load(1, {"SEND a"}));
        QVERIFY(store.load(2, {"SEND b", "SEND c"}));
        // Loading two lines into level 2 has not changed the count or the text of level 1.
        QCOMPARE(store.MacroLineCount(1), 1);
        COMPARE_BYTES(store.MacroLines(1, 1), "SEND a");
    }

    // Slots a macro never reached read as empty, also under a count set past them, and a shorter
    // macro leaves the tail of a longer one in place, as a fixed table of slots would.
    void storeSlotsBeyondWhatWasLoaded() {
        MacroLineStore store;
        COMPARE_BYTES(store.MacroLines(7, 200), "");
        COMPARE_BYTES(store.take(7, 1), "");
        QVERIFY(store.load(3, {"SEND 1", "SEND 2", "SEND 3"}));
        QVERIFY(store.load(3, {"SEND x"}));
        QCOMPARE(store.MacroLineCount(3), 1);
        COMPARE_BYTES(store.MacroLines(3, 1), "SEND x");
        // The second load replaced slot 1 and set the count to 1, but slot 3 still holds text of
        // the first load. What belongs to the current macro is therefore told by the count, not by
        // whether a slot is empty.
        COMPARE_BYTES(store.MacroLines(3, 3), "SEND 3");
        // The count may be set past the three slots ever filled; slot 150 then has to read as
        // empty and not run off the stored lines.
        store.setMacroLineCount(3, 150);
        COMPARE_BYTES(store.take(3, 150), "");
        // Still the second line of the first, longer macro, since loading one line did not touch
        // slot 2.
        COMPARE_BYTES(store.take(3, 2), "SEND 2");
        COMPARE_BYTES(store.MacroLines(3, 2), "");
        // An empty macro is a valid load, not a failure, and it clears no slots either: slot 3
        // keeps its text.
        QVERIFY(store.load(3, {}));
        COMPARE_BYTES(store.MacroLines(3, 3), "SEND 3");
    }
};

QTEST_APPLESS_MAIN(MacroFileTest)
#include "test_macro_file.moc"
