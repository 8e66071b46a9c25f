#include "tests/support/compare_bytes.h"
#include "transport/telnet_protocol.h"

#include <QTest>

namespace {

// Bytes written as words: IAC DO DONT WILL WONT SB SE NOP, TTYPE ECHO SGA ENV, IS SEND, decimal
// numbers, and 'text'.
QByteArray wire(const char* words) {
    static const QList<QPair<QByteArray, int>> names = {
        {"IAC", 255}, {"DONT", 254}, {"DO", 253}, {"WONT", 252}, {"WILL", 251}, {"SB", 250}, {"SE", 240},
        {"NOP", 241}, {"TTYPE", 24}, {"ECHO", 1}, {"SGA", 3},    {"ENV", 39},   {"IS", 0},   {"SEND", 1}};
    QByteArray out;
    const QByteArray text(words);
    for (int i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
        } else if (text[i] == '\'') {
            const int end = text.indexOf('\'', i + 1);
            out += text.mid(i + 1, end - i - 1);
            i = end + 1;
        } else {
            int end = text.indexOf(' ', i);
            if (end < 0)
                end = text.size();
            const QByteArray word = text.mid(i, end - i);
            bool found = false;
            for (const auto& [name, value] : names)
                if (name == word) {
                    out.append(static_cast<char>(value));
                    found = true;
                }
            if (!found)
                out.append(static_cast<char>(word.toInt()));
            i = end;
        }
    }
    return out;
}

} // namespace

class TestTelnetProtocol : public QObject {
    Q_OBJECT
private slots:
    void negotiation_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<bool>("typeSent");

