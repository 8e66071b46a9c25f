#include "tests/support/compare_bytes.h"
#include "transport/connect_failure.h"
#include "transport/telnet_protocol.h"

#include <QTest>

namespace {

// Bytes written as words: IAC DO DONT WILL WONT SB SE NOP EOR, TTYPE ECHO SGA ENV BINARY
// END-OF-RECORD, IS SEND, VAR VALUE ESC USERVAR, decimal numbers, hexadecimal bytes as x7D, and
// 'text'.
QByteArray wire(const char* words) {
    static const QList<QPair<QByteArray, int>> names = {
        {"IAC", 255}, {"DONT", 254}, {"DO", 253},           {"WONT", 252}, {"WILL", 251}, {"SB", 250},
        {"SE", 240},  {"NOP", 241},  {"EOR", 239},          {"TTYPE", 24}, {"ECHO", 1},   {"SGA", 3},
        {"ENV", 39},  {"BINARY", 0}, {"END-OF-RECORD", 25}, {"IS", 0},     {"SEND", 1},   {"VAR", 0},
        {"VALUE", 1}, {"ESC", 2},    {"USERVAR", 3}};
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
            if (!found && word.startsWith('x'))
                out.append(static_cast<char>(word.mid(1).toInt(nullptr, 16)));
            else if (!found)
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
        // The options of the 5250 mode are no part of this one, and neither is a record's end.
        QTest::newRow("BINARY, END-OF-RECORD and IAC EOR are the 5250 mode's")
            << wire("IAC DO BINARY IAC WILL BINARY 'A' IAC EOR 'B' IAC DO END-OF-RECORD IAC WILL "
                    "END-OF-RECORD")
            << wire("'A' 'B'")
            << wire("IAC WONT BINARY IAC DONT BINARY IAC WONT END-OF-RECORD IAC DONT END-OF-RECORD") << false;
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

    // The 5250 mode's negotiation, with the bytes of the exchanges RFC 1205 (section 2) and RFC
    // 4777 (sections 2, 3 and 10.3) show, and the answers Corvane gives to them: fed whole, split at
    // every position and one byte a pass.
    void tn5250Negotiation_data() {
        QTest::addColumn<QByteArray>("deviceName");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<QByteArrayList>("records");
        QTest::addColumn<bool>("ready");

        const QByteArray is = wire("IAC SB TTYPE IS 'IBM-3179-2' IAC SE");
        QTest::newRow("RFC 1205: terminal type, then EOR and BINARY, each both ways")
            << QByteArray()
            << wire("IAC DO TTYPE IAC SB TTYPE SEND IAC SE IAC DO END-OF-RECORD IAC WILL END-OF-RECORD "
                    "IAC DO BINARY IAC WILL BINARY")
            << wire("IAC WILL TTYPE") + is +
                   wire("IAC WILL END-OF-RECORD IAC DO END-OF-RECORD IAC WILL BINARY IAC DO BINARY")
            << QByteArrayList() << true;
        QTest::newRow("RFC 4777 section 2 in hex")
            << QByteArray() << wire("xFF xFD x18 xFF xFA x18 x01 xFF xF0 xFF xFD x19 xFF xFB x19")
            << wire("xFF xFB x18 xFF xFA x18 x00 'IBM-3179-2' xFF xF0 xFF xFB x19 xFF xFD x19")
            << QByteArrayList() << false;
        QTest::newRow("RFC 4777 section 3, bundled, no device name: NEW-ENVIRON refused")
            << QByteArray()
            << wire("xFF xFD x27 xFF xFD x18 xFF xFA x27 x01 x00 xFF xF0 xFF xFA x18 x01 xFF xF0")
            << wire("xFF xFC x27 xFF xFB x18") + is << QByteArrayList() << false;
        QTest::newRow("RFC 4777 section 3, bundled, a device name sent before the terminal type")
            << QByteArray("mydevice07")
            << wire("xFF xFD x27 xFF xFD x18 xFF xFA x27 x01 x00 xFF xF0 xFF xFA x18 x01 xFF xF0")
            << wire("xFF xFB x27 xFF xFB x18 xFF xFA x27 x00 x03 x44 x45 x56 x4E x41 x4D x45 x01 x4D x59 x44 "
                    "x45 x56 x49 x43 x45 x30 x37 xFF xF0") +
                   is
            << QByteArrayList() << false;
        QTest::newRow("RFC 4777 section 10.3, an IBMRSEED in the SEND, then a record")
            << QByteArray("RFCTEST")
            << wire("xFF xFD x27 xFF xFD x18 xFF xFA x27 x01 x03 x49 x42 x4D x52 x53 x45 x45 x44 xC4 x96 x67 "
                    "x76 x9A x23 xE3 x34 x00 x03 xFF xF0 xFF xFA x18 x01 xFF xF0 xFF xFD x19 xFF xFB x19 "
                    "xFF xFD x00 xFF xFB x00 x00 x0A x12 xA0 x00 x00 x04 x00 x00 x0B xFF xEF")
            << wire("xFF xFB x27 xFF xFB x18 xFF xFA x27 x00 x03 x44 x45 x56 x4E x41 x4D x45 x01 x52 x46 x43 "
                    "x54 x45 x53 x54 xFF xF0") +
                   is + wire("xFF xFB x19 xFF xFD x19 xFF xFB x00 xFF xFD x00")
            << QByteArrayList{wire("x00 x0A x12 xA0 x00 x00 x04 x00 x00 x0B")} << true;
        QTest::newRow("every request bundled, in another order, answers among them")
            << QByteArray()
            << wire("IAC WILL BINARY IAC DO END-OF-RECORD IAC WILL SGA IAC DO TTYPE IAC WILL END-OF-RECORD "
                    "IAC DO BINARY IAC DO SGA IAC SB TTYPE SEND IAC SE 'R' IAC EOR")
            << wire("IAC DO BINARY IAC WILL END-OF-RECORD IAC DO SGA IAC WILL TTYPE IAC DO END-OF-RECORD "
                    "IAC WILL BINARY IAC WILL SGA") +
                   is
            << QByteArrayList{"R"} << true;
        QTest::newRow("ECHO and every other option refused")
            << QByteArray("DEV") << wire("IAC WILL ECHO IAC DO ECHO IAC DO 31 IAC WILL ENV IAC WILL 200")
            << wire("IAC DONT ECHO IAC WONT ECHO IAC WONT 31 IAC DONT ENV IAC DONT 200") << QByteArrayList()
            << false;
        QTest::newRow("a repeated request for an agreed option gets one answer")
            << QByteArray()
            << wire("IAC DO BINARY IAC DO BINARY IAC WILL END-OF-RECORD IAC WILL END-OF-RECORD")
            << wire("IAC WILL BINARY IAC DO END-OF-RECORD") << QByteArrayList() << false;
        QTest::newRow("BINARY turned off after it was agreed is acknowledged once")
            << QByteArray()
            << wire("IAC DO BINARY IAC DONT BINARY IAC DONT BINARY IAC WILL BINARY IAC WONT BINARY")
            << wire("IAC WILL BINARY IAC WONT BINARY IAC DO BINARY IAC DONT BINARY") << QByteArrayList()
            << false;
        QTest::newRow("without a device name a SEND of NEW-ENVIRON is not answered")
            << QByteArray() << wire("IAC DO ENV IAC SB ENV SEND VAR USERVAR IAC SE") << wire("IAC WONT ENV")
            << QByteArrayList() << false;
        QTest::newRow("a SEND before NEW-ENVIRON is agreed is not answered")
            << QByteArray("DEV") << wire("IAC SB ENV SEND VAR IAC SE IAC DO ENV") << wire("IAC WILL ENV")
            << QByteArrayList() << false;
        QTest::newRow("every SEND is answered, but a second naming DEVNAME never with the same name")
            << QByteArray("QPADEV0001")
            << wire("IAC DO ENV IAC SB ENV SEND VAR IAC SE IAC SB ENV SEND VAR USERVAR IAC SE "
                    "IAC SB ENV SEND USERVAR 'DEVNAME' IAC SE")
            << wire("IAC WILL ENV IAC SB ENV IS USERVAR 'DEVNAME' VALUE 'QPADEV0001' IAC SE IAC SB ENV IS "
                    "USERVAR 'DEVNAME' VALUE 'QPADEV0001' IAC SE")
            << QByteArrayList() << false;
        // RFC 1572: bytes that would read as VAR, VALUE, ESC or USERVAR go behind an ESC; FF doubled.
        QTest::newRow("a device name's bytes escaped")
            << QByteArray("d\x00\x01\x02\x03\xff", 6) << wire("IAC DO ENV IAC SB ENV SEND VAR IAC SE")
            << wire("IAC WILL ENV IAC SB ENV IS USERVAR 'DEVNAME' VALUE 'D' ESC 0 ESC 1 ESC 2 ESC 3 255 255 "
                    "IAC SE")
            << QByteArrayList() << false;
        QTest::newRow("a device name is cut to ten characters and upper-cased")
            << QByteArray("abcdefghijkl") << wire("IAC DO ENV IAC SB ENV SEND USERVAR IAC SE")
            << wire("IAC WILL ENV IAC SB ENV IS USERVAR 'DEVNAME' VALUE 'ABCDEFGHIJ' IAC SE")
            << QByteArrayList() << false;
    }
    void tn5250Negotiation() {
        QFETCH(QByteArray, deviceName);
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, replies);
        QFETCH(QByteArrayList, records);
        QFETCH(bool, ready);
        for (int split = 0; split <= host.size() + 1; ++split) {
            TelnetProtocol telnet(Tn5250Options{"IBM-3179-2", deviceName});
            std::vector<QByteArray> got;
            QByteArray gotReplies;
            if (split <= host.size()) {
                telnet.receiveRecords(host.constData(), split, got, gotReplies);
                telnet.receiveRecords(host.constData() + split, host.size() - split, got, gotReplies);
            } else {
                for (char c : host)
                    telnet.receiveRecords(&c, 1, got, gotReplies);
            }
            COMPARE_BYTES(gotReplies, replies);
            QCOMPARE(QByteArrayList(got.begin(), got.end()), records);
            QCOMPARE(telnet.tn5250Ready(), ready);
            QCOMPARE(telnet.not5250Reason().isEmpty(), ready);
        }
    }

