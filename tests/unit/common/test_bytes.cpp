/*
 * Pins down the byte-string helpers: trimming, ASCII upper case, integer parsing, hex dumps, and
 * the conversion between Windows-1252 bytes and Unicode. Most tests are tables filled by a _data
 * slot and run row by row by its partner, with rows placed on both sides of a limit, such as
 * INT_MAX and one more. The conversion tests build on each other: bytes must survive a round trip,
 * chosen bytes must map to given code points, and AnsiCheck must report the first character that
 * has no byte, with the same answer however the text is fed to it.
 */
#include "common/bytes.h"
#include "tests/support/compare_bytes.h"

#include <QTest>

#include <climits>

// Qt Test finds the tests through these private slots, so a new test has to be declared here, and
// its table must carry the same name plus _data.
class TestBytes : public QObject {
    Q_OBJECT
private slots:
    void trimmed_data();
    void trimmed();
    void asciiUpper_data();
    void asciiUpper();
    void toInt_data();
    void toInt();
    void ansiRoundTrip();
    void ansiEdges_data();
    void ansiEdges();
    void hex();
    void firstUnsendable_data();
    void firstUnsendable();
    void unsendableInUtf8_data();
    void unsendableInUtf8();
};

void TestBytes::trimmed_data() {
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("blanks") << QByteArray("  ab c  ") << QByteArray("ab c");
    // The literal is split before "ab" because a hex escape swallows the hex digits that follow
    // it: \x1aab would be one escape. The 9 counts 5 control bytes, 2 letters and the 2 bytes
    // behind them.
    QTest::newRow("control bytes") << QByteArray("\t\r\n\x01\x1a"
                                                 "ab\x1f\x20",
                                                 9)
                                   << QByteArray("ab");
    // The explicit length 4 is needed because a QByteArray built from a bare literal ends at the
    // first NUL, which would leave this input empty.
    QTest::newRow("NUL") << QByteArray("\0ab\0", 4) << QByteArray("ab");
    // 0x21 is the first byte above the blank and must stay. Where char is signed, 0xA0 and 0xFF
    // are negative, so a plain signed comparison with the blank would cut them as well.
    QTest::newRow("21 and high bytes stay") << QByteArray("!\xa0x\xff") << QByteArray("!\xa0x\xff");
    QTest::newRow("only blanks") << QByteArray(" \t \r\n") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestBytes::trimmed() {
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    COMPARE_BYTES(bytes::trimmed(in), out);
}

void TestBytes::asciiUpper_data() {
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("letters") << QByteArray("azAZ09") << QByteArray("AZAZ09");
    // These are the bytes just outside the letter ranges: ` and { enclose a to z, @ and [ enclose
    // A to Z. A range that is one too wide changes one of them.
    QTest::newRow("next to the letters") << QByteArray("`{@[") << QByteArray("`{@[");
    // In Windows-1252 the first byte is an e acute, which has an upper-case form, but the
    // conversion touches ASCII letters alone.
    QTest::newRow("accented letters stay") << QByteArray("\xe9\xff\xe0") << QByteArray("\xe9\xff\xe0");
    QTest::newRow("mixed") << QByteArray("field exit") << QByteArray("FIELD EXIT");
}

void TestBytes::asciiUpper() {
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    COMPARE_BYTES(bytes::asciiUpper(in), out);
    // The overload for one character must agree with the one for strings. Since out is indexed by
    // positions of in, both columns of a row must have the same length.
    for (qsizetype i = 0; i < in.size(); ++i)
        QCOMPARE(bytes::asciiUpper(in[i]), out[i]);
}

void TestBytes::toInt_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << QByteArray("0") << true << 0;
    QTest::newRow("decimal") << QByteArray("42") << true << 42;
    QTest::newRow("leading zeros") << QByteArray("0012") << true << 12;
    QTest::newRow("leading blanks") << QByteArray("   42") << true << 42;
    QTest::newRow("plus") << QByteArray("+7") << true << 7;
    QTest::newRow("minus") << QByteArray("-7") << true << -7;
    QTest::newRow("minus zero") << QByteArray("-0") << true << 0;
    QTest::newRow("largest") << QByteArray("2147483647") << true << INT_MAX;
    QTest::newRow("smallest") << QByteArray("-2147483648") << true << INT_MIN;
    QTest::newRow("dollar hex") << QByteArray("$1F") << true << 31;
    QTest::newRow("x hex") << QByteArray("x1f") << true << 31;
    QTest::newRow("X hex") << QByteArray("X1F") << true << 31;
    QTest::newRow("0x hex") << QByteArray("0x1F") << true << 31;
    QTest::newRow("0X hex") << QByteArray("0Xff") << true << 255;
    QTest::newRow("hex after blanks") << QByteArray("  $10") << true << 16;
    // Hex digits are taken as a 32-bit pattern, not as a magnitude: $FFFFFFFF is -1 and $80000000
    // is INT_MIN, although the decimal 2147483648 is refused below.
    QTest::newRow("hex all ones") << QByteArray("$FFFFFFFF") << true << -1;
    QTest::newRow("hex sign bit") << QByteArray("$80000000") << true << INT_MIN;
    // Nine hex digits are accepted because the leading zeros do not count; $100000000 below also
    // has nine but needs 33 bits.
    QTest::newRow("hex leading zeros") << QByteArray("$000000001") << true << 1;

    // From here on the text is refused. The 0 in the value column is not compared; the test
    // expects the caller's default instead.
    QTest::newRow("empty") << QByteArray() << false << 0;
    QTest::newRow("only blanks") << QByteArray("   ") << false << 0;
    QTest::newRow("overflow") << QByteArray("2147483648") << false << 0;
    QTest::newRow("underflow") << QByteArray("-2147483649") << false << 0;
    // Too large even for 64 bits, so a parser that gathers the digits in a wider integer and
    // checks the range only at the end would overflow before the check.
    QTest::newRow("twenty digits") << QByteArray("99999999999999999999") << false << 0;
    QTest::newRow("hex overflow") << QByteArray("$100000000") << false << 0;
    QTest::newRow("trailing junk") << QByteArray("12a") << false << 0;
    // Blanks are skipped in front only: "   42" is a number, "12 " is not.
    QTest::newRow("trailing blank") << QByteArray("12 ") << false << 0;
    QTest::newRow("inner blank") << QByteArray("1 2") << false << 0;
    QTest::newRow("sign alone") << QByteArray("-") << false << 0;
    QTest::newRow("two signs") << QByteArray("+-1") << false << 0;
    QTest::newRow("blank after sign") << QByteArray("- 1") << false << 0;
    // A sign belongs to decimal numbers alone. Hex expresses a negative value through its top bit.
    QTest::newRow("sign with hex") << QByteArray("-$10") << false << 0;
    QTest::newRow("dollar alone") << QByteArray("$") << false << 0;
    QTest::newRow("0x alone") << QByteArray("0x") << false << 0;
    QTest::newRow("bad hex digit") << QByteArray("0x1G") << false << 0;
    QTest::newRow("exponent") << QByteArray("1e3") << false << 0;
    QTest::newRow("decimal point") << QByteArray("1.0") << false << 0;
}

