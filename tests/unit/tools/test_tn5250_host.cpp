// The demo host's TN5250 side with no socket: its records against the examples of RFC 1205, its
// negotiation byte for byte against RFC 4777's, the un-framing of what a client sends, and the
// shape check of the Query Reply.
#include "tests/support/compare_bytes.h"
#include "tools/demohost/five250_screens.h"
#include "tools/demohost/tn5250_host.h"

#include <QTest>

#include <algorithm>
#include <random>

namespace {

QByteArray raw(std::initializer_list<int> list) {
    QByteArray out;
    for (const int b : list)
        out += static_cast<char>(b);
    return out;
}
QByteArray q(const std::string& s) {
    return QByteArray::fromStdString(s);
}
std::string s(const QByteArray& b) {
    return b.toStdString();
}

using demohost::tn5250::Negotiation;

// Plays a client's bytes into the negotiation, `chunk` bytes at a time; collects what comes out.
Negotiation::Input feed(Negotiation& n, const QByteArray& bytes, int chunk) {
    Negotiation::Input all;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        Negotiation::Input in = n.receive(std::string_view(
            bytes.constData() + at, static_cast<size_t>(std::min<qsizetype>(chunk, bytes.size() - at))));
        all.replies += in.replies;
        all.records.insert(all.records.end(), in.records.begin(), in.records.end());
        all.notes.insert(all.notes.end(), in.notes.begin(), in.notes.end());
        all.started = all.started || in.started;
        all.refusal += in.refusal;
    }
    return all;
}

const QByteArray Agree = raw({255, 251, 25, 255, 253, 25, 255, 251, 0, 255, 253, 0});

} // namespace