    // The variables a SEND names, read past an IBM i server's binary seed whatever its bytes.
    void environRequest_data() {
        QTest::addColumn<QByteArray>("send"); // between SB ENV SEND and IAC SE
        QTest::addColumn<QByteArrayList>("asked");
        QTest::newRow("everything") << wire("VAR USERVAR") << QByteArrayList{"VAR", "USERVAR"};
        QTest::newRow("RFC 4777 section 5: a seed, a password, everything")
            << wire("USERVAR 'IBMRSEED' x7D x3E x48 x8F x18 x08 x04 x04 USERVAR 'IBMSUBSPW' VAR USERVAR")
            << QByteArrayList{"USERVAR IBMRSEED", "USERVAR IBMSUBSPW", "VAR", "USERVAR"};
        QTest::newRow("a seed of the bytes that mark variables, and FF")
            << wire("USERVAR 'IBMRSEED' x00 x03 x01 x02 xFF xFF x03 x00 x00 USERVAR 'DEVNAME'")
            << QByteArrayList{"USERVAR IBMRSEED", "USERVAR DEVNAME"};
        QTest::newRow("a seed cut short by the end")
            << wire("USERVAR 'IBMRSEED' x03 x00") << QByteArrayList{"USERVAR IBMRSEED"};
        QTest::newRow("named variables, an escaped byte in a name")
            << wire("VAR 'USER' USERVAR 'A' ESC VAR 'B'")
            << QByteArrayList{"VAR USER", QByteArray("USERVAR A\0B", 11)};
        QTest::newRow("bytes before the first type are passed over")
            << wire("'x' VALUE USERVAR 'KBDTYPE'") << QByteArrayList{"USERVAR KBDTYPE"};
        QTest::newRow("nothing named") << QByteArray() << QByteArrayList();
    }
    void environRequest() {
        QFETCH(QByteArray, send);
        QFETCH(QByteArrayList, asked);
        TelnetProtocol telnet(Tn5250Options{"IBM-3179-2", "DSP01"});
        const QByteArray host = wire("IAC DO ENV IAC SB ENV SEND") + send + wire("IAC SE");
        std::vector<QByteArray> records;
        QByteArray replies;
        telnet.receiveRecords(host.constData(), host.size(), records, replies);
        QCOMPARE(telnet.environRequested(), asked);
        COMPARE_BYTES(replies, wire("IAC WILL ENV IAC SB ENV IS USERVAR 'DEVNAME' VALUE 'DSP01' IAC SE"));
    }

