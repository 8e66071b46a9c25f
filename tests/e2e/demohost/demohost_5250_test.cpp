// corvane-demohost --5250 over loopback, talked to by a scripted 5250 client of this test's own:
// the negotiation bytes as RFC 1205 and RFC 4777 show them, the records built by hand (cursor, AID,
// SBA and field data in CCSID 37), and what the host sends decoded here, command by command, into a
// 24 x 80 screen and the format table its SF orders define. Nothing of the terminal's own 5250
// code is used, so a fault there cannot hide the same fault in the host.
#include "tests/support/child_program.h"
#include "tests/support/compare_bytes.h"
#include "tests/support/loopback_client.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <iconv.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// CCSID 37 through the C library's iconv, independent of the host's own table.
QByteArray convert(const char* to, const char* from, const QByteArray& in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray src = in;
    QByteArray out(in.size() * 4 + 4, '\0');
    char* inPtr = src.data();
    size_t inLeft = static_cast<size_t>(src.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    out.truncate(out.size() - static_cast<qsizetype>(outLeft));
    return out;
}
QByteArray ebcdic(const QByteArray& ascii) {
    return convert("IBM037", "ISO-8859-1", ascii);
}
QByteArray ascii(const QByteArray& ebcdicText) {
    return convert("ISO-8859-1", "IBM037", ebcdicText);
}

QByteArray raw(std::initializer_list<int> list) {
    QByteArray out;
    for (const int b : list)
        out += static_cast<char>(b);
    return out;
}

// An inbound record: the header of RFC 1205 section 3 (opcode 00, flags 0000) and the data.
QByteArray record(const QByteArray& data, int flags = 0, int opcode = 0) {
    const int length = 10 + static_cast<int>(data.size());
    return raw({length >> 8, length & 0xFF, 0x12, 0xA0, 0, 0, 4, flags, 0, opcode}) + data;
}
QByteArray framed(const QByteArray& rec) {
    QByteArray out = rec;
    out.replace("\xff", "\xff\xff");
    return out + "\xff\xef";
}

// cursor row, column, AID, then SBA row column and the EBCDIC text of each modified field.
QByteArray aidRecord(int row, int col, int aid, const QList<std::tuple<int, int, QByteArray>>& fields = {}) {
    QByteArray data = raw({row, col, aid});
    for (const auto& [r, c, text] : fields)
        data += raw({0x11, r, c}) + ebcdic(text);
    return record(data);
}

// A Query Reply for a 3179-2 as RFC 1205 section 5 lays it out (61 bytes after the header).
QByteArray queryReply() {
    QByteArray d(61, '\0');
    d[2] = '\x88';
    d[3] = 0x00;
    d[4] = 0x3A;
    d[5] = '\xD9';
    d[6] = 0x70;
    d[7] = '\x80';
    d[8] = 0x06; // other 5250 emulator
    d[10] = 0x01;
    d[11] = 0x03;
    d[29] = 0x01;
    d.replace(30, 7, ebcdic("3179002"));
    d[37] = 0x02;
    d[44] = 0x01; // 256 input fields
    d[49] = 0x40; // row 1 column 1 support
    d[50] = 0x11; // 24 x 80, colour
    return record(d);
}

// What the host sent in one record, taken apart.
struct Screen {
    struct Field {
        int row, col, length, ffw, attribute;
        bool operator==(const Field& o) const {
            return row == o.row && col == o.col && length == o.length && ffw == o.ffw &&
                   attribute == o.attribute;
        }
    };
    QByteArray cells[27];
    int rows = 24, cols = 80; // 27 x 132 after Clear unit alternate
    QList<Field> fields;
    int opcode = -1;
    QByteArray commands;   // the command bytes in order: 40 clear, 11 WTD, 21 error, 52 read, F3 WSF
    QByteArray wtdControl; // CC1 CC2 of the last WTD
    QByteArray errorMessage;
    int icRow = 0, icCol = 0;
    QString problem;

    Screen() { clear(); }
    void clear(int r = 24, int c = 80) {
        rows = r;
        cols = c;
        for (QByteArray& row : cells)
            row = QByteArray(c, ' ');
        fields.clear();
    }
    QByteArray text(int row, int col, int length) const { return cells[row - 1].mid(col - 1, length); }
    QByteArray row(int r) const { return cells[r - 1]; }

    // Applies one outbound record (header checked) to the screen.
    void apply(const QByteArray& rec) {
        problem.clear();
        commands.clear();
        if (rec.size() < 10 ||
            ((static_cast<uchar>(rec[0]) << 8) | static_cast<uchar>(rec[1])) != rec.size() ||
            rec.mid(2, 5) != raw({0x12, 0xA0, 0, 0, 4})) {
            problem = "bad header " + rec.left(10).toHex();
            return;
        }
        opcode = static_cast<uchar>(rec[9]);
        const QByteArray d = rec.mid(10);
        int i = 0;
        auto at = [&](int k) { return k < d.size() ? static_cast<uchar>(d[k]) : -1; };
        while (i < d.size()) {
            if (at(i) != 0x04) {
                problem = QString("byte %1 at %2 where ESC was due").arg(at(i), 2, 16).arg(i);
                return;
            }
            const int cmd = at(i + 1);
            commands += static_cast<char>(cmd);
            i += 2;
            if (cmd == 0x40) {
                clear();
            } else if (cmd == 0x20) {
                if (at(i) != 0x00) {
                    problem = QString("Clear unit alternate with parameter %1").arg(at(i), 2, 16);
                    return;
                }
                ++i;
                clear(27, 132);
            } else if (cmd == 0x52) {
                i += 2;
            } else if (cmd == 0xF3) {
                i += (at(i) << 8) | at(i + 1);
            } else if (cmd == 0x11 || cmd == 0x21) {
                if (cmd == 0x11) {
                    wtdControl = d.mid(i, 2);
                    i += 2;
                } else {
                    errorMessage.clear();
                }
                int addr = 0; // 0-based row * cols + column
                while (i < d.size() && at(i) != 0x04) {
                    const int b = at(i);
                    if (b == 0x11 || b == 0x13) {
                        const int r = at(i + 1), c = at(i + 2);
                        if (b == 0x11)
                            addr = (r - 1) * cols + c - 1;
                        else
                            icRow = r, icCol = c;
                        i += 3;
                    } else if (b == 0x1D) {
                        Field f{addr / cols + 1, addr % cols + 2, 0, 0, 0};
                        ++i;
                        if (at(i) >= 0x40 && at(i) <= 0x7F) {
                            f.ffw = (at(i) << 8) | at(i + 1);
                            i += 2;
                            while (at(i) >= 0x80 && at(i) <= 0xBF)
                                i += 2;
                        }
                        f.attribute = at(i);
                        f.length = (at(i + 1) << 8) | at(i + 2);
                        i += 3;
                        if (f.ffw)
                            fields.append(f);
                        ++addr;
                    } else if (b < 0x20 && b != 0) {
                        problem = QString("order %1 not expected").arg(b, 2, 16);
                        return;
                    } else {
                        const char shown = b >= 0x40 ? ascii(QByteArray(1, static_cast<char>(b)))[0] : ' ';
                        if (cmd == 0x21)
                            errorMessage += shown;
                        else if (addr >= 0 && addr < rows * cols)
                            cells[addr / cols][addr % cols] = shown;
                        else
                            problem = QString("text written at offset %1, off the screen").arg(addr);
                        ++addr;
                        ++i;
                    }
                }
            } else {
                problem = QString("command %1 not expected").arg(cmd, 2, 16);
                return;
            }
        }
    }
};

// The client end: raw bytes while negotiating, records after.
struct Client {
    LoopbackClient socket;
    QByteArray buffer;
    QList<QByteArray> sent; // the un-framed records sent, for the comparison with the log

    bool expect(const QByteArray& wanted, int timeoutMs = 5000) {
        while (buffer.size() < wanted.size()) {
            if (!socket.readMore(timeoutMs))
                return false;
            buffer += socket.take();
        }
        const bool same = buffer.left(wanted.size()) == wanted;
        if (!same)
            qWarning("expected %s, got %s", wanted.toHex(' ').constData(), buffer.toHex(' ').constData());
        buffer.remove(0, wanted.size());
        return same;
    }
    // The next record, un-framed; empty when none came.
    QByteArray nextRecord(int timeoutMs = 5000) {
        for (;;) {
            QByteArray rec;
            for (int i = 0; i < buffer.size(); ++i) {
                if (buffer[i] != '\xff') {
                    rec += buffer[i];
                    continue;
                }
                if (i + 1 >= buffer.size())
                    break;
                if (buffer[i + 1] == '\xff') {
                    rec += '\xff';
                    ++i;
                } else if (buffer[i + 1] == '\xef') {
                    buffer.remove(0, i + 2);
                    return rec;
                } else {
                    qWarning("IAC %02x inside a record", static_cast<uchar>(buffer[i + 1]));
                    return {};
                }
            }
            if (!socket.readMore(timeoutMs))
                return {};
            buffer += socket.take();
        }
    }
    bool send(const QByteArray& rec) {
        sent.append(rec);
        return socket.send(framed(rec));
    }
    // Sends a record and applies the host's answer to the screen.
    bool exchange(const QByteArray& rec, Screen& screen) {
        if (!send(rec))
            return false;
        const QByteArray answer = nextRecord();
        if (answer.isEmpty())
            return false;
        screen.apply(answer);
        return screen.problem.isEmpty();
    }
};

const QByteArray WillEnvironAndType = raw({255, 251, 39, 255, 251, 24});
const QByteArray TypeSend = raw({255, 250, 24, 1, 255, 240});
const QByteArray Options = raw({255, 253, 25, 255, 251, 25, 255, 253, 0, 255, 251, 0});
const QByteArray AgreeOptions = raw({255, 251, 25, 255, 253, 25, 255, 251, 0, 255, 253, 0});
const QByteArray Query = raw({0x00, 0x11, 0x12, 0xA0, 0, 0, 4, 0, 0, 3, 0x04, 0xF3, 0, 5, 0xD9, 0x70, 0});

QByteArray terminalTypeIs(const QByteArray& name) {
    return raw({255, 250, 24, 0}) + name + raw({255, 240});
}

// Reads the NEW-ENVIRON SEND: USERVAR "IBMRSEED" and 8 seed bytes (escaped where they are codes),
// then VAR USERVAR; true when it has that shape.
bool readEnvironSend(Client& c) {
    if (!c.expect(raw({255, 250, 39, 1, 3}) + "IBMRSEED"))
        return false;
    int seed = 0;
    while (seed < 8) {
        if (c.buffer.size() < 2 && !(c.socket.readMore(3000) && (c.buffer += c.socket.take(), true)))
            return false;
        const auto b = static_cast<uchar>(c.buffer[0]);
        if (b <= 3 && b != 2)
            return false; // a code inside the seed must come escaped
        const int taken = (b == 2 || b == 255) ? 2 : 1;
        if (c.buffer.size() < taken)
            continue;
        c.buffer.remove(0, taken);
        ++seed;
    }
    return c.expect(raw({0, 3, 255, 240}));
}

} // namespace

