#include "transport/host_text.h"

#include <QTest>

// Every form of a host text, and the malformed ones that must name no host.
class TestHostText : public QObject {
    Q_OBJECT
private slots:
    void forms_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("port"); // explicit port, 0 for none
        QTest::addColumn<bool>("isAddress");
        QTest::addColumn<bool>("extended");

        auto row = [](const char* label, const QByteArray& text, bool valid, bool tls, const QByteArray& name,
                      int port, bool isAddress, bool extended) {
            QTest::newRow(label) << text << valid << tls << name << port << isAddress << extended;
        };
        // The plain forms mean what they always meant.
        row("name", "AS400A", true, false, "AS400A", 0, false, false);
        row("dotted address", "10.1.2.3", true, false, "10.1.2.3", 0, true, false);
        row("name with a blank stays a name", "my host", true, false, "my host", 0, false, false);
        row("word tls alone is a name", "tls", true, false, "tls", 0, false, false);
        // A port.
        row("name and port", "as400a:2323", true, false, "as400a", 2323, false, true);
        row("address and port", "127.0.0.1:23", true, false, "127.0.0.1", 23, true, true);
        row("highest port", "h:65535", true, false, "h", 65535, false, true);
        row("leading zeros", "h:0023", true, false, "h", 23, false, true);
        // IPv6.
        row("bracketed", "[::1]", true, false, "::1", 0, true, true);
        row("bracketed with port", "[::1]:2323", true, false, "::1", 2323, true, true);
        row("bare", "::1", true, false, "::1", 0, true, true);
        row("bare full", "2001:db8:0:0:0:0:0:1", true, false, "2001:db8:0:0:0:0:0:1", 0, true, true);
        row("mapped IPv4", "[::ffff:127.0.0.1]:99", true, false, "::ffff:127.0.0.1", 99, true, true);
        row("zone", "[fe80::1%lo]:23", true, false, "fe80::1%lo", 23, true, true);
        // TLS.
        row("tls name", "tls:as400a", true, true, "as400a", 0, false, true);
        row("TLS in capitals", "TLS:as400a", true, true, "as400a", 0, false, true);
        row("Tls mixed case with port", "Tls:as400a:9923", true, true, "as400a", 9923, false, true);
        row("tls bracketed with port", "tls:[::1]:992", true, true, "::1", 992, true, true);
        row("tls bare IPv6", "tls:::1", true, true, "::1", 0, true, true);
        row("tls address", "tls:127.0.0.1", true, true, "127.0.0.1", 0, true, true);
        // Malformed.
        row("unclosed bracket", "[::1", false, false, "", 0, false, true);
        row("empty port", "host:", false, false, "", 0, false, true);
        row("port too large", "host:99999", false, false, "", 0, false, true);
        row("port zero", "host:0", false, false, "", 0, false, true);
        row("port with a sign", "host:+23", false, false, "", 0, false, true);
        row("port in hexadecimal", "host:$17", false, false, "", 0, false, true);
        row("port with a blank", "host: 23", false, false, "", 0, false, true);
        row("port of six digits", "host:000023", false, false, "", 0, false, true);
        row("tls alone", "tls:", false, true, "", 0, false, true);
        row("tls and a port only", "tls::23", false, true, "", 0, false, true);
        row("no name before the port", ":23", false, false, "", 0, false, true);
        row("two colons, no address", "a:b:c", false, false, "", 0, false, true);
        row("bare IPv6 with a port", "::1:99999", false, false, "", 0, false, true);
        row("IPv4 in brackets", "[127.0.0.1]", false, false, "", 0, false, true);
        row("empty brackets", "[]", false, false, "", 0, false, true);
        row("junk after bracket", "[::1]x", false, false, "", 0, false, true);
        row("bracket then empty port", "[::1]:", false, false, "", 0, false, true);
        row("empty zone", "[::1%]", false, false, "", 0, false, true);
        row("empty text", "", false, false, "", 0, false, false);
        row("NUL in a name", QByteArray("a\0b", 3), false, false, "", 0, false, false);
        row("bad zone bracketed", "[fe80::1%a]b]", false, false, "", 0, false, true);
        row("bad zone bare", "fe80::1%a]b", false, false, "", 0, false, true);
    }
    void forms() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(bool, tls);
        QFETCH(QByteArray, name);
        QFETCH(int, port);
        QFETCH(bool, isAddress);
        QFETCH(bool, extended);
        const HostTarget t = parseHostText(text);
        QCOMPARE(t.valid, valid);
        QCOMPARE(t.tls, tls);
        QCOMPARE(t.extended, extended);
        if (!valid)
            return;
        QCOMPARE(t.name, name);
        QCOMPARE(int(t.port), port);
        QCOMPARE(t.isAddress, isAddress);
    }

    // telnet: and telnets: in any case, with everything the rest of the text allows.
    void telnetPrefixes_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("telnet");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("port");
        QTest::newRow("telnet name") << QByteArray("telnet:as400a") << true << false << true
                                     << QByteArray("as400a") << 0;
        QTest::newRow("TELNET with port") << QByteArray("TELNET:127.0.0.1:2323") << true << false << true
                                          << QByteArray("127.0.0.1") << 2323;
        QTest::newRow("telnets bracketed")
            << QByteArray("Telnets:[::1]:992") << true << true << true << QByteArray("::1") << 992;
        QTest::newRow("telnets name")
            << QByteArray("telnets:h") << true << true << true << QByteArray("h") << 0;
        QTest::newRow("telnet alone") << QByteArray("telnet:") << false << false << true << QByteArray() << 0;
        QTest::newRow("telnet then tls is a name with a colon")
            << QByteArray("telnet:tls:h") << false << false << true << QByteArray() << 0;
        QTest::newRow("the word telnet is a name")
            << QByteArray("telnet") << true << false << false << QByteArray("telnet") << 0;
        QTest::newRow("a host named telnet, by telnet")
            << QByteArray("telnet:telnet:3") << true << false << true << QByteArray("telnet") << 3;
        QTest::newRow("a host named tls, with a port, in brackets")
            << QByteArray("[tls]:23") << true << false << false << QByteArray("tls") << 23;
        QTest::newRow("tls: then a number is the host of that name")
            << QByteArray("tls:23") << true << true << false << QByteArray("23") << 0;
        QTest::newRow("a bracketed name with a prefix")
            << QByteArray("TELNETS:[Telnets]:992") << true << true << true << QByteArray("Telnets") << 992;
        QTest::newRow("a bracketed name with a colon")
            << QByteArray("[a:b]:1") << false << false << false << QByteArray() << 0;
    }

    // Whatever is read, written back and read again, is the same host, port and mode; names that
    // read as a prefix are bracketed only where they must be.
    void writtenBack_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << QByteArray("as400a") << QByteArray("as400a");
        QTest::newRow("prefixes in any case") << QByteArray("TELNETS:h:5") << QByteArray("telnets:h:5");
        QTest::newRow("telnet kept") << QByteArray("TELNET:TELNET:3") << QByteArray("telnet:TELNET:3");
        QTest::newRow("tls kept") << QByteArray("tls:h") << QByteArray("tls:h");
        QTest::newRow("host tls with a port") << QByteArray("[tls]:23") << QByteArray("[tls]:23");
        QTest::newRow("host tls without one") << QByteArray("tls") << QByteArray("tls");
        QTest::newRow("host telnets after a prefix")
            << QByteArray("tls:telnets:9") << QByteArray("tls:telnets:9");
        QTest::newRow("a name needs no brackets") << QByteArray("[as400a]:7") << QByteArray("as400a:7");
        QTest::newRow("IPv6") << QByteArray("telnet:::1") << QByteArray("telnet:[::1]");
        QTest::newRow("IPv6 with port") << QByteArray("[::1]:2323") << QByteArray("[::1]:2323");
        QTest::newRow("tn5250 in any case") << QByteArray("TN5250:as400a") << QByteArray("tn5250:as400a");
        QTest::newRow("tn5250s with a port") << QByteArray("Tn5250S:h:9923") << QByteArray("tn5250s:h:9923");
        QTest::newRow("tn5250 IPv6") << QByteArray("tn5250:::1") << QByteArray("tn5250:[::1]");
        QTest::newRow("tn5250s bracketed IPv6")
            << QByteArray("tn5250s:[2001:db8::5]:992") << QByteArray("tn5250s:[2001:db8::5]:992");
        QTest::newRow("host tn5250 with a port") << QByteArray("[tn5250]:23") << QByteArray("[tn5250]:23");
        QTest::newRow("host tn5250s with a port") << QByteArray("[TN5250S]:23") << QByteArray("[TN5250S]:23");
        QTest::newRow("host tn5250 after its prefix")
            << QByteArray("tn5250:tn5250:23") << QByteArray("tn5250:tn5250:23");
        QTest::newRow("tn5250 with a device name")
            << QByteArray("tn5250:mydsp01@as400a:2323") << QByteArray("tn5250:MYDSP01@as400a:2323");
        QTest::newRow("tn5250s with a device name and IPv6")
            << QByteArray("tn5250s:DSP@[::1]") << QByteArray("tn5250s:DSP@[::1]");
        QTest::newRow("tn5250 with devices and options")
            << QByteArray("tn5250:a,b@h:23;WIDE;ccsid=285") << QByteArray("tn5250:A,B@h:23;ccsid=285;wide");
    }
    void writtenBack() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, written);
        const HostTarget t = parseHostText(text);
        QVERIFY(t.valid);
        QCOMPARE(hostText(t), written);
        const HostTarget u = parseHostText(written);
        QVERIFY(u.valid);
        QCOMPARE(u.name, t.name);
        QCOMPARE(u.port, t.port);
        QCOMPARE(u.tls, t.tls);
        QCOMPARE(u.telnet, t.telnet);
        QCOMPARE(u.tn5250, t.tn5250);
        QCOMPARE(u.deviceNames, t.deviceNames);
        QCOMPARE(u.ccsid, t.ccsid);
        QCOMPARE(u.wideScreen, t.wideScreen);
        QCOMPARE(u.isAddress, t.isAddress);
    }

    // "tn5250:DEVICE@HOST" names the display device to ask for: an IBM i name of 1 to 10
    // characters, upper-cased; anything else makes the text name no host. Other prefixes keep
    // an "@" in the name, as before.
    void deviceNames_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("a device") << QByteArray("tn5250:mydsp01@as400a") << true << QByteArray("MYDSP01")
                                  << QByteArray("as400a");
        QTest::newRow("an @ in the device name")
            << QByteArray("tn5250:A@B@host:23") << true << QByteArray("A@B") << QByteArray("host");
        QTest::newRow("none") << QByteArray("tn5250:as400a") << true << QByteArray() << QByteArray("as400a");
        QTest::newRow("empty device")
            << QByteArray("tn5250:@as400a") << false << QByteArray() << QByteArray();
        QTest::newRow("no host after it")
            << QByteArray("tn5250:DSP@") << false << QByteArray() << QByteArray();
        QTest::newRow("eleven characters")
            << QByteArray("tn5250:ABCDEFGHIJK@h") << false << QByteArray() << QByteArray();
        QTest::newRow("a digit first")
            << QByteArray("tn5250:1DSP@h") << false << QByteArray() << QByteArray();
        QTest::newRow("a blank inside")
            << QByteArray("tn5250:MY DSP@h") << false << QByteArray() << QByteArray();
        QTest::newRow("telnet keeps the @")
            << QByteArray("telnet:dsp@h") << true << QByteArray() << QByteArray("dsp@h");
    }
    void deviceNames() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, device);
        QFETCH(QByteArray, name);
        const HostTarget t = parseHostText(text);
        QCOMPARE(t.valid, valid);
        if (!valid)
            return;
        QCOMPARE(t.deviceNames.join(','), device);
        QCOMPARE(t.name, name);
    }
    void telnetPrefixes() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(bool, tls);
        QFETCH(bool, telnet);
        QFETCH(QByteArray, name);
        QFETCH(int, port);
        const HostTarget t = parseHostText(text);
        QCOMPARE(t.valid, valid);
        QCOMPARE(t.tls, tls);
        QCOMPARE(t.telnet, telnet);
        if (telnet)
            QVERIFY(t.extended);
        if (!valid)
            return;
        QCOMPARE(t.name, name);
        QCOMPARE(int(t.port), port);
    }

    // tn5250: and tn5250s: in any case, with the rules of telnet: and telnets:; a 5250 target is a
    // telnet target too, and TLS only with tn5250s:.
    void tn5250Prefixes_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("tn5250");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("usualPort"); // portFor(0)
        auto row = [](const char* label, const QByteArray& text, bool valid, bool tls, bool tn5250,
                      const QByteArray& name, int port, int usualPort) {
            QTest::newRow(label) << text << valid << tls << tn5250 << name << port << usualPort;
        };
        row("tn5250 name", "tn5250:as400a", true, false, true, "as400a", 0, 23);
        row("TN5250 capitals with port", "TN5250:10.1.2.3:2323", true, false, true, "10.1.2.3", 2323, 2323);
        row("Tn5250 mixed case", "Tn5250:h", true, false, true, "h", 0, 23);
        row("tn5250 bare IPv6", "tn5250:::1", true, false, true, "::1", 0, 23);
        row("tn5250 bracketed IPv6 with port", "tn5250:[::1]:5250", true, false, true, "::1", 5250, 5250);
        row("tn5250s name", "tn5250s:as400a", true, true, true, "as400a", 0, 992);
        row("TN5250S capitals", "TN5250S:[fe80::1%lo]:9992", true, true, true, "fe80::1%lo", 9992, 9992);
        row("tn5250s address", "tn5250s:127.0.0.1", true, true, true, "127.0.0.1", 0, 992);
        row("tn5250 alone", "tn5250:", false, false, true, "", 0, 0);
        row("tn5250s alone", "TN5250S:", false, true, true, "", 0, 0);
        row("tn5250 and a port only", "tn5250::23", false, false, true, "", 0, 0);
        row("tn5250 empty port", "tn5250:h:", false, false, true, "", 0, 0);
        row("tn5250 port too large", "tn5250:h:65536", false, false, true, "", 0, 0);
        row("tn5250 unclosed bracket", "tn5250:[::1", false, false, true, "", 0, 0);
        row("tn5250 then telnet: is a host and no port", "tn5250:telnet:h", false, false, true, "", 0, 0);
        row("two prefixes are a host and no port", "tn5250:tls:h", false, false, true, "", 0, 0);
        row("the word tn5250 is a name", "tn5250", true, false, false, "tn5250", 0, 23);
        row("tn5250 without its colon is a name", "tn5250s", true, false, false, "tn5250s", 0, 23);
        row("a host named tn5250, bracketed", "[tn5250]:23", true, false, false, "tn5250", 23, 23);
        row("a host named tn5250s by tn5250", "tn5250:tn5250s:3", true, false, true, "tn5250s", 3, 3);
        row("telnet: then a host named tn5250", "telnet:tn5250:3", true, false, false, "tn5250", 3, 3);
        row("a prefix with a blank is no prefix", "tn 5250:23", true, false, false, "tn 5250", 23, 23);
    }
    void tn5250Prefixes() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(bool, tls);
        QFETCH(bool, tn5250);
        QFETCH(QByteArray, name);
        QFETCH(int, port);
        QFETCH(int, usualPort);
        const HostTarget t = parseHostText(text);
        QCOMPARE(t.valid, valid);
        QCOMPARE(t.tls, tls);
        QCOMPARE(t.tn5250, tn5250);
        if (tn5250)
            QVERIFY(t.telnet && t.extended);
        if (!valid)
            return;
        QCOMPARE(t.name, name);
        QCOMPARE(int(t.port), port);
        if (usualPort != 0)
            QCOMPARE(int(t.portFor(0)), usualPort);
    }

    // An explicit port wins over the caller's; tls: alone means 992, a plain host 23.
    void portChoice_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("callerPort");
        QTest::addColumn<int>("port");
        QTest::newRow("plain default") << QByteArray("h") << 0 << 23;
        QTest::newRow("plain, start-up port") << QByteArray("h") << 2323 << 2323;
        QTest::newRow("tls default") << QByteArray("tls:h") << 0 << 992;
        QTest::newRow("telnet default") << QByteArray("telnet:h") << 0 << 23;
        QTest::newRow("telnets default") << QByteArray("telnets:h") << 0 << 992;
        QTest::newRow("tls, start-up port") << QByteArray("tls:h") << 2323 << 2323;
        QTest::newRow("explicit beats start-up") << QByteArray("h:99") << 2323 << 99;
        QTest::newRow("tls explicit") << QByteArray("tls:[::1]:5000") << 2323 << 5000;
    }
    void portChoice() {
        QFETCH(QByteArray, text);
        QFETCH(int, callerPort);
        QFETCH(int, port);
        QCOMPARE(int(parseHostText(text).portFor(callerPort)), port);
    }

    // The telnet: text suggested for a raw host text: same host and port, the usual port left out,
    // telnets: for a TLS one; a result that reads back as the same host and port.
    void telnetTextForTheSameHost_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("port"); // the port connected to
        QTest::addColumn<QByteArray>("telnet");
        QTest::newRow("usual port") << QByteArray("as400a") << 23 << QByteArray("telnet:as400a");
        QTest::newRow("other port") << QByteArray("10.1.2.3:2323") << 2323
                                    << QByteArray("telnet:10.1.2.3:2323");
        QTest::newRow("IPv6") << QByteArray("[::1]:2323") << 2323 << QByteArray("telnet:[::1]:2323");
        QTest::newRow("bare IPv6, usual port")
            << QByteArray("2001:db8::5") << 23 << QByteArray("telnet:[2001:db8::5]");
        QTest::newRow("tls") << QByteArray("tls:as400a") << 992 << QByteArray("telnets:as400a");
        QTest::newRow("tls, other port")
            << QByteArray("tls:as400a") << 9992 << QByteArray("telnets:as400a:9992");
    }
    void telnetTextForTheSameHost() {
        QFETCH(QByteArray, text);
        QFETCH(int, port);
        QFETCH(QByteArray, telnet);
        const HostTarget target = parseHostText(text);
        QCOMPARE(telnetHostText(target, uint16_t(port)), telnet);
        const HostTarget back = parseHostText(telnet);
        QVERIFY(back.valid && back.telnet);
        QCOMPARE(back.name, target.name);
        QCOMPARE(int(back.portFor(0)), port);
        QCOMPARE(back.tls, target.tls);
    }
};

QTEST_APPLESS_MAIN(TestHostText)
#include "test_host_text.moc"