    // A SEND longer than any the server may send is read whole and answered once; a flood of them
    // gets a bounded answer.
    void environRequestsAreBounded() {
        TelnetProtocol telnet(Tn5250Options{"IBM-3179-2", "DSP01"});
        QByteArray host = wire("IAC DO ENV IAC SB ENV SEND");
        for (int i = 0; i < 10000; ++i)
            host += wire("USERVAR 'NAME'");
        host += wire("IAC SE");
        for (int i = 0; i < 1000; ++i)
            host += wire("IAC SB ENV SEND VAR IAC SE");
        std::vector<QByteArray> records;
        QByteArray replies;
        telnet.receiveRecords(host.constData(), host.size(), records, replies);
        const QByteArray answer = wire("IAC SB ENV IS USERVAR 'DEVNAME' VALUE 'DSP01' IAC SE");
        QCOMPARE(replies.count(answer), TelnetProtocol::MaxEnvironReplies);
        QCOMPARE(replies.size(), 3 + TelnetProtocol::MaxEnvironReplies * answer.size());
        QCOMPARE(telnet.environReplies(), TelnetProtocol::MaxEnvironReplies);
    }

    // A name in use (RFC 4777 section 7): each request for DEVNAME alone after a name has gone out
    // takes the next name of the list, never one sent before; a request for everything repeats
    // the name in use; with every name tried the host gets no answer and the protocol says so.
    void deviceNameInUse_data() {
        QTest::addColumn<QByteArrayList>("names");
        QTest::addColumn<QByteArrayList>("sends");    // each between SB ENV SEND and IAC SE
        QTest::addColumn<QByteArrayList>("answered"); // the DEVNAME of each answer
        QTest::addColumn<bool>("usedUp");
        const QByteArray devname = wire("USERVAR 'DEVNAME'");
        QTest::newRow("RFC 4777 section 7: everything, then DEVNAME twice")
            << QByteArrayList{"DSP01", "DSP02", "DSP03"}
            << QByteArrayList{wire("VAR USERVAR"), devname, devname}
            << QByteArrayList{"DSP01", "DSP02", "DSP03"} << false;
        QTest::newRow("the list used up: the last request unanswered")
            << QByteArrayList{"DSP01", "DSP02"} << QByteArrayList{wire("VAR USERVAR"), devname, devname}
            << QByteArrayList{"DSP01", "DSP02"} << true;
        QTest::newRow("one name in use")
            << QByteArrayList{"DSP01"} << QByteArrayList{wire("VAR USERVAR"), devname}
            << QByteArrayList{"DSP01"} << true;
        QTest::newRow("a first request naming DEVNAME gets the first name")
            << QByteArrayList{"DSP01", "DSP02"} << QByteArrayList{devname, devname}
            << QByteArrayList{"DSP01", "DSP02"} << false;
        QTest::newRow("a request for everything repeats the name in use")
            << QByteArrayList{"DSP01", "DSP02"}
            << QByteArrayList{wire("VAR USERVAR"), devname, wire("VAR USERVAR"), wire("USERVAR")}
            << QByteArrayList{"DSP01", "DSP02", "DSP02", "DSP02"} << false;
        QTest::newRow("a name given twice is tried once, in any letter case")
            << QByteArrayList{"DSP01", "dsp01", "DSP02", "DSP01"}
            << QByteArrayList{wire("VAR USERVAR"), devname, devname} << QByteArrayList{"DSP01", "DSP02"}
            << true;
        QTest::newRow("a seed and DEVNAME in the retry")
            << QByteArrayList{"RFCTEST", "RFCTEST2"}
            << QByteArrayList{wire("USERVAR 'IBMRSEED' xC4 x96 x67 x76 x9A x23 xE3 x34 VAR USERVAR"),
                              wire("USERVAR 'IBMRSEED' x00 x01 x02 x03 x04 x05 x06 x07 USERVAR 'DEVNAME'")}
            << QByteArrayList{"RFCTEST", "RFCTEST2"} << false;
    }
    void deviceNameInUse() {
        QFETCH(QByteArrayList, names);
        QFETCH(QByteArrayList, sends);
        QFETCH(QByteArrayList, answered);
        QFETCH(bool, usedUp);
        Tn5250Options options;
        options.deviceName = names.first();
        options.nextDeviceNames = names.mid(1);
        TelnetProtocol telnet(options);
        QByteArray host = wire("IAC DO ENV");
        for (const QByteArray& send : sends)
            host += wire("IAC SB ENV SEND") + send + wire("IAC SE");
        std::vector<QByteArray> records;
        QByteArray replies;
        // One byte a pass: a request split anywhere is the same request.
        QByteArrayList sent;
        for (const char c : host) {
            telnet.receiveRecords(&c, 1, records, replies);
            if (sent.isEmpty() || sent.last() != telnet.deviceNameSent())
                sent << telnet.deviceNameSent();
        }
        QByteArray expected = wire("IAC WILL ENV");
        for (qsizetype i = 0; i < answered.size(); ++i)
            expected += wire("IAC SB ENV IS USERVAR 'DEVNAME' VALUE") + answered[i] + wire("IAC SE");
        COMPARE_BYTES(replies, expected);
        QCOMPARE(telnet.deviceNamesUsedUp(), usedUp);
        QCOMPARE(telnet.deviceNameSent(), answered.last());
        // No name went out twice in a row: the host's rule for closing the session.
        for (qsizetype i = 1; i < sent.size(); ++i)
            QVERIFY(sent[i] != sent[i - 1]);
    }

