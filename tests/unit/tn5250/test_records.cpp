// The records the 5250 display sends and the code page it reads and types through.
#include "tn5250/code_page.h"
#include "tn5250/gds_record.h"
#include "tn5250/inbound_record.h"

#include <QTest>

using namespace tn5250;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// A display with input fields at the given 1-based rows and columns, each `length` long.
struct FieldSpec {
    int row, col, length;
    uint16_t formatWord;
    const char* ebcdicHex; // the field's positions from its start
    bool modified;
};

Display5250 displayWith(std::initializer_list<FieldSpec> specs, int cursorRow, int cursorCol) {
    Display5250 d;
    for (const FieldSpec& s : specs) {
        Field f;
        f.start = d.addressOf(s.row, s.col);
        f.attributeAddress = f.start - 1;
        f.length = s.length;
        f.formatWord = s.formatWord;
        d.set(f.attributeAddress, attr::Normal);
        const QByteArray text = hex(s.ebcdicHex);
        for (int i = 0; i < text.size(); ++i)
            d.set(f.start + i, static_cast<uint8_t>(text[i]));
        d.fields.push_back(f);
        if (s.modified)
            d.setModified(d.fields.back());
    }
    d.cursor = d.addressOf(cursorRow, cursorCol);
    return d;
}

} // namespace

