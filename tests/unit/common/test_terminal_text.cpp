// What the programs print to a terminal: every control character shown, everything else as it is;
// JSON keeps its meaning with DEL and the C1 controls escaped.
#include "common/terminal_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestTerminalText : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a text with what must be shown: a control character becomes \x and two
    // lower-case hex digits, so CR (13) turns into \x0d.
    void visible_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain text stays") << "Sign On  QUSER 12,05"
                                          << "Sign On  QUSER 12,05";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("CR, BS, VT, FF overwrite no line")
            << QString::fromLatin1("a\rb\bc\vd\fe") << "a\\x0db\\x08c\\x0bd\\x0ce";
        QTest::newRow("ESC and BEL of a title sequence")
            << QString::fromLatin1("\x1b]0;owned\x07") << "\\x1b]0;owned\\x07";
        // NUL is built from a QChar because a C string literal would end at it.
        QTest::newRow("NUL, LF, TAB, US") << QString(QChar(0)) + "\n\t\x1f"
                                          << "\\x00\\x0a\\x09\\x1f";
        QTest::newRow("DEL") << QString::fromLatin1("a\x7f") << "a\\x7f";
        QTest::newRow("C1: CSI, OSC, DCS, ST and the first and last")
            << QString(QChar(0x9b)) + QChar(0x9d) + QChar(0x90) + QChar(0x9c) + QChar(0x80) + QChar(0x9f)
            << "\\x9b\\x9d\\x90\\x9c\\x80\\x9f";
        // U+00A0 is the first code after the C1 range, so this row catches a range that runs one
        // too far.
        QTest::newRow("no-break space, e acute, euro sign, a box line stay")
            << QString(QChar(0xa0)) + QChar(0xe9) + QChar(0x20ac) + QChar(0x2500)
            << QString(QChar(0xa0)) + QChar(0xe9) + QChar(0x20ac) + QChar(0x2500);
        QTest::newRow("a backslash stays") << "C:\\x"
                                           << "C:\\x";
    }
    void visible() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(terminaltext::visible(text), shown);
        // The result is also held against isControl, so the two functions must agree on what a
        // control character is.
        for (QChar ch : terminaltext::visible(text))
            QVERIFY(!terminaltext::isControl(ch));
    }

    void json_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("C0 as JSON escapes it")
            << QString::fromLatin1("a\x1b[2J\r") << QByteArray("a\\u001b[2J\\r");
        QTest::newRow("DEL") << QString::fromLatin1("\x7f") << QByteArray("\\u007f");
        QTest::newRow("C1") << QString(QChar(0x9d)) + QChar(0x80) + QChar(0x9f)
                            << QByteArray("\\u009d\\u0080\\u009f");
        // In UTF-8 U+00A0 is c2 a0 and U+009D is c2 9d: the lead byte alone cannot decide what
        // gets escaped.
        QTest::newRow("no-break space and e acute stay UTF-8")
            << QString(QChar(0xa0)) + QChar(0xe9) << QByteArray("\xc2\xa0\xc3\xa9");
        // The middle byte 82 lies between 80 and 9f but is part of a longer sequence, so it must
        // not be taken for a C1 control.
        QTest::newRow("a euro sign stays UTF-8") << QString(QChar(0x20ac)) << QByteArray("\xe2\x82\xac");
    }
    void json() {
        QFETCH(QString, text);
        QFETCH(QByteArray, escaped);
        // Compact, because the indented form has line breaks, which the byte check below refuses.
        const QByteArray raw =
            QJsonDocument(QJsonObject{{QStringLiteral("reason"), text}}).toJson(QJsonDocument::Compact);
        const QByteArray out = terminaltext::jsonWithControlsEscaped(raw);
        QCOMPARE(out, "{\"reason\":\"" + escaped + "\"}");
        // Without the cast, UTF-8 bytes would be negative where char is signed and fail the lower
        // limit.
        for (char c : out)
            QVERIFY2(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, out.toHex().constData());
        // The bytes of a C1 control are 80 or above and get past the loop, so the decoded text is
        // searched too.
        QVERIFY(!QString::fromUtf8(out).contains(QChar(0x9d)));
        // The same text when read back.
        QCOMPARE(QJsonDocument::fromJson(out).object().value(QStringLiteral("reason")).toString(), text);
    }
};

QTEST_GUILESS_MAIN(TestTerminalText)
#include "test_terminal_text.moc"