class DemoHost5250Test : public QObject {
    Q_OBJECT

    std::unique_ptr<ChildProgram> host_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString log_;
    quint16 port_ = 0;

    // Negotiates as an IBM-3179-2 (or `terminalType`) that answers NEW-ENVIRON with `environ`
    // (nothing for WONT), then answers the Query; the sign-on panel is in `screen`.
    bool signOnPanel(Client& c, Screen& screen, const QByteArray& environ,
                     const QByteArray& terminalType = "IBM-3179-2") {
        if (!c.socket.connectTo(port_) || !c.expect(raw({255, 253, 39, 255, 253, 24})))
            return false;
        if (environ.isEmpty()) {
            if (!c.socket.send(raw({255, 252, 39, 255, 251, 24})) || !c.expect(TypeSend))
                return false;
        } else {
            if (!c.socket.send(WillEnvironAndType) || !readEnvironSend(c) || !c.expect(TypeSend))
                return false;
            if (!c.socket.send(environ))
                return false;
        }
        if (!c.socket.send(terminalTypeIs(terminalType)) || !c.expect(Options))
            return false;
        if (!c.socket.send(AgreeOptions))
            return false;
        const QByteArray query = c.nextRecord();
        if (query != Query) {
            qWarning("query %s", query.toHex(' ').constData());
            return false;
        }
        return c.exchange(queryReply(), screen);
    }