class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    void headerRoundTrip() {
        const QByteArray r = gds::makeRecord(gds::opcode::PutGet, 0, hex("0440"));
        QCOMPARE(r.toHex().toUpper(), QByteArray("000C12A0000004000003"
                                                 "0440"));
        const auto h = gds::parseHeader(r);
        QVERIFY(h);
        QCOMPARE(h->length, 12);
        QCOMPARE(h->opcode, gds::opcode::PutGet);
        QCOMPARE(h->dataOffset, 10);
        // Not a General Data Stream record, and a variable header that runs past the record.
        QVERIFY(!gds::parseHeader(hex("000C12A1000004000003")));
        QVERIFY(!gds::parseHeader(hex("000C12A00000FF00")));
        QVERIFY(!gds::parseHeader(hex("000C12")));
    }

    void bareRecords() {
        // The System request record as the telnet interface's example shows it.
        QCOMPARE(systemRequestRecord().toHex().toUpper(), QByteArray("000A12A000000404"
                                                                     "0000"));
        QCOMPARE(attentionRecord().toHex().toUpper(), QByteArray("000A12A000000440"
                                                                 "0000"));
        QCOMPARE(helpInErrorRecord(5).toHex().toUpper(), QByteArray("000C12A000000401"
                                                                    "00000005"));
        QCOMPARE(helpInErrorRecord(1234).toHex().toUpper(), QByteArray("000C12A000000401"
                                                                       "00001234"));
    }

    void readAnswer_data() {
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("aidCode");
        QTest::addColumn<QByteArray>("expected");
        const int mdt = static_cast<int>(PendingRead::ModifiedFields);
        // Fields (see readAnswer): A at 6,53 "QUSER" modified; B at 7,53 unmodified; C at 8,53
        // modified, a null inside and nulls at the end; D at 9,53 modified, all nulls; E at 10,53
        // bypass and modified.
        QTest::newRow("modified fields in table order") << mdt << 0xF1
                                                        << hex("0735F1"
                                                               "110635D8E4E2C5D9"
                                                               "110835C140C1"
                                                               "110935"
                                                               "110A35C3");
        QTest::newRow("the alternate read keeps the nulls")
            << static_cast<int>(PendingRead::ModifiedAlternate) << 0xF1
            << hex("0735F1"
                   "110635D8E4E2C5D9"
                   "110835C100C1"
                   "110935"
                   "110A35C3");
        QTest::newRow("every input field") << static_cast<int>(PendingRead::InputFields) << 0x33
                                           << hex("073533"
                                                  "110635D8E4E2C5D9"
                                                  "110735C2"
                                                  "110835C140C1"
                                                  "110935");
        QTest::newRow("Clear sends no field") << mdt << 0xBD << hex("0735BD");
        QTest::newRow("Help sends no field") << mdt << 0xF3 << hex("0735F3");
    }
    void readAnswer() {
        QFETCH(int, read);
        QFETCH(int, aidCode);
        QFETCH(QByteArray, expected);
        const Display5250 d =
            displayWith({{6, 53, 10, 0x4000, "D8E4E2C5D9", true},
                         {7, 53, 10, 0x4000, "C2", false},
                         {8, 53, 10, 0x4000, "C100C10000", true},
                         {9, 53, 10, 0x4000, "", true},
                         // A bypass field the host marked modified comes back with the modified ones.
                         {10, 53, 10, 0x6000, "C3", true}},
                        7, 53);
        QCOMPARE(readAnswerData(d, static_cast<uint8_t>(aidCode), static_cast<PendingRead>(read)).toHex(),
                 expected.toHex());
    }

    void readInputFieldsWithNothingChanged() {
        const Display5250 d = displayWith({{6, 53, 10, 0x4000, "D8", false}}, 1, 1);
        QCOMPARE(readAnswerData(d, aid::Enter, PendingRead::InputFields), hex("0101F1"));
    }

    void signedNumeric_data() {
        QTest::addColumn<QByteArray>("positions");
        QTest::addColumn<QByteArray>("sent");
        // A 4-position signed field: three digits and the sign position.
        QTest::newRow("minus 15") << hex("F1F50060") << hex("F1D5");
        QTest::newRow("plus 15") << hex("F1F50000") << hex("F1F5");
        QTest::newRow("minus right adjusted") << hex("00F1F560") << hex("40F1D5");
    }
    void signedNumeric() {
        QFETCH(QByteArray, positions);
        QFETCH(QByteArray, sent);
        const Display5250 d = displayWith({{5, 10, 4, 0x4700, "", true}}, 5, 10);
        Display5250 e = d;
        for (int i = 0; i < positions.size(); ++i)
            e.set(e.fields[0].start + i, static_cast<uint8_t>(positions[i]));
        QCOMPARE(readAnswerData(e, aid::Enter, PendingRead::ModifiedFields).toHex(),
                 (hex("050AF111050A") + sent).toHex());
    }

    void codePages_data() {
        QTest::addColumn<int>("ccsid");
        QTest::addColumn<int>("ebcdic");
        QTest::addColumn<uint>("unicode");
        QTest::addColumn<int>("ansi");
        QTest::newRow("37 A") << 37 << 0xC1 << 0x41u << 0x41;
        QTest::newRow("37 space") << 37 << 0x40 << 0x20u << 0x20;
        QTest::newRow("37 zero") << 37 << 0xF0 << 0x30u << 0x30;
        QTest::newRow("37 cent") << 37 << 0x4A << 0xA2u << 0xA2;
        QTest::newRow("37 null shows nothing") << 37 << 0x00 << 0x00u << 0;
        QTest::newRow("285 pound") << 285 << 0x5B << 0xA3u << 0xA3;
        QTest::newRow("1140 euro") << 1140 << 0x9F << 0x20ACu << 0x80;
        // Every page a 5250 session offers loads, each with a character of its own.
        QTest::newRow("273 A umlaut") << 273 << 0x4A << 0xC4u << 0xC4;
        QTest::newRow("273 sharp s") << 273 << 0xA1 << 0xDFu << 0xDF;
        QTest::newRow("277 AE") << 277 << 0x7B << 0xC6u << 0xC6;
        QTest::newRow("277 O stroke") << 277 << 0x7C << 0xD8u << 0xD8;
        QTest::newRow("277 A ring") << 277 << 0x5B << 0xC5u << 0xC5;
        QTest::newRow("278 A umlaut") << 278 << 0x7B << 0xC4u << 0xC4;
        QTest::newRow("278 O umlaut") << 278 << 0x7C << 0xD6u << 0xD6;
        QTest::newRow("278 A ring") << 278 << 0x5B << 0xC5u << 0xC5;
        QTest::newRow("280 e grave") << 280 << 0xD0 << 0xE8u << 0xE8;
        QTest::newRow("284 N tilde") << 284 << 0x7B << 0xD1u << 0xD1;
        QTest::newRow("285 currency sign") << 285 << 0x9F << 0xA4u << 0xA4;
        QTest::newRow("297 c cedilla") << 297 << 0xE0 << 0xE7u << 0xE7;
        QTest::newRow("500 left bracket") << 500 << 0x4A << 0x5Bu << 0x5B;
        QTest::newRow("871 thorn") << 871 << 0xC0 << 0xDEu << 0xDE;
        for (int ccsid = 1140; ccsid <= 1149; ++ccsid) {
            // The euro takes the currency sign's place, 5A in the two Nordic pages.
            const int euro = ccsid == 1142 || ccsid == 1143 ? 0x5A : 0x9F;
            QTest::addRow("%d euro", ccsid) << ccsid << euro << 0x20ACu << 0x80;
        }
        QTest::newRow("1146 pound") << 1146 << 0x5B << 0xA3u << 0xA3;
    }
    void codePages() {
        QFETCH(int, ccsid);
        QFETCH(int, ebcdic);
        QFETCH(uint, unicode);
        QFETCH(int, ansi);
        const auto page = CodePage::forCcsid(ccsid);
        QVERIFY(page);
        QCOMPARE(static_cast<uint>(page->toUnicode(static_cast<uint8_t>(ebcdic))), unicode);
        QCOMPARE(static_cast<int>(page->toWindows1252(static_cast<uint8_t>(ebcdic))), ansi);
        if (ansi != 0)
            QCOMPARE(static_cast<int>(*page->fromWindows1252(static_cast<uint8_t>(ansi))), ebcdic);
    }

    void unknownCodePage() { QVERIFY(!CodePage::forCcsid(99998)); }

    // What a device of each page is made with: KBDTYPE, CODEPAGE and CHARSET for NEW-ENVIRON.
    void deviceCharacters_data() {
        QTest::addColumn<int>("ccsid");
        QTest::addColumn<QByteArray>("keyboardType"); // empty: none known
        QTest::addColumn<int>("codePage");
        QTest::addColumn<int>("characterSet");
        QTest::newRow("37") << 37 << QByteArray("USB") << 37 << 697;
        QTest::newRow("273") << 273 << QByteArray("AGB") << 273 << 697;
        QTest::newRow("277") << 277 << QByteArray("DMB") << 277 << 697;
        QTest::newRow("278") << 278 << QByteArray("FNB") << 278 << 697;
        QTest::newRow("280") << 280 << QByteArray("ITB") << 280 << 697;
        QTest::newRow("284") << 284 << QByteArray("SPB") << 284 << 697;
        QTest::newRow("285") << 285 << QByteArray("UKB") << 285 << 697;
        QTest::newRow("297") << 297 << QByteArray("FAB") << 297 << 697;
        QTest::newRow("500") << 500 << QByteArray("INB") << 500 << 697;
        QTest::newRow("871") << 871 << QByteArray("ICB") << 871 << 697;
        QTest::newRow("1140") << 1140 << QByteArray("USB") << 1140 << 695;
        QTest::newRow("1142") << 1142 << QByteArray("DMB") << 1142 << 695;
        QTest::newRow("1146") << 1146 << QByteArray("UKB") << 1146 << 695;
        QTest::newRow("1149") << 1149 << QByteArray("ICB") << 1149 << 695;
        QTest::newRow("870: a page with no keyboard type here") << 870 << QByteArray() << 0 << 0;
        QTest::newRow("1150") << 1150 << QByteArray() << 0 << 0;
    }
    void deviceCharacters() {
        QFETCH(int, ccsid);
        QFETCH(QByteArray, keyboardType);
        QFETCH(int, codePage);
        QFETCH(int, characterSet);
        const std::optional<DeviceCharacters> got = deviceCharactersOf(ccsid);
        QCOMPARE(got.has_value(), !keyboardType.isEmpty());
        if (!got)
            return;
        QCOMPARE(got->keyboardType, keyboardType);
        QCOMPARE(got->codePage, codePage);
        QCOMPARE(got->characterSet, characterSet);
    }

    void encodeAndDecode() {
        const auto page = CodePage::forCcsid(37);
        QCOMPARE(page->encode(QStringLiteral("QSECOFR")), hex("D8E2C5C3D6C6D9"));
        QCOMPARE(page->decode(hex("C8C5D3D3D6")), QStringLiteral("HELLO"));
        // A character the page cannot hold is the substitute, never dropped.
        QCOMPARE(page->encode(QStringLiteral("a\u20ACb")), hex("816F82"));
    }
};

QTEST_GUILESS_MAIN(RecordsTest)
#include "test_records.moc"