void TestBytes::toInt() {
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto v = bytes::toInt(text);
    QCOMPARE(v.has_value(), valid);
    if (valid)
        QCOMPARE(*v, value);
    // The default 99 is not the value of a valid row, so a default returned by mistake cannot pass
    // for a parsed number.
    QCOMPARE(bytes::toIntDef(text, 99), valid ? value : 99);
}

void TestBytes::ansiRoundTrip() {
    // Every byte, the five that Windows-1252 leaves undefined included, survives a round trip.
    for (int b = 0; b < 256; ++b) {
        // The counter is an int because a char cannot reach 256 and the loop would not end.
        const char c = static_cast<char>(b);
        const auto back = bytes::toAnsi(bytes::fromAnsi(c));
        QVERIFY2(back && *back == c, qPrintable(QString::asprintf("byte %02X", b)));
    }
    // The same 256 bytes once more as one string, which covers the overloads for whole texts and a
    // NUL at the very start.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    COMPARE_BYTES(bytes::toAnsi(bytes::fromAnsi(all)), all);
}

void TestBytes::ansiEdges_data() {
    // Windows-1252 departs from Latin-1 between 0x80 and 0x9F, so most rows lie there: 0x80 is
    // U+20AC. Outside that range, and for the undefined 0x81, the code point equals the byte.
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");
    QTest::newRow("euro") << 0x80 << 0x20AC;
    QTest::newRow("left double quote") << 0x93 << 0x201C;
    QTest::newRow("trade mark") << 0x99 << 0x2122;
    QTest::newRow("Y diaeresis") << 0x9F << 0x0178;
    QTest::newRow("undefined 81") << 0x81 << 0x0081;
    QTest::newRow("no-break space") << 0xA0 << 0x00A0;
    QTest::newRow("e acute") << 0xE9 << 0x00E9;
    QTest::newRow("NUL") << 0x00 << 0x0000;
}