        QTest::newRow("plain data passes")
            << wire("'AB' 24 'C'") << wire("'AB' 24 'C'") << QByteArray() << false;
        QTest::newRow("IAC IAC is one FF byte")
            << wire("'A' IAC IAC 'B'") << wire("'A' 255 'B'") << QByteArray() << false;
        QTest::newRow("terminal type agreed, then sent")
            << wire("IAC DO TTYPE IAC SB TTYPE SEND IAC SE 'X'") << wire("'X'")
            << wire("IAC WILL TTYPE IAC SB TTYPE IS 'VT100' IAC SE") << true;
        QTest::newRow("later SENDs repeat the type")
            << wire("IAC DO TTYPE IAC SB TTYPE SEND IAC SE IAC SB TTYPE SEND IAC SE") << QByteArray()
            << wire("IAC WILL TTYPE IAC SB TTYPE IS 'VT100' IAC SE IAC SB TTYPE IS 'VT100' IAC SE") << true;
        QTest::newRow("SEND before DO is not answered")
            << wire("IAC SB TTYPE SEND IAC SE") << QByteArray() << QByteArray() << false;
        QTest::newRow("echo and suppress-go-ahead agreed")
            << wire("IAC WILL ECHO IAC WILL SGA IAC DO SGA") << QByteArray()
            << wire("IAC DO ECHO IAC DO SGA IAC WILL SGA") << false;
        QTest::newRow("anything else refused") << wire("IAC DO ENV IAC WILL 200 IAC DO ECHO") << QByteArray()
                                               << wire("IAC WONT ENV IAC DONT 200 IAC WONT ECHO") << false;
        QTest::newRow("a repeated request for an agreed option gets one answer")
            << wire("IAC DO TTYPE IAC DO TTYPE IAC WILL ECHO IAC WILL ECHO") << QByteArray()
            << wire("IAC WILL TTYPE IAC DO ECHO") << false;
        // RFC 1143: the option stays off, and the host that asks again waits for an answer.
        QTest::newRow("a refused option asked again is refused again")
            << wire("IAC DO ENV IAC DO ENV IAC WILL 200 IAC WILL 200") << QByteArray()
            << wire("IAC WONT ENV IAC WONT ENV IAC DONT 200 IAC DONT 200") << false;
        QTest::newRow("DONT and WONT of an option that is off are not answered")
            << wire("IAC DO ENV IAC DONT ENV IAC WILL 200 IAC WONT 200 IAC DONT SGA IAC WONT ECHO")
            << QByteArray() << wire("IAC WONT ENV IAC DONT 200") << false;
        QTest::newRow("DONT of an agreed option is acknowledged once")
            << wire("IAC DO SGA IAC DONT SGA IAC DONT SGA IAC WONT ECHO") << QByteArray()
            << wire("IAC WILL SGA IAC WONT SGA") << false;
        QTest::newRow("an agreed option turned off and asked again is agreed again")
            << wire("IAC DO SGA IAC DONT SGA IAC DO SGA") << QByteArray()
            << wire("IAC WILL SGA IAC WONT SGA IAC WILL SGA") << false;
        QTest::newRow("WONT of an agreed option is acknowledged")
            << wire("IAC WILL ECHO IAC WONT ECHO IAC WILL ECHO") << QByteArray()
            << wire("IAC DO ECHO IAC DONT ECHO IAC DO ECHO") << false;
        QTest::newRow("other commands and garbage after IAC are dropped")
            << wire("'A' IAC NOP 'B' IAC 65 'C' IAC 249 'D'") << wire("'A' 'B' 'C' 'D'") << QByteArray()
            << false;
        QTest::newRow("other sub-negotiations are dropped with their data")
            << wire("IAC SB ENV 1 'USER' IAC IAC IAC SE 'Z'") << wire("'Z'") << QByteArray() << false;
        QTest::newRow("a sub-negotiation cut by a command ends there")
            << wire("IAC DO TTYPE IAC SB TTYPE SEND IAC DO SGA 'Q'") << wire("'Q'")
            << wire("IAC WILL TTYPE IAC WILL SGA") << false;
    }

    // Every case is fed whole, split at every position, and one byte per pass: the result is the
    // same however the passes fall.
    void negotiation() {
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, replies);
        QFETCH(bool, typeSent);
        for (int split = 0; split <= host.size() + 1; ++split) {
            TelnetProtocol telnet;
            QByteArray gotData, gotReplies;
            if (split <= host.size()) {
                telnet.receive(host.constData(), split, gotData, gotReplies);
                telnet.receive(host.constData() + split, host.size() - split, gotData, gotReplies);
            } else {
                for (char c : host)
                    telnet.receive(&c, 1, gotData, gotReplies);
            }
            COMPARE_BYTES(gotData, data);
            COMPARE_BYTES(gotReplies, replies);
            QCOMPARE(telnet.terminalTypeSent(), typeSent);
        }
    }

    // In a session the data before the terminal type is not the screen's; what follows it in the
    // same pass is.
    void dataStartsAfterTheTerminalType() {
        const QByteArray host =
            wire("'noise' IAC DO TTYPE 'more' IAC IAC IAC SB TTYPE SEND IAC SE 'Sign' IAC IAC 'On'");
        for (int split = 0; split <= host.size(); ++split) {
            TelnetProtocol telnet(true);
            QByteArray data, replies;
            telnet.receive(host.constData(), split, data, replies);
            telnet.receive(host.constData() + split, host.size() - split, data, replies);
            COMPARE_BYTES(data, wire("'Sign' 255 'On'"));
            QVERIFY(telnet.terminalTypeSent());
        }
    }

    // A host that asks a million times gets a bounded answer.
    void repliesAreBounded() {
        TelnetProtocol telnet;
        QByteArray flood;
        for (int i = 0; i < 100000; ++i)
            flood += wire("IAC DO ENV IAC DO TTYPE IAC SB TTYPE SEND IAC SE IAC WILL 99");
        QByteArray data, replies;
        telnet.receive(flood.constData(), flood.size(), data, replies);
        QVERIFY(data.isEmpty());
        const QByteArray is = wire("IAC SB TTYPE IS 'VT100' IAC SE");
        QCOMPARE(replies.count(is), TelnetProtocol::MaxTerminalTypeReplies);
        // WILL TTYPE once; ENV and option 99 refused as often as asked, up to the bound.
        QCOMPARE(replies.count(wire("IAC WONT ENV")), TelnetProtocol::MaxRefusals);
        QCOMPARE(replies.count(wire("IAC DONT 99")), TelnetProtocol::MaxRefusals);
        QCOMPARE(replies.size(), 3 + 2 * 3 * TelnetProtocol::MaxRefusals +
                                     TelnetProtocol::MaxTerminalTypeReplies * is.size());
    }

    // What a host that shows no screen has and has not asked, for the note after the wait.
    void waitingText_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << QByteArray()
                                 << "The host has not asked for the terminal type, and a VT100 full-screen "
                                    "session starts only after it. It has sent nothing at all.";
        QTest::newRow("text only") << wire("'Welcome' 13 10 'to AS400A' 13 10")
                                   << "The host has not asked for the terminal type, and a VT100 full-screen "
                                      "session starts only after it. It has sent no telnet request at all. "
                                      "It said: Welcome to AS400A";
        QTest::newRow("other options")
            << wire("IAC WILL ECHO IAC WILL SGA IAC DO 31 IAC WILL ECHO")
            << "The host has not asked for the terminal type, and a VT100 full-screen session starts only "
               "after it. It negotiated ECHO, SUPPRESS-GO-AHEAD, WINDOW-SIZE only.";
        QTest::newRow("the option agreed, the type never asked")
            << wire("IAC DO TTYPE IAC DO 200")
            << "The host agreed that Corvane sends its terminal type, but has not asked for it, and a VT100 "
               "full-screen session starts only after it. It negotiated TERMINAL-TYPE, option 200 only.";
        QTest::newRow("the type asked before the option was agreed")
            << wire("IAC SB TTYPE SEND IAC SE IAC DO TTYPE")
            << "The host asked for the terminal type before Corvane had agreed to send it, and not again "
               "since, and a VT100 full-screen session starts only after it. It negotiated TERMINAL-TYPE "
               "only.";
        QTest::newRow("the type sent: no note") << wire("IAC DO TTYPE IAC SB TTYPE SEND IAC SE") << QString();
    }
    void waitingText() {
        QFETCH(QByteArray, host);
        QFETCH(QString, text);
        TelnetProtocol telnet(true);
        QByteArray data, replies;
        telnet.receive(host.constData(), static_cast<int>(host.size()), data, replies);
        QCOMPARE(telnet.waitingText(), text);
    }

    void longSubnegotiationIsReadAndDropped() {
        TelnetProtocol telnet;
        QByteArray host = wire("IAC SB ENV") + QByteArray(100000, 'x') + wire("IAC SE 'ok'");
        QByteArray data, replies;
        telnet.receive(host.constData(), host.size(), data, replies);
        COMPARE_BYTES(data, "ok");
        QVERIFY(replies.isEmpty());
    }

    // Without BINARY a CR goes out as CR NUL unless an LF follows it (RFC 854); FF is doubled.
    void escapeForTheWire_data() {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("nothing to change") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("FF doubled") << wire("'a' 255 255 'b'") << wire("'a' 255 255 255 255 'b'");
        QTest::newRow("Enter: CR before ESC [ A")
            << QByteArray("\r\x1b[A\x1b[B") << QByteArray("\r\0\x1b[A\x1b[B", 8);
        QTest::newRow("CR at the end") << QByteArray("ab\r") << QByteArray("ab\r\0", 4);
        QTest::newRow("CR LF stays") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
        QTest::newRow("CR CR") << QByteArray("\r\r\n") << QByteArray("\r\0\r\n", 4);
        QTest::newRow("a lone LF stays") << QByteArray("\n") << QByteArray("\n");
        QTest::newRow("CR beside FF") << wire("13 255") << wire("13 0 255 255");
    }
    void escapeForTheWire() {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, wire);
        COMPARE_BYTES(TelnetProtocol::escape(out), wire);
    }

    // The NUL of the host's CR NUL is no data byte, in whatever passes it arrives; a NUL on its
    // own, or after anything but a CR, is data.
    void crNulFromTheHost_data() {
        QTest::addColumn<QByteArrayList>("passes");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("CR NUL") << QByteArrayList{QByteArray("a\r\0b", 4)} << QByteArray("a\rb");
        QTest::newRow("split between passes")
            << QByteArrayList{QByteArray("a\r"), QByteArray("\0b", 2)} << QByteArray("a\rb");
        QTest::newRow("CR LF") << QByteArrayList{QByteArray("a\r\nb")} << QByteArray("a\r\nb");
        QTest::newRow("lone NUL") << QByteArrayList{QByteArray("a\0b", 3)} << QByteArray("a\0b", 3);
        QTest::newRow("second NUL is data")
            << QByteArrayList{QByteArray("\r\0\0", 3)} << QByteArray("\r\0", 2);
        QTest::newRow("a command between CR and NUL")
            << QByteArrayList{wire("13 IAC NOP 0 'x'")} << QByteArray("\rx");
    }
    void crNulFromTheHost() {
        QFETCH(QByteArrayList, passes);
        QFETCH(QByteArray, data);
        TelnetProtocol telnet;
        QByteArray got, replies;
        for (const QByteArray& pass : passes)
            telnet.receive(pass.constData(), pass.size(), got, replies);
        COMPARE_BYTES(got, data);
    }

    // What a gateway says before the session starts is kept as printable text for the report of
    // its close: lines at CR or LF, control bytes and negotiation left out, bounded.
    void earlyText_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("one line") << QByteArray("host AS400A unreachable\r\n")
                                  << QByteArray("host AS400A unreachable");
        QTest::newRow("negotiation and control bytes left out")
            << wire("IAC DO TTYPE 'no ' 7 'route' 13 0 10 27 '  second' 13 10 13 10")
            << QByteArray("no route\nsecond");
        QTest::newRow("at most four lines") << QByteArray("1\n2\n3\n4\n5\n6\n") << QByteArray("1\n2\n3\n4");
        QTest::newRow("long line cut")
            << QByteArray(200, 'x') << QByteArray(TelnetProtocol::MaxEarlyLineLength, 'x');
        QTest::newRow("nothing after the terminal type")
            << wire("'before' IAC DO TTYPE IAC SB TTYPE SEND IAC SE 'after'") << QByteArray("before");
    }
    void earlyText() {
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, text);
        TelnetProtocol telnet(true);
        QByteArray data, replies;
        telnet.receive(host.constData(), host.size(), data, replies);
        COMPARE_BYTES(telnet.earlyText(), text);
    }
};

QTEST_GUILESS_MAIN(TestTelnetProtocol)
#include "test_telnet_protocol.moc"