    // RFC 4777 section 4: KBDTYPE, CODEPAGE and CHARSET follow DEVNAME in the answer to a request
    // for everything, in upper-case ASCII; the request for DEVNAME alone after a name in use gets
    // the name alone (section 7 shows it so); without a keyboard type the other two are not sent.
    void keyboardTypeAndCodePage_data() {
        QTest::addColumn<QByteArray>("keyboardType");
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QByteArray>("characterSet");
        QTest::addColumn<QByteArray>("first");
        QTest::newRow("UK, CCSID 285")
            << QByteArray("UKB") << QByteArray("285") << QByteArray("697")
            << wire("xFF xFA x27 x00 x03 x44 x45 x56 x4E x41 x4D x45 x01 x44 x53 x50 x30 x31 "
                    "x03 x4B x42 x44 x54 x59 x50 x45 x01 x55 x4B x42 "
                    "x03 x43 x4F x44 x45 x50 x41 x47 x45 x01 x32 x38 x35 "
                    "x03 x43 x48 x41 x52 x53 x45 x54 x01 x36 x39 x37 xFF xF0");
        QTest::newRow("UK with the euro, CCSID 1146")
            << QByteArray("UKB") << QByteArray("1146") << QByteArray("695")
            << wire("IAC SB ENV IS USERVAR 'DEVNAME' VALUE 'DSP01' USERVAR 'KBDTYPE' VALUE 'UKB' "
                    "USERVAR 'CODEPAGE' VALUE '1146' USERVAR 'CHARSET' VALUE '695' IAC SE");
        QTest::newRow("a keyboard type alone")
            << QByteArray("AGB") << QByteArray() << QByteArray()
            << wire("IAC SB ENV IS USERVAR 'DEVNAME' VALUE 'DSP01' USERVAR 'KBDTYPE' VALUE 'AGB' IAC SE");
        QTest::newRow("no keyboard type: no code page either")
            << QByteArray() << QByteArray("285") << QByteArray("697")
            << wire("IAC SB ENV IS USERVAR 'DEVNAME' VALUE 'DSP01' IAC SE");
    }
    void keyboardTypeAndCodePage() {
        QFETCH(QByteArray, keyboardType);
        QFETCH(QByteArray, codePage);
        QFETCH(QByteArray, characterSet);
        QFETCH(QByteArray, first);
        Tn5250Options options;
        options.deviceName = "DSP01";
        options.nextDeviceNames = {"DSP02"};
        options.keyboardType = keyboardType;
        options.codePage = codePage;
        options.characterSet = characterSet;
        TelnetProtocol telnet(options);
        const QByteArray host = wire("IAC DO ENV IAC SB ENV SEND VAR USERVAR IAC SE IAC SB ENV SEND USERVAR "
                                     "'DEVNAME' IAC SE");
        std::vector<QByteArray> records;
        QByteArray replies;
        telnet.receiveRecords(host.constData(), host.size(), records, replies);
        COMPARE_BYTES(replies, wire("IAC WILL ENV") + first +
                                   wire("IAC SB ENV IS USERVAR 'DEVNAME' VALUE 'DSP02' IAC SE"));
    }