void TestBytes::ansiEdges() {
    QFETCH(int, byte);
    QFETCH(int, unicode);
    QCOMPARE(int(bytes::fromAnsi(static_cast<char>(byte)).unicode()), unicode);
}

void TestBytes::hex() {
    COMPARE_BYTES(bytes::hex("\x1b[A"), "1B 5B 41");
    COMPARE_BYTES(bytes::hex(QByteArray()), QByteArray());
    // A character with no Windows-1252 byte has none, and becomes "?" in a string.
    QVERIFY(!bytes::toAnsi(QChar(0x0100)));
    // C4 80 is the UTF-8 form of U+0100. The string conversion replaces it and keeps its
    // neighbours, where the conversion of a single character returns no value.
    COMPARE_BYTES(bytes::toAnsi(QString::fromUtf8("a\xc4\x80z")), "a?z");
}

// Where the first character with no Windows-1252 byte stands, counted in characters from 1
// (a character beyond 16 bits is one), the same whether the text comes whole, one character at
// a time, or as UTF-8.
void TestBytes::firstUnsendable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("codePoint"); // 0: every character can be sent
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("described");
    QTest::newRow("empty") << QString() << 0 << 0 << QString();
    QTest::newRow("ASCII, controls and DEL") << QString::fromLatin1("a\tb\x01\x7f") << 0 << 0 << QString();
    QTest::newRow("Latin-1 and the Windows-1252 punctuation")
        << QString::fromUtf8("\u00e9\u00ff\u20ac\u201c\u0153\u2122") << 0 << 0 << QString();
    QTest::newRow("the five undefined bytes, as the C1 controls they map to")
        << QString::fromUtf8("\u0081\u008d\u008f\u0090\u009d") << 0 << 0 << QString();
    // Byte 0x80 is the euro sign, so nothing is left to send U+0080 as. The five controls in the
    // row above do have a byte, since no other character claims it.
    QTest::newRow("a C1 control Windows-1252 has a character for")
        << QString::fromUtf8("ab\u0080") << 0x80 << 3 << QString("U+0080 at position 3");
    QTest::newRow("a CJK character second")
        << QString::fromUtf8("a\u4e2db\u4e2d") << 0x4E2D << 2 << QString("U+4E2D at position 2");
    QTest::newRow("first of several")
        << QString::fromUtf8("\u0100\u4e2d") << 0x100 << 1 << QString("U+0100 at position 1");
    QTest::newRow("beyond 16 bits counts as one")
        << QString::fromUtf8("\U0001F600x\u4e2d") << 0x1F600 << 1 << QString("U+1F600 at position 1");
    // D83D and DE00 are the two halves of U+1F600: 0x10000 + 0x3D * 0x400 + 0x200. The euro sign
    // is character 1, so the pair is character 2.
    QTest::newRow("after a character beyond 16 bits")
        << (QString::fromUtf8("\u20ac") + QString(1, QChar(0xD83D)) + QString(1, QChar(0xDE00))) << 0x1F600
        << 2 << QString("U+1F600 at position 2");
    // With no high half before it, the low surrogate is a character of its own and is reported by
    // its own value, not as U+FFFD.
    QTest::newRow("a lone surrogate")
        << (QString("ab") + QChar(0xDC00)) << 0xDC00 << 3 << QString("U+DC00 at position 3");
    QTest::newRow("the replacement character")
        << QString::fromUtf8("x\ufffd") << 0xFFFD << 2 << QString("U+FFFD at position 2");
}