class TestTn5250Host : public QObject {
    Q_OBJECT

private slots:
    // The records of RFC 1205 sections 3 and 4, and FF doubled after the length is counted.
    void framesRecords_data() {
        QTest::addColumn<int>("opcode");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("message light on") << 0x0B << 0 << QByteArray()
                                          << QByteArray::fromHex("000A12A00000040000"
                                                                 "0BFFEF");
        QTest::newRow("query") << 0x03 << 0 << QByteArray::fromHex("04F30005D97000")
                               << QByteArray::fromHex("001112A00000040000"
                                                      "0304F30005D97000FFEF");
        QTest::newRow("read MDT invite") << 0x01 << 0 << QByteArray::fromHex("04520000")
                                         << QByteArray::fromHex("000E12A000000400000104520000FFEF");
        QTest::newRow("system request") << 0x00 << 0x04 << QByteArray()
                                        << QByteArray::fromHex("000A12A000000404"
                                                               "0000FFEF");
        QTest::newRow("FF in the data") << 0x03 << 0 << QByteArray::fromHex("FF01")
                                        << QByteArray::fromHex("000C12A00000040000"
                                                               "03FFFF01FFEF");
        QTest::newRow("FF in the length") << 0x03 << 0 << QByteArray(245, '\x40')
                                          << QByteArray::fromHex("00FFFF12A0000004000003") +
                                                 QByteArray(245, '\x40') + QByteArray::fromHex("FFEF");
    }
    void framesRecords() {
        QFETCH(int, opcode);
        QFETCH(int, flags);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, wire);
        COMPARE_BYTES(q(demohost::tn5250::frame(static_cast<unsigned char>(opcode), s(data),
                                                static_cast<unsigned char>(flags))),
                      wire);
    }

    void parsesRecordHeaders_data() {
        QTest::addColumn<QByteArray>("rec");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("good") << QByteArray::fromHex("000D12A00000040000000635F1") << QByteArray();
        QTest::newRow("short") << QByteArray::fromHex("000912A000000400")
                               << QByteArray("record of 8 bytes, shorter than its header");
        QTest::newRow("length") << QByteArray::fromHex("000B12A0000004000000")
                                << QByteArray("length field 11, record of 10 bytes");
        QTest::newRow("type") << QByteArray::fromHex("000A12A1000004000000")
                              << QByteArray("record type 12A1, not 12A0");
        QTest::newRow("variable header")
            << QByteArray::fromHex("000A12A0000006000000") << QByteArray("variable header length 06, not 04");
    }
    void parsesRecordHeaders() {
        QFETCH(QByteArray, rec);
        QFETCH(QByteArray, error);
        demohost::tn5250::Record r;
        std::string why;
        QCOMPARE(demohost::tn5250::parseRecord(s(rec), r, why), error.isEmpty());
        QCOMPARE(q(why), error);
        if (error.isEmpty())
            COMPARE_BYTES(q(r.data), raw({0x06, 0x35, 0xF1}));
    }

    // The exchange of RFC 4777 section 10.3, with a seed whose bytes are NEW-ENVIRON codes and IAC,
    // in one pass and a byte at a time.
    void negotiatesAsAnIbmiServer_data() {
        QTest::addColumn<int>("chunk");
        QTest::newRow("whole") << 4096;
        QTest::newRow("a byte at a time") << 1;
    }
    void negotiatesAsAnIbmiServer() {
        QFETCH(int, chunk);
        Negotiation n(s(raw({0x00, 0x01, 0x02, 0x03, 0xFF, 0x10, 0x20, 0x30})));
        COMPARE_BYTES(q(n.opening()), raw({255, 253, 39, 255, 253, 24}));

        Negotiation::Input in = feed(n, raw({255, 251, 39, 255, 251, 24}), chunk);
        COMPARE_BYTES(q(in.replies),
                      raw({255, 250, 39, 1, 3}) + "IBMRSEED" +
                          raw({2, 0, 2, 1, 2, 2, 2, 3, 255, 255, 0x10, 0x20, 0x30, 0, 3, 255, 240}) +
                          raw({255, 250, 24, 1, 255, 240}));
        QVERIFY(!in.started);

        // DEVNAME with an escaped byte around it, an IBMRSEED answer, then the terminal type.
        in = feed(n,
                  raw({255, 250, 39, 0, 3}) + "DEVNAME" + raw({1}) + "MYDEV07" + raw({3}) + "IBMRSEED" +
                      raw({1, 2, 1}) + "ABCDEFG" + raw({255, 240}) + raw({255, 250, 24, 0}) + "IBM-3179-2" +
                      raw({255, 240}),
                  chunk);
        COMPARE_BYTES(q(in.replies), raw({255, 253, 25, 255, 251, 25, 255, 253, 0, 255, 251, 0}));
        QCOMPARE(q(n.deviceName()), QByteArray("MYDEV07"));
        QCOMPARE(q(n.terminalType()), QByteArray("IBM-3179-2"));
        QVERIFY(!in.started);
        QVERIFY(std::find(in.notes.begin(), in.notes.end(), "devname MYDEV07") != in.notes.end());
        QVERIFY(std::find(in.notes.begin(), in.notes.end(), "new-environ USERVAR IBMRSEED with a value") !=
                in.notes.end());

        // The answers complete it; nothing more is said (RFC 1143: no answer to an answer).
        in = feed(n, Agree, chunk);
        QVERIFY(in.started);
        QVERIFY(n.ready());
        QVERIFY(in.replies.empty());
        // A repeated WILL BINARY changes nothing and gets no answer either.
        in = feed(n, raw({255, 251, 0}), chunk);
        QVERIFY(in.replies.empty());
        QVERIFY(!in.started);
    }

    // Options the client offers itself are agreed and not asked again; others are refused.
    void answersOptionsByRfc1143() {
        Negotiation n("12345678");
        Negotiation::Input in =
            n.receive(s(raw({255, 253, 25, 255, 251, 3, 255, 253, 1, 255, 252, 39, 255, 251, 24})));
        COMPARE_BYTES(q(in.replies),
                      raw({255, 251, 25, 255, 253, 3, 255, 252, 1, 255, 250, 24, 1, 255, 240}));
        in = n.receive(s(raw({255, 250, 24, 0}) + "IBM-5251-11" + raw({255, 240})));
        COMPARE_BYTES(q(in.replies), raw({255, 253, 25, 255, 253, 0, 255, 251, 0}));
        in = n.receive(s(raw({255, 251, 25, 255, 251, 0, 255, 253, 0})));
        QVERIFY(in.started);
        QVERIFY(in.replies.empty());
    }

    // After the negotiation: records un-framed, FF un-doubled, cut anywhere; a record that never
    // ends is held to the longest a record can be.
    void unframesRecords() {
        Negotiation n("12345678");
        n.receive(
            s(raw({255, 252, 39, 255, 251, 24, 255, 250, 24, 0}) + "IBM-3179-2" + raw({255, 240}) + Agree));
        QVERIFY(n.ready());
        const QByteArray wire = raw({0x00, 0x0D, 0x12, 0xA0, 0,    0,    4, 0, 0, 0, 0xFF, 0xFF, 0x01, 0xF1,
                                     0xFF, 0xEF, 0x00, 0x0A, 0x12, 0xA0, 0, 0, 4, 0, 0,    0,    0xFF, 0xEF});
        Negotiation::Input in = feed(n, wire, 1);
        QCOMPARE(in.records.size(), size_t(2));
        COMPARE_BYTES(q(in.records[0]), raw({0x00, 0x0D, 0x12, 0xA0, 0, 0, 4, 0, 0, 0, 0xFF, 0x01, 0xF1}));
        COMPARE_BYTES(q(in.records[1]), raw({0x00, 0x0A, 0x12, 0xA0, 0, 0, 4, 0, 0, 0}));

        in = n.receive(std::string(200000, '\x40'));
        QVERIFY(in.records.empty());
        QCOMPARE(in.notes.size(), size_t(1));
        in = n.receive(s(raw({255, 239})));
        QCOMPARE(in.records.size(), size_t(1));
        QCOMPARE(in.records[0].size(), demohost::tn5250::MaxRecordLength + 1);
    }

    // A Query Reply not of the shape RFC 1205 section 5 gives: the sign-on panel still comes, with
    // the reason on its error line.
    void checksTheQueryReply_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("reason");
        QByteArray good(61, '\0');
        good[2] = '\x88';
        good[4] = 0x3A;
        good[5] = '\xD9';
        good[6] = 0x70;
        good[7] = '\x80';
        good[29] = 0x01;
        QTest::newRow("good") << good << QByteArray();
        QTest::newRow("no AID") << good.left(2) + '\xF1' + good.mid(3) << QByteArray("no AID 88");
        QTest::newRow("short") << good.left(40) << QByteArray("40 bytes, not the 61 of a 5250 display");
        QByteArray badLength = good;
        badLength[4] = 0x3B;
        QTest::newRow("length") << badLength << QByteArray("length field 003B for 58 bytes");
        QByteArray notReply = good;
        notReply[7] = 0x00;
        QTest::newRow("flag") << notReply << QByteArray("class, type and flag D97000, not D97080");
        QByteArray printer = good;
        printer[29] = 0x02;
        QTest::newRow("device") << printer << QByteArray("device type 02, not 01 (5250 display)");
    }
    void checksTheQueryReply() {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, reason);
        demohost::tn5250::Session session("QPADEV0001");
        session.start();
        const QByteArray rec =
            raw({0, static_cast<int>(10 + data.size()), 0x12, 0xA0, 0, 0, 4, 0, 0, 0}) + data;
        const demohost::tn5250::Session::Reply reply = session.receive(s(rec));
        QCOMPARE(session.panel(), demohost::tn5250::Session::Panel::SignOn);
        const QByteArray sent = q(reply.bytes);
        const QByteArray shown = q(demohost::tn5250::toEbcdic("Query reply not valid: " + s(reason) + "."));
        QCOMPARE(sent.contains(shown), !reason.isEmpty());
        QCOMPARE(reply.notes.size(), size_t(1));
        QCOMPARE(q(reply.notes[0]).startsWith("query reply not valid: " + reason), !reason.isEmpty());
    }

    // Bytes of any kind through the negotiation and the session, records with a good header and
    // anything after it among them: every record is answered or ignored, nothing read out of bounds
    // (the sanitizer build runs this too).
    void takesAnyBytes() {
        std::mt19937 random(5250);
        for (int round = 0; round < 200; ++round) {
            Negotiation n("ABCDEFGH");
            n.receive(s(raw({255, 252, 39, 255, 251, 24, 255, 250, 24, 0}) + "IBM-3179-2" + raw({255, 240}) +
                        Agree));
            demohost::tn5250::Session session("QPADEV0001");
            session.start();
            for (int i = 0; i < 30; ++i) {
                QByteArray data;
                const int length = static_cast<int>(random() % 40);
                for (int k = 0; k < length; ++k)
                    data += static_cast<char>(random() % 3 == 0 ? 0x11 : random() & 0xFF);
                if (i % 3 == 0 && data.size() >= 3) {
                    data[0] = static_cast<char>(random() % 26);
                    data[1] = static_cast<char>(random() % 82);
                    data[2] = '\xF1';
                }
                QByteArray wire =
                    i % 2 ? raw({0, static_cast<int>(10 + data.size()), 0x12, 0xA0, 0, 0, 4, 0, 0, 0}) + data
                          : data;
                wire.replace("\xff", "\xff\xff");
                const Negotiation::Input in = n.receive(s(wire + raw({255, 239})));
                for (const std::string& rec : in.records)
                    session.receive(rec);
            }
        }
    }

    // RFC 4777 section 7 from the server's side: a name held as taken is answered with a SEND of
    // USERVAR "DEVNAME" alone, the device waits for a free name, and the same name twice in a row
    // ends the session.
    void asksAgainForANameInUse_data() {
        QTest::addColumn<int>("chunk");
        QTest::newRow("whole") << 4096;
        QTest::newRow("a byte at a time") << 1;
    }
    void asksAgainForANameInUse() {
        QFETCH(int, chunk);
        const QByteArray again = raw({255, 250, 39, 1, 3}) + "DEVNAME" + raw({255, 240});
        const auto is = [](const char* name) {
            return raw({255, 250, 39, 0, 3}) + "DEVNAME" + raw({1}) + name + raw({255, 240});
        };
        Negotiation n(std::string(8, 'x'));
        n.setDevicesInUse({"DSP01", "DSP02"});
        feed(n, raw({255, 251, 39, 255, 251, 24}), chunk);
        Negotiation::Input in =
            feed(n, is("DSP01") + raw({255, 250, 24, 0}) + "IBM-3179-2" + raw({255, 240}), chunk);
        QVERIFY(q(in.replies).startsWith(again));
        QVERIFY(std::find(in.notes.begin(), in.notes.end(), "devname DSP01 in use: asking for another") !=
                in.notes.end());
        // The options agreed, but no device while the name is open.
        in = feed(n, Agree, chunk);
        QVERIFY(!in.started);
        in = feed(n, is("DSP02"), chunk);
        COMPARE_BYTES(q(in.replies), again);
        QVERIFY(!in.started);
        in = feed(n, is("DSP03"), chunk);
        QVERIFY(in.started);
        QCOMPARE(q(n.deviceName()), QByteArray("DSP03"));

        Negotiation twice(std::string(8, 'x'));
        twice.setDevicesInUse({"DSP01"});
        feed(twice, raw({255, 251, 39}), chunk);
        in = feed(twice, is("DSP01"), chunk);
        COMPARE_BYTES(q(in.replies), again);
        in = feed(twice, is("DSP01"), chunk);
        QVERIFY(!in.refusal.empty());
    }

    // The panels in CCSID 285 and 1146: the host's own bytes for the four characters those pages
    // move, and back; an unknown page is refused.
    void writesInAnotherCodePage() {
        using demohost::tn5250::fromEbcdic;
        using demohost::tn5250::setCodePage;
        using demohost::tn5250::toEbcdic;
        QVERIFY(!setCodePage(500));
        QVERIFY(setCodePage(285));
        COMPARE_BYTES(q(toEbcdic("$[^~A")), raw({0x4A, 0xB1, 0xBA, 0xBC, 0xC1}));
        QCOMPARE(q(fromEbcdic(s(raw({0x4A, 0xB1, 0x5B})))), QByteArray("$[?"));
        QVERIFY(setCodePage(1146));
        COMPARE_BYTES(q(toEbcdic("$")), raw({0x4A}));
        QVERIFY(setCodePage(37));
        COMPARE_BYTES(q(toEbcdic("$[^~")), raw({0x5B, 0xBA, 0xB0, 0xA1}));
    }
};

QTEST_GUILESS_MAIN(TestTn5250Host)
#include "test_tn5250_host.moc"