    // Records once the session has started, in passes split anywhere: IAC IAC is one FF, the
    // commands between a record's bytes are no part of it, a CR's NUL is data (BINARY).
    void records_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArrayList>("records");
        QTest::addColumn<QByteArray>("replies");
        QTest::newRow("one record") << wire("x00 x0A x12 xA0 x00 x00 x04 x00 x00 x0B IAC EOR")
                                    << QByteArrayList{wire("x00 x0A x12 xA0 x00 x00 x04 x00 x00 x0B")}
                                    << QByteArray();
        QTest::newRow("IAC IAC inside is one FF")
            << wire("'a' IAC IAC 'b' IAC IAC IAC IAC IAC EOR IAC IAC IAC EOR")
            << QByteArrayList{wire("'a' 255 'b' 255 255"), wire("255")} << QByteArray();
        QTest::newRow("two records and the start of a third")
            << wire("'one' IAC EOR 'two' IAC EOR 'thr'") << QByteArrayList{"one", "two"} << QByteArray();
        QTest::newRow("an empty record")
            << wire("IAC EOR 'x' IAC EOR") << QByteArrayList{"", "x"} << QByteArray();
        QTest::newRow("commands inside a record")
            << wire("'ab' IAC NOP 'cd' IAC DO SGA 'ef' IAC SB TTYPE SEND IAC SE 'gh' IAC EOR")
            << QByteArrayList{"abcdefgh"} << wire("IAC WILL SGA IAC SB TTYPE IS 'IBM-3179-2' IAC SE");
        QTest::newRow("CR NUL and CR LF are bytes of the record")
            << wire("13 0 13 10 0 IAC EOR") << QByteArrayList{QByteArray("\r\0\r\n\0", 5)} << QByteArray();
        QTest::newRow("an IAC and a byte that is no command are dropped")
            << wire("'a' IAC 65 'b' IAC EOR") << QByteArrayList{"ab"} << QByteArray();
    }
    void records() {
        QFETCH(QByteArray, host);
        QFETCH(QByteArrayList, records);
        QFETCH(QByteArray, replies);
        for (int split = 0; split <= host.size() + 1; ++split) {
            TelnetProtocol telnet = startedTn5250();
            std::vector<QByteArray> got;
            QByteArray gotReplies;
            if (split <= host.size()) {
                telnet.receiveRecords(host.constData(), split, got, gotReplies);
                telnet.receiveRecords(host.constData() + split, host.size() - split, got, gotReplies);
            } else {
                for (char c : host)
                    telnet.receiveRecords(&c, 1, got, gotReplies);
            }
            QCOMPARE(QByteArrayList(got.begin(), got.end()), records);
            COMPARE_BYTES(gotReplies, replies);
            QCOMPARE(telnet.droppedRecords(), 0);
        }
    }

    // A record of 65535 bytes (FF bytes counted once) is kept; one byte more and it is dropped
    // and counted, and the record after its IAC EOR is read as usual, however the passes fall.
    void longRecords_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArrayList>("records");
        QTest::addColumn<int>("dropped");
        const QByteArray longest(TelnetProtocol::MaxRecord, 'x');
        QTest::newRow("the longest record") << longest + wire("IAC EOR") << QByteArrayList{longest} << 0;
        QByteArray doubled;
        for (int i = 0; i < TelnetProtocol::MaxRecord; ++i)
            doubled += wire("IAC IAC");
        QTest::newRow("the longest record of FF bytes")
            << doubled + wire("IAC EOR") << QByteArrayList{QByteArray(TelnetProtocol::MaxRecord, '\xff')}
            << 0;
        QTest::newRow("one byte too long, then the next")
            << longest + wire("'y' IAC EOR 'next' IAC EOR") << QByteArrayList{"next"} << 1;
        QTest::newRow("a record that never ends, then two")
            << QByteArray(1 << 20, 'z') + wire("IAC EOR 'a' IAC EOR 'b' IAC EOR") << QByteArrayList{"a", "b"}
            << 1;
        QTest::newRow("two too long")
            << longest + wire("'y' IAC EOR") + longest + wire("IAC IAC IAC EOR 'c' IAC EOR")
            << QByteArrayList{"c"} << 2;
    }
    void longRecords() {
        QFETCH(QByteArray, host);
        QFETCH(QByteArrayList, records);
        QFETCH(int, dropped);
        for (const int pass : {int(host.size()), 4096, 7}) {
            TelnetProtocol telnet = startedTn5250();
            std::vector<QByteArray> got;
            QByteArray replies;
            for (qsizetype at = 0; at < host.size(); at += pass)
                telnet.receiveRecords(host.constData() + at, int(std::min<qsizetype>(pass, host.size() - at)),
                                      got, replies);
            QCOMPARE(QByteArrayList(got.begin(), got.end()), records);
            QCOMPARE(telnet.droppedRecords(), qint64(dropped));
            QVERIFY(replies.isEmpty());
        }
    }

    // A record goes out with its FF bytes doubled and IAC EOR after it, and reads back as itself.
    void frameRecord_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QByteArray>("framed");
        QTest::newRow("empty") << QByteArray() << wire("IAC EOR");
        QTest::newRow("no FF") << wire("x00 x0A x12 xA0 x00 x00 x04 x00 x00 x0B")
                               << wire("x00 x0A x12 xA0 x00 x00 x04 x00 x00 x0B IAC EOR");
        QTest::newRow("FF doubled") << wire("'a' 255 255 'b' 239")
                                    << wire("'a' IAC IAC IAC IAC 'b' 239 IAC EOR");
        QTest::newRow("only FF") << wire("255") << wire("IAC IAC IAC EOR");
    }
    void frameRecord() {
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, framed);
        COMPARE_BYTES(TelnetProtocol::frameRecord(record), framed);
        TelnetProtocol telnet = startedTn5250();
        std::vector<QByteArray> got;
        QByteArray replies;
        telnet.receiveRecords(framed.constData(), framed.size(), got, replies);
        QCOMPARE(QByteArrayList(got.begin(), got.end()), QByteArrayList{record});
    }

    // The host's data before the 5250 options are agreed is no record, but it is not lost: it is
    // kept as text and counted; the first byte after the last option is the first record's.
    void dataBeforeTheSessionStarts() {
        const QByteArray host =
            wire("'Welcome' 13 10 IAC DO TTYPE IAC SB TTYPE SEND IAC SE 'x' IAC EOR 27 '[2J' "
                 "IAC DO BINARY IAC WILL BINARY IAC DO END-OF-RECORD IAC WILL END-OF-RECORD "
                 "'rec' IAC EOR");
        for (int split = 0; split <= host.size(); ++split) {
            TelnetProtocol telnet(Tn5250Options{});
            std::vector<QByteArray> got;
            QByteArray replies;
            telnet.receiveRecords(host.constData(), split, got, replies);
            telnet.receiveRecords(host.constData() + split, host.size() - split, got, replies);
            QCOMPARE(QByteArrayList(got.begin(), got.end()), QByteArrayList{"rec"});
            COMPARE_BYTES(telnet.earlyText(), "Welcome\nx[2J");
            QCOMPARE(telnet.earlyDataBytes(), qint64(14));
            QVERIFY(telnet.tn5250Ready());
        }
    }

    // Why a host did not start a 5250 session, in the words of the report.
    void not5250Reason_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QString>("reason");
        const QByteArray type = wire("IAC DO TTYPE IAC SB TTYPE SEND IAC SE");
        QTest::newRow("nothing") << QByteArray() << "it sent nothing at all";
        QTest::newRow("BINARY refused")
            << type + wire("IAC DO END-OF-RECORD IAC WILL END-OF-RECORD IAC DONT BINARY")
            << "it refused BINARY";
        QTest::newRow("BINARY and END-OF-RECORD refused")
            << type + wire("IAC WONT END-OF-RECORD IAC DO BINARY IAC WILL BINARY IAC DONT BINARY")
            << "it refused BINARY and END-OF-RECORD";
        QTest::newRow("END-OF-RECORD never asked")
            << type + wire("IAC DO BINARY IAC WILL BINARY") << "it never asked for END-OF-RECORD";
        QTest::newRow("BINARY one way only")
            << type + wire("IAC DO END-OF-RECORD IAC WILL END-OF-RECORD IAC DO BINARY")
            << "it agreed BINARY in one direction only";
        QTest::newRow("a VT100 host")
            << type + wire("IAC WILL ECHO 27 '[2J' 27 '[1;1HSign On'")
            << "it never asked for BINARY or END-OF-RECORD; it sent a VT100 screen instead";
        QTest::newRow("a telnet server of another system")
            << type + wire("IAC WILL ECHO 'Debian GNU/Linux 12' 13 10 'login: '")
            << "it never asked for BINARY or END-OF-RECORD; it said: Debian GNU/Linux 12 login:";
        QTest::newRow("text, no telnet at all")
            << wire("'hello' 13 10")
            << "it never asked for TERMINAL-TYPE, BINARY or END-OF-RECORD; it said: hello";
        QTest::newRow("the terminal type agreed, never asked")
            << wire("IAC DO TTYPE IAC DO BINARY IAC WILL BINARY IAC DO END-OF-RECORD IAC WILL END-OF-RECORD")
            << "it agreed to TERMINAL-TYPE but never asked for the type";
        QTest::newRow("the terminal type asked too early")
            << wire(
                   "IAC SB TTYPE SEND IAC SE IAC DO TTYPE IAC DO BINARY IAC WILL BINARY IAC DO END-OF-RECORD "
                   "IAC WILL END-OF-RECORD")
            << "it asked for the terminal type before Corvane had agreed to send it, and not again since";
        QTest::newRow("TERMINAL-TYPE refused after it was agreed")
            << wire("IAC DO TTYPE IAC DONT TTYPE IAC WILL 99")
            << "it refused TERMINAL-TYPE; it never asked for BINARY or END-OF-RECORD";
        QTest::newRow("binary data, no text")
            << wire("1 2 3")
            << "it never asked for TERMINAL-TYPE, BINARY or END-OF-RECORD; it sent other data instead";
        QTest::newRow("started: no reason")
            << type + wire("IAC DO END-OF-RECORD IAC WILL END-OF-RECORD IAC DO BINARY IAC WILL BINARY")
            << QString();
    }
    void not5250Reason() {
        QFETCH(QByteArray, host);
        QFETCH(QString, reason);
        TelnetProtocol telnet(Tn5250Options{});
        std::vector<QByteArray> records;
        QByteArray replies;
        telnet.receiveRecords(host.constData(), host.size(), records, replies);
        QCOMPARE(telnet.not5250Reason(), reason);
        QVERIFY(records.empty());
    }

    // The report of a host that did not start a 5250 session: the first line as every other
    // connection that could not be made, the reason on the second.
    void not5250Message() {
        TelnetProtocol telnet(Tn5250Options{});
        const QByteArray host =
            wire("IAC DO TTYPE IAC SB TTYPE SEND IAC SE IAC DO END-OF-RECORD IAC WILL END-OF-RECORD "
                 "IAC DONT BINARY");
        std::vector<QByteArray> records;
        QByteArray replies;
        telnet.receiveRecords(host.constData(), host.size(), records, replies);
        ConnectFailure failure;
        failure.cause = ConnectFailure::Cause::Not5250;
        failure.detail = telnet.not5250Reason();
        QVERIFY(!failure.lost());
        QCOMPARE(failure.message(QStringLiteral("tn5250:as400a")),
                 QStringLiteral("Unable to connect to tn5250:as400a\n"
                                "The host did not start a 5250 session: it refused BINARY."));
        failure.detail.clear();
        QCOMPARE(failure.reason(), QStringLiteral("The host did not start a 5250 session."));
    }

    // Every name given in use: the report names them, as the session words it from the protocol.
    void deviceNamesInUseMessage() {
        TelnetProtocol telnet(Tn5250Options{"IBM-3179-2", "dsp01"});
        Tn5250Options options;
        options.deviceName = "dsp01";
        options.nextDeviceNames = {"DSP02"};
        TelnetProtocol listed(options);
        const QByteArray host = wire("IAC DO ENV IAC SB ENV SEND VAR USERVAR IAC SE IAC SB ENV SEND USERVAR "
                                     "'DEVNAME' IAC SE IAC SB ENV SEND USERVAR 'DEVNAME' IAC SE");
        std::vector<QByteArray> records;
        QByteArray replies;
        listed.receiveRecords(host.constData(), host.size(), records, replies);
        QVERIFY(listed.deviceNamesUsedUp());
        ConnectFailure failure;
        failure.cause = ConnectFailure::Cause::DeviceNamesInUse;
        failure.detail = QString::fromLatin1(listed.deviceNames().join(", "));
        QVERIFY(!failure.lost());
        QCOMPARE(failure.message(QStringLiteral("tn5250:DSP01,DSP02@as400a")),
                 QStringLiteral("Unable to connect to tn5250:DSP01,DSP02@as400a\n"
                                "All the device names given are in use: DSP01, DSP02."));
        // A code page the machine has no table for is found before anything is connected.
        failure = ConnectFailure{};
        failure.cause = ConnectFailure::Cause::UnknownCodePage;
        failure.detail = QStringLiteral("999");
        QVERIFY(failure.reason().startsWith(QStringLiteral(
            "There is no code page for CCSID 999 on this machine: the C library's iconv has no "
            "table for it")));
        QVERIFY(telnet.deviceNames() == QByteArrayList{"DSP01"});
    }

    void deviceNameProblem_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("problem");
        QTest::newRow("none") << QByteArray() << QString();
        QTest::newRow("a name") << QByteArray("QPADEV0001") << QString();
        QTest::newRow("lower case") << QByteArray("dsp01") << QString();
        QTest::newRow("specials") << QByteArray("$A#@_.9") << QString();
        QTest::newRow("too long") << QByteArray("ABCDEFGHIJK") << "A device name has at most 10 characters.";
        QTest::newRow("a digit first")
            << QByteArray("1DSP") << "A device name begins with a letter, $, # or @.";
        QTest::newRow("a blank") << QByteArray("DSP 1")
                                 << "A device name holds only letters, digits, $, #, @, _ and full stops.";
        QTest::newRow("a control byte")
            << QByteArray("D\x01") << "A device name holds only letters, digits, $, #, @, _ and full stops.";
    }
    void deviceNameProblem() {
        QFETCH(QByteArray, name);
        QFETCH(QString, problem);
        QCOMPARE(TelnetProtocol::deviceNameProblem(name), problem);
    }

private:
    // A 5250 protocol past its negotiation, its replies dropped.
    static TelnetProtocol startedTn5250() {
        TelnetProtocol telnet(Tn5250Options{});
        const QByteArray host = wire("IAC DO TTYPE IAC SB TTYPE SEND IAC SE IAC DO END-OF-RECORD IAC WILL "
                                     "END-OF-RECORD IAC DO BINARY IAC WILL BINARY");
        std::vector<QByteArray> records;
        QByteArray replies;
        telnet.receiveRecords(host.constData(), host.size(), records, replies);
        return telnet;
    }
};

QTEST_GUILESS_MAIN(TestTelnetProtocol)
#include "test_telnet_protocol.moc"