    QList<QByteArray> logLines() const {
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = f.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    QList<QByteArray> loggedRecords() const {
        QList<QByteArray> records;
        for (const QByteArray& line : logLines())
            if (!line.startsWith('#'))
                records.append(QByteArray::fromHex(line));
        return records;
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        log_ = dir_->filePath("records.log");
        host_ = std::make_unique<ChildProgram>(CORVANE_DEMOHOST,
                                               QStringList{"--5250", "--port", "0", "--record-log", log_});
        QVERIFY(host_->started());
        const QRegularExpressionMatch m = QRegularExpression("^listening on 127\\.0\\.0\\.1:(\\d+)\n$")
                                              .match(QString::fromLatin1(host_->readLine()));
        QVERIFY(m.hasMatch());
        port_ = static_cast<quint16>(m.captured(1).toUInt());
    }
    void cleanup() { QVERIFY(host_->terminate()); }

    // The whole way through: sign-on with an error first, a bad option, the list paged both ways
    // past both ends, back to the menu and F3; the log holds exactly the records sent.
    void signOnMenuListSignOff() {
        Client c;
        Screen s;
        const QByteArray environ =
            raw({255, 250, 39, 0, 3}) + "DEVNAME" + raw({1}) + "MYDEV07" + raw({255, 240});
        QVERIFY(signOnPanel(c, s, environ));

        // The sign-on panel.
        QCOMPARE(s.opcode, 3);
        COMPARE_BYTES(s.commands, raw({0x40, 0x11, 0x52}));
        COMPARE_BYTES(s.wtdControl, raw({0x00, 0x08}));
        QCOMPARE(s.text(1, 37, 7), QByteArray("Sign On"));
        QCOMPARE(s.text(2, 48, 6), QByteArray("System"));
        QCOMPARE(s.text(3, 48, 9), QByteArray("Subsystem"));
        QCOMPARE(s.text(4, 48, 7), QByteArray("Display"));
        QCOMPARE(s.text(4, 70, 10).trimmed(), QByteArray("MYDEV07"));
        QCOMPARE(s.text(6, 17, 4), QByteArray("User"));
        QCOMPARE(s.text(7, 17, 8), QByteArray("Password"));
        QCOMPARE(s.text(8, 17, 17), QByteArray("Program/procedure"));
        QCOMPARE(s.text(9, 17, 4), QByteArray("Menu"));
        QCOMPARE(s.text(10, 17, 15), QByteArray("Current library"));
        const QList<Screen::Field> signOnFields{{6, 53, 10, 0x4020, 0x24},
                                                {7, 53, 10, 0x4000, 0x27},
                                                {8, 53, 10, 0x4020, 0x24},
                                                {9, 53, 10, 0x4020, 0x24},
                                                {10, 53, 10, 0x4020, 0x24}};
        QVERIFY(s.fields == signOnFields);
        QCOMPARE(s.icRow, 6);
        QCOMPARE(s.icCol, 53);
        QCOMPARE(s.row(24).trimmed(), QByteArray());

        // Enter with no user: Write error code and a read, the panel left as it is.
        QVERIFY(c.exchange(aidRecord(6, 53, 0xF1), s));
        COMPARE_BYTES(s.commands, raw({0x21, 0x52}));
        QCOMPARE(s.opcode, 3);
        QCOMPARE(s.errorMessage.trimmed(), QByteArray("User name required."));
        QVERIFY(s.fields == signOnFields);

        // User and password: the main menu.
        QVERIFY(c.exchange(aidRecord(7, 59, 0xF1, {{6, 53, "QSECOFR"}, {7, 53, "SECRET"}}), s));
        COMPARE_BYTES(s.commands, raw({0x40, 0x11, 0x52}));
        QCOMPARE(s.text(1, 31, 19), QByteArray("Demo Host Main Menu"));
        QVERIFY(s.row(5).contains("1. User tasks"));
        QVERIFY(s.row(6).contains("2. Office tasks"));
        QVERIFY(s.row(7).contains("3. List of objects"));
        QVERIFY(s.row(9).contains("90. Sign off"));
        QCOMPARE(s.text(20, 2, 4), QByteArray("===>"));
        QVERIFY((s.fields == QList<Screen::Field>{{18, 20, 2, 0x4300, 0x24}, {20, 7, 153, 0x4000, 0x24}}));
        QCOMPARE(s.icRow, 18);
        QCOMPARE(s.icCol, 20);
        QCOMPARE(s.row(24).trimmed(), QByteArray("Signed on as QSECOFR."));

        // An option not on the menu, then (after Error reset, which sends nothing) another one;
        // a command that is not there.
        QVERIFY(c.exchange(aidRecord(18, 21, 0xF1, {{18, 20, "7"}}), s));
        COMPARE_BYTES(s.commands, raw({0x21, 0x52}));
        QCOMPARE(s.errorMessage.trimmed(), QByteArray("Option 7 is not valid."));
        QVERIFY(c.exchange(aidRecord(20, 11, 0xF1, {{18, 20, ""}, {20, 7, "WRKXYZ"}}), s));
        QCOMPARE(s.errorMessage.trimmed(), QByteArray("Command WRKXYZ in library *LIBL not found."));
        QVERIFY(c.exchange(aidRecord(18, 21, 0xF1, {{18, 20, "3"}, {20, 7, ""}}), s));

        // The list, first page.
        COMPARE_BYTES(s.commands, raw({0x40, 0x11, 0x11, 0x52}));
        QCOMPARE(s.text(1, 33, 15), QByteArray("List of Objects"));
        QVERIFY(s.fields.isEmpty());
        QVERIFY(s.row(6).startsWith(" DEMO0001"));
        QVERIFY(s.row(20).startsWith(" DEMO0015"));
        QCOMPARE(s.text(21, 73, 7), QByteArray("More..."));
        // Roll down on the first page; Roll up to the last; past it; back.
        QVERIFY(c.exchange(aidRecord(6, 2, 0xF4), s));
        QCOMPARE(s.errorMessage.trimmed(),
                 QByteArray("Roll up or down past the first or last record in file."));
        QVERIFY(c.exchange(aidRecord(6, 2, 0xF5), s));
        COMPARE_BYTES(s.commands, raw({0x11, 0x52}));
        QVERIFY(s.row(6).startsWith(" DEMO0016"));
        QCOMPARE(s.text(21, 73, 7), QByteArray("More..."));
        QVERIFY(c.exchange(aidRecord(6, 2, 0xF5), s));
        QVERIFY(s.row(6).startsWith(" DEMO0031"));
        QVERIFY(s.row(20).startsWith(" DEMO0045"));
        QCOMPARE(s.text(21, 73, 7), QByteArray(" Bottom"));
        QVERIFY(c.exchange(aidRecord(6, 2, 0xF5), s));
        QCOMPARE(s.errorMessage.trimmed(),
                 QByteArray("Roll up or down past the first or last record in file."));
        QVERIFY(c.exchange(aidRecord(6, 2, 0xF4), s));
        QVERIFY(s.row(6).startsWith(" DEMO0016"));
        // A key the list does not take.
        QVERIFY(c.exchange(aidRecord(6, 2, 0x37), s));
        QCOMPARE(s.errorMessage.trimmed(), QByteArray("Function key not allowed."));

        // F3 back to the menu, F3 again: the sign-off, output only, and the host ends the connection.
        QVERIFY(c.exchange(aidRecord(6, 2, 0x33), s));
        QCOMPARE(s.text(1, 31, 19), QByteArray("Demo Host Main Menu"));
        QCOMPARE(s.row(24).trimmed(), QByteArray());
        QVERIFY(c.exchange(aidRecord(18, 20, 0x33), s));
        QCOMPARE(s.opcode, 2);
        COMPARE_BYTES(s.commands, raw({0x40, 0x11}));
        COMPARE_BYTES(s.wtdControl, raw({0x00, 0x00}));
        QCOMPARE(s.text(1, 37, 8), QByteArray("Sign Off"));
        QVERIFY(s.row(3).contains("QSECOFR"));
        QCOMPARE(c.socket.waitForEnd(), LoopbackClient::End::Orderly);

        const QList<QByteArray> logged = loggedRecords();
        QCOMPARE(logged.size(), c.sent.size());
        for (int i = 0; i < logged.size(); ++i)
            COMPARE_BYTES(logged[i], c.sent[i]);
        const QList<QByteArray> lines = logLines();
        QVERIFY(lines.contains("# new-environ WILL"));
        QVERIFY(lines.contains("# devname MYDEV07"));
        QVERIFY(lines.contains("# terminal-type IBM-3179-2"));
        QVERIFY(lines.contains("# display MYDEV07"));
        QVERIFY(lines.contains("# query reply: device 3179-002, controller 0600, capabilities 4011"));
        // Only the owner reads a log that holds passwords.
        struct stat st {};
        QCOMPARE(::stat(log_.toLocal8Bit().constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    // A display of type IBM-3477-FC gets option 4 on the menu: a 27 x 132 panel after Clear unit
    // alternate, written to its last cell, and F3 back to the 24 x 80 menu. A 24 x 80 display has
    // no option 4.
    void wideListForAWideDisplay_data() {
        QTest::addColumn<QByteArray>("terminalType");
        QTest::addColumn<bool>("wide");
        QTest::newRow("IBM-3477-FC") << QByteArray("IBM-3477-FC") << true;
        QTest::newRow("IBM-3179-2") << QByteArray("IBM-3179-2") << false;
    }
    void wideListForAWideDisplay() {
        QFETCH(QByteArray, terminalType);
        QFETCH(bool, wide);
        Client c;
        Screen s;
        QVERIFY(signOnPanel(c, s, {}, terminalType));
        QVERIFY(c.exchange(aidRecord(7, 59, 0xF1, {{6, 53, "QSECOFR"}, {7, 53, "SECRET"}}), s));
        QCOMPARE(s.row(8).contains("4. Wide list"), wide);
        QVERIFY(c.exchange(aidRecord(18, 21, 0xF1, {{18, 20, "4"}}), s));
        if (!wide) {
            QCOMPARE(s.errorMessage.trimmed(), QByteArray("Option 4 is not valid."));
            return;
        }
        COMPARE_BYTES(s.commands, raw({0x20, 0x11, 0x52}));
        QCOMPARE(s.rows, 27);
        QCOMPARE(s.cols, 132);
        QCOMPARE(s.text(1, 127, 6), QByteArray("COL132"));
        QCOMPARE(s.text(27, 122, 11), QByteArray("ROW27COL132"));
        QVERIFY(s.row(27).startsWith(" Wide screen: 27 rows of 132 columns."));
        QCOMPARE(s.icRow, 27);
        QCOMPARE(s.icCol, 2);
        // The cursor may stand anywhere on the wide screen: row 27, column 132.
        QVERIFY(c.exchange(aidRecord(27, 132, 0x33), s));
        COMPARE_BYTES(s.commands, raw({0x40, 0x11, 0x52}));
        QCOMPARE(s.rows, 24);
        QCOMPARE(s.text(1, 31, 19), QByteArray("Demo Host Main Menu"));
        QVERIFY(logLines().contains("# terminal-type IBM-3477-FC"));
    }

    // Records the host cannot take are logged as they came (FF un-doubled) and answered with an
    // error on the error line; the session goes on.
    void recordsNotValidAreAnswered_data() {
        QTest::addColumn<QByteArray>("rec");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("cursor row FF")
            << record(raw({0xFF, 0x01, 0xF1}))
            << QByteArray("Record not valid: cursor at row 255 column 1, off the screen.");
        QTest::newRow("no field there")
            << aidRecord(6, 53, 0xF1, {{6, 54, "X"}})
            << QByteArray("Record not valid: no input field starts at row 6 column 54.");
        QTest::newRow("too long")
            << aidRecord(6, 53, 0xF1, {{6, 53, "ABCDEFGHIJK"}})
            << QByteArray("Record not valid: 11 bytes for the field at row 6 column 53 of 10.");
        QTest::newRow("out of order")
            << aidRecord(6, 53, 0xF1, {{7, 53, "B"}, {6, 53, "A"}})
            << QByteArray("Record not valid: field at row 6 column 53 out of format table order.");
        QTest::newRow("length field") << raw({0x00, 0x20, 0x12, 0xA0, 0, 0, 4, 0, 0, 0, 6, 53, 0xF1})
                                      << QByteArray("Record not valid: length field 32, record of 13 bytes.");
        QTest::newRow("SBA cut") << record(raw({6, 53, 0xF1, 0x11, 6}))
                                 << QByteArray("Record not valid: SBA without its row and column.");
        QTest::newRow("unknown AID") << record(raw({6, 53, 0x77}))
                                     << QByteArray("Record not valid: AID 77 is no AID key.");
        QTest::newRow("F1 on the sign-on")
            << aidRecord(6, 53, 0x31) << QByteArray("Function key not allowed.");
        QTest::newRow("Clear with data")
            << aidRecord(6, 53, 0xBD, {{6, 53, "A"}})
            << QByteArray("Record not valid: field data after an AID that sends none.");
    }
    void recordsNotValidAreAnswered() {
        QFETCH(QByteArray, rec);
        QFETCH(QByteArray, message);
        Client c;
        Screen s;
        QVERIFY(signOnPanel(c, s, {}));
        QVERIFY(s.text(4, 70, 10).startsWith("QPADEV"));
        QVERIFY(c.exchange(rec, s));
        COMPARE_BYTES(s.commands, raw({0x21, 0x52}));
        QCOMPARE(s.errorMessage.trimmed(), message);
        // Still served: a sign-on after it.
        QVERIFY(c.exchange(aidRecord(7, 54, 0xF1, {{6, 53, "U"}, {7, 53, "P"}}), s));
        QCOMPARE(s.text(1, 31, 19), QByteArray("Demo Host Main Menu"));
        QVERIFY(loggedRecords().contains(rec));
        QVERIFY(logLines().contains("# new-environ WONT"));
    }

    // A client that cannot have a 5250 session is told why in plain text, and the host closes.
    void clientsThatCannotHaveASessionAreTold_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("VT100") << raw({255, 252, 39, 255, 251, 24}) + terminalTypeIs("VT100")
                               << QByteArray(
                                      "Terminal type VT100 is not a 5250 display. This host serves 5250 "
                                      "displays such as IBM-3179-2.\r\n");
        QTest::newRow("a printer") << raw({255, 252, 39, 255, 251, 24}) + terminalTypeIs("IBM-3812-1")
                                   << QByteArray(
                                          "Terminal type IBM-3812-1 is not a 5250 display. This host serves "
                                          "5250 displays such as IBM-3179-2.\r\n");
        QTest::newRow("no terminal type")
            << raw({255, 252, 39, 255, 252, 24})
            << QByteArray("The terminal refused to send its terminal type.\r\n");
        QTest::newRow("no EOR") << raw({255, 252, 39, 255, 251, 24}) + terminalTypeIs("IBM-3179-2") +
                                       raw({255, 252, 25})
                                << QByteArray(
                                       "The terminal refused END-OF-RECORD, which a 5250 session needs both "
                                       "ways.\r\n");
        QTest::newRow("silent") << QByteArray()
                                << QByteArray(
                                       "The terminal did not agree to a 5250 session (END-OF-RECORD and "
                                       "BINARY) within 3 seconds.\r\n");
    }
    void clientsThatCannotHaveASessionAreTold() {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, reason);
        Client c;
        QVERIFY(c.socket.connectTo(port_));
        QVERIFY(c.expect(raw({255, 253, 39, 255, 253, 24})));
        if (!answer.isEmpty())
            QVERIFY(c.socket.send(answer));
        QCOMPARE(c.socket.waitForEnd(6000), LoopbackClient::End::Orderly);
        QVERIFY2(c.socket.pending().endsWith(reason), c.socket.pending().constData());
        QVERIFY(logLines().contains("# refused: " + reason.chopped(2)));
    }

    // With --tls the same session runs inside TLS: negotiation, Query, the sign-on panel.
    void servesTheSessionOverTls() {
        ChildProgram host(CORVANE_DEMOHOST, {"--5250", "--tls", "--port", "0"});
        QVERIFY(host.started());
        const QRegularExpressionMatch m = QRegularExpression("^listening on 127\\.0\\.0\\.1:(\\d+)\n$")
                                              .match(QString::fromLatin1(host.readLine()));
        QVERIFY(m.hasMatch());
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        const timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<quint16>(m.captured(1).toUInt()));
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin), 0);
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        QCOMPARE(SSL_connect(ssl), 1); // the demo host's own certificate: not checked here
        QByteArray in;
        auto fill = [&](qsizetype n) {
            char buffer[4096];
            while (in.size() < n) {
                const int got = SSL_read(ssl, buffer, sizeof buffer);
                if (got <= 0)
                    return false;
                in += QByteArray(buffer, got);
            }
            return true;
        };
        auto expect = [&](const QByteArray& wanted) {
            if (!fill(wanted.size()))
                return false;
            const bool same = in.left(wanted.size()) == wanted;
            in.remove(0, wanted.size());
            return same;
        };
        auto send = [&](const QByteArray& b) {
            return SSL_write(ssl, b.constData(), static_cast<int>(b.size())) == b.size();
        };
        QVERIFY(expect(raw({255, 253, 39, 255, 253, 24})));
        QVERIFY(send(raw({255, 252, 39, 255, 251, 24})));
        QVERIFY(expect(TypeSend));
        QVERIFY(send(terminalTypeIs("IBM-3179-2")));
        QVERIFY(expect(Options));
        QVERIFY(send(AgreeOptions));
        QVERIFY(expect(framed(Query)));
        QVERIFY(send(framed(queryReply())));
        // The sign-on record: its length (whatever it is), the header, Clear unit, WTD 00 08.
        QVERIFY(fill(2));
        in.remove(0, 2);
        QVERIFY(expect(raw({0x12, 0xA0, 0, 0, 4, 0, 0, 3, 0x04, 0x40, 0x04, 0x11, 0x00, 0x08})));
        // The title: SBA 1,36, white, "Sign On".
        QVERIFY(expect(raw({0x11, 1, 36, 0x22}) + ebcdic("Sign On")));
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        ::close(fd);
        QVERIFY(host.terminate());
    }

    void helpNamesTheOptions() {
        QProcess p;
        p.start(CORVANE_DEMOHOST, {"--help"});
        QVERIFY(p.waitForFinished(5000));
        const QByteArray out = p.readAllStandardOutput();
        QVERIFY(out.contains("--5250"));
        QVERIFY(out.contains("--record-log FILE"));
        QCOMPARE(p.exitCode(), 0);
        p.start(CORVANE_DEMOHOST, {"--record-log", dir_->filePath("x.log")});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 64);
        QVERIFY(p.readAllStandardError().contains("--record-log goes with --5250"));
        QVERIFY(out.contains("--devices-in-use NAME,..."));
        QVERIFY(out.contains("--ccsid 37|285|1146"));
        p.start(CORVANE_DEMOHOST, {"--ccsid", "285"});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 64);
        QVERIFY(p.readAllStandardError().contains("--devices-in-use and --ccsid go with --5250"));
        p.start(CORVANE_DEMOHOST, {"--5250", "--ccsid", "500"});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 64);
        QVERIFY(p.readAllStandardError().contains("--ccsid takes 37, 285 or 1146, not 500"));
        // A log that cannot be written is said with its reason, before anything is served.
        p.start(CORVANE_DEMOHOST, {"--5250", "--record-log", dir_->filePath("no/such/folder/x.log")});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("cannot write the record log " +
                                                  dir_->filePath("no/such/folder/x.log").toLocal8Bit() +
                                                  ": No such file or directory"));
    }
};

QTEST_GUILESS_MAIN(DemoHost5250Test)
#include "demohost_5250_test.moc"