void TestBytes::firstUnsendable() {
    QFETCH(QString, text);
    QFETCH(int, codePoint);
    QFETCH(int, position);
    QFETCH(QString, described);
    const std::optional<bytes::UnsendableCharacter> expected =
        codePoint == 0
            ? std::nullopt
            : std::optional(bytes::UnsendableCharacter{static_cast<char32_t>(codePoint), position});
    const std::optional<bytes::UnsendableCharacter> found = bytes::firstUnsendable(text);
    QCOMPARE(found, expected);
    if (found)
        QCOMPARE(bytes::describe(*found), described);

    // Whole characters at a time (a pair of surrogates together).
    bytes::AnsiCheck inPieces;
    for (qsizetype i = 0; i < text.size();) {
        // Two units go together only if a high surrogate has a unit after it; the bounds check
        // keeps one at the end of the text from reading past it.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        inPieces.feed(QStringView(text).sliced(i, n));
        i += n;
    }
    QCOMPARE(inPieces.found(), expected);

    if (!text.contains(QChar(0xDC00))) { // UTF-8 cannot hold a lone surrogate
        bytes::AnsiCheck utf8;
        // feedUtf8 returns true when the whole text can be sent, hence the negation.
        QCOMPARE(utf8.feedUtf8(text.toUtf8()), !expected.has_value());
        QCOMPARE(utf8.found(), expected);
        // characters() can be compared with the count of UTF-16 units because a text accepted here
        // holds no surrogate pair: a character beyond 16 bits has no Windows-1252 byte.
        if (!expected)
            QCOMPARE(utf8.characters(), text.size());
    }
}

// UTF-8 that is no UTF-8 is refused where it stops being text, as U+FFFD; a long text is checked
// across the blocks it is decoded in.
void TestBytes::unsendableInUtf8_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<int>("codePoint");
    QTest::addColumn<qint64>("position");
    QTest::newRow("a byte that begins nothing") << QByteArray("ab\x80") << 0xFFFD << qint64(3);
    // E4 B8 are the first two bytes of a three-byte character. The fragment counts as one
    // character at position 3, and the end of the input must be noticed for it to be reported.
    QTest::newRow("a character cut off at the end") << QByteArray("ab\xe4\xb8") << 0xFFFD << qint64(3);
    QTest::newRow("a whole one at the end") << QByteArray("ab\xc3\xa9") << 0 << qint64(0);
    // blocks is 786432. After 786431 x's, C3 is the last byte of the third block and A9 the first
    // of the fourth. The e acute is then character 786432 and the unsendable one 786433, which is
    // blocks + 1. The row depends on the decoder's block size and must change with it.
    const qint64 blocks = 3 * 256 * 1024; // the e acute spans the end of the third block
    QTest::newRow("far into a long text, after a character across two blocks")
        << (QByteArray(blocks - 1, 'x') + "\xc3\xa9" + "\xe4\xb8\xad") << 0x4E2D << blocks + 1;
}

void TestBytes::unsendableInUtf8() {
    QFETCH(QByteArray, utf8);
    QFETCH(int, codePoint);
    QFETCH(qint64, position);
    bytes::AnsiCheck check;
    // The whole input goes in with one call, so the return value and found() both speak for the
    // complete text, including a character cut off at its end.
    QCOMPARE(check.feedUtf8(utf8), codePoint == 0);
    if (codePoint == 0)
        QVERIFY(!check.found());
    else
        QCOMPARE(check.found(),
                 std::optional(bytes::UnsendableCharacter{static_cast<char32_t>(codePoint), position}));
}

QTEST_GUILESS_MAIN(TestBytes)
#include "test_bytes.moc"
