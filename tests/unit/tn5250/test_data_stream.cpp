// The 5250 data stream from host to display: tables of host records and the screens, format
// tables, cursor, keyboard state and answers they give, malformed records that must stop where
// they go wrong, and a saved screen brought back whole.
#include "tests/unit/tn5250/sample_records.h"
#include "tn5250/code_page.h"
#include "tn5250/data_stream.h"
#include "tn5250/gds_record.h"
#include "tn5250/terminal_5250.h"

#include <QTest>

using namespace tn5250;
using namespace tn5250::samples;

namespace {

// A row from a column on as text: nulls and attribute bytes show as blanks, other controls as dots.
QString textAt(const Display5250& d, int row, int col, int length) {
    static const auto page = CodePage::forCcsid(37);
    QString s;
    for (int c = col; c < col + length && c <= d.cols(); ++c) {
        const uint8_t b = d.at(d.addressOf(row, c));
        if (b == ebcdic::Null || attr::isAttribute(b))
            s += QLatin1Char(' ');
        else if (b < 0x40)
            s += QLatin1Char('.');
        else
            s += QChar(static_cast<char16_t>(page->toUnicode(b)));
    }
    return s;
}

QString position(const Display5250& d, int address) {
    return QStringLiteral("%1,%2").arg(d.rowOf(address) + 1).arg(d.colOf(address) + 1);
}

QString fieldsOf(const Display5250& d) {
    QStringList out;
    for (const Field& f : d.fields)
        out << QStringLiteral("%1+%2 %3 %4")
                   .arg(position(d, f.start))
                   .arg(f.length)
                   .arg(f.formatWord, 4, 16, QChar('0'))
                   .arg(f.attribute, 2, 16, QChar('0'))
                   .toUpper();
    return out.join(QStringLiteral("; "));
}

QString stateOf(const Display5250& d, const DataStream& s) {
    static const char* const locks[] = {"none", "host", "error"};
    static const char* const reads[] = {"none", "input", "mdt", "mdt-alt"};
    return QStringLiteral("%1x%2 cursor=%3 home=%4 lock=%5 read=%6 error=%7 row=%8 msg=%9 mdt=%10 alarms=%11")
        .arg(d.rows())
        .arg(d.cols())
        .arg(position(d, d.cursor))
        .arg(d.homeSet ? position(d, d.homeAddress) : QStringLiteral("-"))
        .arg(QLatin1String(locks[static_cast<int>(d.lock)]))
        .arg(QLatin1String(reads[static_cast<int>(d.pendingRead)]))
        .arg(d.inErrorState() ? 1 : 0)
        .arg(d.errorRow + 1)
        .arg(d.messageWaiting ? 1 : 0)
        .arg(d.masterModified ? 1 : 0)
        .arg(s.alarmCount());
}

QByteArray wtd(const char* controlHex, const QByteArray& orders) {
    return hex("0411") + hex(controlHex) + orders;
}

QByteArray put(const QByteArray& data) {
    return record(gds::opcode::PutGet, data);
}

// The state of a display cleared by Clear unit, as the records leave it.
const QString Cleared = "24x80 cursor=1,2 home=- lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=0";
// The state the sign-on panel leaves.
const QString SignedOn = "24x80 cursor=6,53 home=6,53 lock=none read=mdt error=0 row=24 msg=0 mdt=0 alarms=0";
const QString SignOnFields = "6,53+10 4000 24; 7,53+10 4000 27; 8,53+10 4000 24; 9,53+10 4000 24";

// The Query Reply of a 3179-2 emulator, R1205 s.5.3, with byte 50 saying the screen sizes.
QByteArray queryReply(const char* sizes) {
    return hex("004712A000000400000000008800"
               "3AD9708006000103"
               "00") +
           QByteArray(16, '\0') + hex("01F3F1F7F9F0F0F2020000000000000100000000") + hex("63") + hex(sizes) +
           QByteArray(3, '\0') + QByteArray(7, '\0');
}

// A display the records were fed to, and what it answered.
struct Fed {
    Display5250 display;
    DataStream stream{display};
    std::vector<QByteArray> replies;
    explicit Fed(const QList<QByteArray>& records, bool wide = false) {
        stream.setWideScreenAllowed(wide);
        for (const QByteArray& r : records)
            stream.receiveRecord(r, replies);
    }
};

} // namespace

class DataStreamTest : public QObject {
    Q_OBJECT
private slots:
    void records_data() {
        QTest::addColumn<QList<QByteArray>>("records");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QStringList>("texts"); // "ROW,COL:text" as the screen shows it there
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<int>("rejected");
        using L = QList<QByteArray>;
        const QByteArray field5 = at(5, 10) + field(0x4800, 0x24, 3) + encode("ABC") + at(6, 10) +
                                  field(0x4000, 0x24, 3) + insertCursor(5, 11);

        // The examples of R1205 s.4, as the host sends them (without IAC EOR).
        QTest::newRow("query")
            << L{hex("001112A000000400000304F30005D97000")} << false << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=0"
            << L{queryReply("11")} << 0;
        QTest::newRow("query, wide screen allowed")
            << L{hex("001112A000000400000304F30005D97000")} << true << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=0"
            << L{queryReply("31")} << 0;
        QTest::newRow("read MDT, then cancel invite")
            << L{hex("000E12A000000400000104520000"), hex("000A12A000000400000A")} << false << QStringList{}
            << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=0"
            << L{hex("000A12A000000400000A")} << 0;
        QTest::newRow("read MDT (the restore flow's read)")
            << L{hex("000E12A000000400000104520000")} << false << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=mdt error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("message light on")
            << L{hex("000A12A000000400000B")} << false << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=1 "
               "mdt=0 alarms=0"
            << L{} << 0;
        QTest::newRow("message light on, off")
            << L{hex("000A12A000000400000B"), hex("000A12A000000400000C")} << false << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;

        // Panels.
        QTest::newRow("sign-on panel")
            << L{signOn()} << false
            << QStringList{"1,36: Sign On ", "6,18:User  . . .",
                           "7,52:           ", "24,46:(C) COPYRIGHT IBM CORP. 1980, 2027."}
            << SignOnFields << SignedOn << L{} << 0;
        QTest::newRow("sign-on, bad user: error line")
            << L{signOn(), errorMessage(6, 53, "CPF1120 User QSECOFX does not exist.")} << false
            << QStringList{"24,1: CPF1120 User QSECOFX does not exist. ", "6,18:User"} << SignOnFields
            << "24x80 cursor=6,53 home=6,53 lock=error read=mdt error=1 row=24 msg=0 mdt=0 alarms=0" << L{}
            << 0;
        QTest::newRow("menu")
            << L{mainMenu()} << false
            << QStringList{"1,32:IBM i Main Menu", "5,7:1. User tasks", "21,2:>", "23,3:F3=Exit"}
            << "21,5+153 4000 24"
            << "24x80 cursor=21,5 home=21,5 lock=none read=mdt error=0 row=24 msg=0 mdt=0 alarms=0" << L{}
            << 0;
        QTest::newRow("WTD without unlock leaves the keyboard locked")
            << L{put(clearUnit + wtd("0000", at(5, 10) + field(0x4000, 0x24, 4) + insertCursor(5, 11)))}
            << false << QStringList{} << "5,11+4 4000 24"
            << "24x80 cursor=5,11 home=5,11 lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{}
            << 0;
        QTest::newRow("unlock without IC: the first input field")
            << L{put(clearUnit +
                     wtd("0008", at(3, 2) + field(0, 0x20, 5) + at(5, 10) + field(0x4000, 0x24, 4)))}
            << false << QStringList{} << "3,3+5 0000 20; 5,11+4 4000 24"
            << "24x80 cursor=5,11 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("unlock with CC2 40 leaves the cursor")
            << L{put(clearUnit + wtd("0048", at(5, 10) + field(0x4000, 0x24, 4) + insertCursor(5, 11)))}
            << false << QStringList{} << "5,11+4 4000 24"
            << "24x80 cursor=1,2 home=5,11 lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{}
            << 0;
        QTest::newRow("MC moves the cursor whatever CC2 says")
            << L{put(clearUnit + wtd("0048", insertCursor(5, 11) + hex("140A14")))} << false << QStringList{}
            << ""
            << "24x80 cursor=10,20 home=5,11 lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{}
            << 0;
        QTest::newRow("SOH names the error line and clears the fields")
            << L{put(clearUnit +
                     wtd("0008", at(5, 10) + field(0x4000, 0x24, 4) + hex("010700000016000000") + at(5, 20) +
                                     field(0x4000, 0x24, 2) + insertCursor(5, 21)) +
                     readModified),
                 errorMessage(5, 21, "Option 9 is not valid.")}
            << false << QStringList{"22,2:Option 9 is not valid.", "24,1:  "} << "5,21+2 4000 24"
            << "24x80 cursor=5,21 home=5,21 lock=error read=mdt error=1 row=22 msg=0 mdt=0 alarms=0" << L{}
            << 0;
        // Windows (Write to display structured field, create window): the border drawn into the
        // buffer, the screen beside it kept, the write going on inside it.
        const QByteArray under =
            at(5, 1) + encode("ABCDEFGHIJKLMNOPQRSTUVWXYZ") + at(8, 1) + encode("abcdefghijklmnopqrstuvwxyz");
        const QString unlocked =
            "24x80 cursor=1,2 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0";
        QTest::newRow("window with the default border")
            << L{put(clearUnit +
                     wtd("0008", under + at(4, 10) + hex("150009D951000000030A") + encode("Help")))}
            << false
            << QStringList{"4,10: ............. ", "5,1:ABCDEFGHI :Help       : YZ",
                           "6,11::           :", "7,11::           :", "8,1:abcdefghi :...........: yz"}
            << "" << unlocked << L{} << 0;
        QTest::newRow("window with its own border and a title")
            << L{put(clearUnit + wtd("0008", at(4, 10) + hex("150020D951000000030A") +
                                                 hex("0D01002022"
                                                     "4E604E4F4F4E604E") +
                                                 hex("0A1000202200") + encode("Help")))}
            << false << QStringList{"4,10: +---Help----+ ", "5,11:|           |", "8,11:+-----------+"} << ""
            << unlocked << L{} << 0;
        QTest::newRow("window footer at the right")
            << L{put(clearUnit + wtd("0008", at(4, 10) + hex("150012D951000000030A") + hex("0910A02022") +
                                                 hex("00") + encode("F12")))}
            << false << QStringList{"4,11:.............", "8,11::........F12:"} << "" << unlocked << L{} << 0;
        QTest::newRow("window takes the fields under it")
            << L{put(clearUnit + wtd("0008", field5 + at(20, 10) + field(0x4000, 0x24, 3) + at(4, 5) +
                                                 hex("150009D9510000000314")))}
            << false << QStringList{"5,6::"} << "20,11+3 4000 24"
            << "24x80 cursor=5,11 home=5,11 lock=none read=none error=0 row=24 msg=0 mdt=1 alarms=0" << L{}
            << 0;
        QTest::newRow("window that does not fit is not drawn, the write goes on")
            << L{put(clearUnit + wtd("0008", at(20, 70) + hex("150009D951000000050A") + encode("X")))}
            << false << QStringList{"20,69: X", "21,70: "} << "" << unlocked << L{} << 1;
        QTest::newRow("window minor structure past its field")
            << L{put(clearUnit + wtd("0008", at(4, 10) +
                                                 hex("15000BD951000000030A"
                                                     "0901") +
                                                 encode("X")))}
            << false << QStringList{"4,10:X"} << "" << unlocked << L{} << 1;
        QTest::newRow("remove window and remove all, skipped")
            << L{put(clearUnit + wtd("0008", hex("150004D959") + hex("150004D95F") + encode("A")))} << false
            << QStringList{"1,1:A"} << "" << unlocked << L{} << 0;
        QTest::newRow("structured field of another class skipped")
            << L{put(clearUnit + wtd("0008", hex("150009D8510000000314") + encode("A")))} << false
            << QStringList{"1,1:A", "2,1: "} << "" << unlocked << L{} << 0;
        QTest::newRow("write error code to window keeps the row beside it")
            << L{put(clearUnit + wtd("0008", at(24, 1) + hex("021850E7")) + hex("0422050E") +
                     encode("Bad entry."))}
            << false << QStringList{"24,1:XXXXBad entry.XXXX"} << ""
            << "24x80 cursor=1,2 home=- lock=error read=none error=1 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("write error code to window on the error line SOH chose")
            << L{put(clearUnit +
                     wtd("0008", hex("0107000000070000"
                                     "00") +
                                     at(4, 10) + hex("150009D951000000030A")) +
                     hex("04220C15") + encode("Bad."))}
            << false << QStringList{"7,11::Bad.       :"} << ""
            << "24x80 cursor=1,2 home=- lock=error read=none error=1 row=7 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("write error code to window with columns out of order")
            << L{put(clearUnit + hex("04220A05") + encode("Bad."))} << false << QStringList{"24,1: "} << ""
            << Cleared << L{} << 1;
        QTest::newRow("RA repeats through the address")
            << L{put(clearUnit + wtd("0008", at(2, 1) + hex("02025060") + encode("X")))} << false
            << QStringList{"2,1:" + QString(80, '-'), "3,1:X "} << ""
            << "24x80 cursor=1,2 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("TD writes every byte as it is")
            << L{put(clearUnit + wtd("0008", at(3, 1) + hex("100004C104C21D") + encode("C")))} << false
            << QStringList{"3,1:A.B.C "} << ""
            << "24x80 cursor=1,2 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("text wraps at the screen's end")
            << L{put(clearUnit + wtd("0008", at(24, 79) + encode("ABCD")))} << false
            << QStringList{"24,79:AB", "1,1:CD "} << ""
            << "24x80 cursor=1,2 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        const QByteArray fourRows =
            clearUnit + wtd("0008", at(2, 1) + encode("R2") + at(3, 1) + encode("R3") + at(4, 1) +
                                        encode("R4") + at(5, 1) + encode("R5"));
        QTest::newRow("roll up")
            << L{put(fourRows + hex("0423020205"))} << false
            << QStringList{"2,1:R4", "3,1:R5", "4,1:  ", "5,1:  "} << ""
            << "24x80 cursor=1,2 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("roll down")
            << L{put(fourRows + hex("0423810205"))} << false
            << QStringList{"2,1:  ", "3,1:R2", "4,1:R3", "5,1:R4"} << ""
            << "24x80 cursor=1,2 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 "
               "alarms=0"
            << L{} << 0;

        // Clear unit alternate.
        QTest::newRow("clear unit alternate on a 24 x 80 display")
            << L{put(hex("042000") + writeUnlocked)} << false << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=0"
            << L{hex("000E12A00000048000001003"
                     "0101")}
            << 1;
        QTest::newRow("clear unit alternate, bad parameter")
            << L{put(hex("042001"))} << true << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=0"
            << L{hex("000E12A00000048000001003"
                     "0105")}
            << 1;
        QTest::newRow("clear unit alternate, wide allowed")
            << L{put(hex("042000") + wtd("0008", at(27, 125) + encode("WIDE")))} << true
            << QStringList{"27,125:WIDE"} << ""
            << "27x132 cursor=1,2 home=- lock=none read=none error=0 row=27 msg=0 mdt=0 alarms=0" << L{} << 0;

        // The immediate reads: answered at once with AID 00, the pending read kept.
        QTest::newRow("read immediate")
            << L{put(clearUnit + wtd("0008", field5) + readModified),
                 record(gds::opcode::ReadImmediate, hex("0472"))}
            << false << QStringList{"5,11:ABC"} << "5,11+3 4800 24; 6,11+3 4000 24"
            << "24x80 cursor=5,11 home=5,11 lock=none read=mdt error=0 row=24 msg=0 mdt=1 alarms=0"
            << L{hex("001612A0000004000006"
                     "050B00"
                     "11050BC1C2C3"
                     "11060B")}
            << 0;
        QTest::newRow("read immediate, nothing modified")
            << L{put(clearUnit + wtd("0008", at(6, 10) + field(0x4000, 0x24, 3) + insertCursor(6, 11))),
                 put(hex("0472"))}
            << false << QStringList{} << "6,11+3 4000 24"
            << "24x80 cursor=6,11 home=6,11 lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0"
            << L{hex("000D12A0000004000000"
                     "060B00")}
            << 0;
        QTest::newRow("read MDT immediate alternate")
            << L{put(clearUnit + wtd("0008", field5)), put(hex("0483"))} << false << QStringList{}
            << "5,11+3 4800 24; 6,11+3 4000 24"
            << "24x80 cursor=5,11 home=5,11 lock=none read=none error=0 row=24 msg=0 mdt=1 alarms=0"
            << L{hex("001312A0000004000000"
                     "050B00"
                     "11050BC1C2C3")}
            << 0;

        // Fields.
        QTest::newRow("SF at a field's start replaces only its FFW and attribute")
            << L{put(clearUnit + wtd("0008", at(5, 10) + field(0x4000, 0x24, 5) + encode("AB"))),
                 put(wtd("0008", at(5, 10) + field(0x4020, 0x21, 9)))}
            << false << QStringList{"5,11:AB   "} << "5,11+5 4020 21"
            << "24x80 cursor=5,11 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("an overlapping field replaces the old one")
            << L{put(clearUnit + wtd("0008", at(5, 10) + field(0x4000, 0x24, 10) + at(5, 15) +
                                                 field(0x4000, 0x24, 3) + at(8, 1) + field(0x4000, 0x24, 2)))}
            << false << QStringList{} << "5,16+3 4000 24; 8,2+2 4000 24"
            << "24x80 cursor=5,16 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("a field longer than the screen is clipped")
            << L{put(clearUnit + wtd("0008", at(24, 70) + field(0x4000, 0x24, 0x0100)))} << false
            << QStringList{} << "24,71+10 4000 24"
            << "24x80 cursor=24,71 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{}
            << 0;
        QTest::newRow("row 1/column 1 field")
            << L{put(clearUnit + wtd("0008", hex("110100") + field(0x4000, 0x24, 5) + encode("HI")))} << false
            << QStringList{"1,1:HI   "} << "1,1+5 4000 24"
            << "24x80 cursor=1,1 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("SF right after SF starts at the end of the one before")
            << L{put(clearUnit + wtd("0008", at(5, 10) + field(0x4000, 0x24, 3) + field(0x4000, 0x24, 2)))}
            << false << QStringList{} << "5,11+3 4000 24; 5,15+2 4000 24"
            << "24x80 cursor=5,11 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("an IC between two SFs moves no write address")
            << L{put(clearUnit + wtd("0008", at(5, 10) + field(0x4000, 0x24, 3) + insertCursor(5, 11) +
                                                 field(0x4000, 0x24, 2)))}
            << false << QStringList{} << "5,11+3 4000 24; 5,15+2 4000 24"
            << "24x80 cursor=5,11 home=5,11 lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{}
            << 0;
        QTest::newRow("FCWs are kept, the first of each type")
            << L{put(clearUnit + wtd("0008", at(5, 10) + hex("1D4000840080058006240003")))} << false
            << QStringList{} << "5,11+3 4000 24"
            << "24x80 cursor=5,11 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("CC1 40 resets the MDT of input fields")
            << L{put(clearUnit + wtd("0008", field5)), put(wtd("4000", {}))} << false
            << QStringList{"5,11:ABC"} << "5,11+3 4000 24; 6,11+3 4000 24"
            << "24x80 cursor=5,11 home=5,11 lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{}
            << 0;
        QTest::newRow("CC1 80 nulls the modified input fields")
            << L{put(clearUnit + wtd("0008", field5)), put(wtd("8008", {}))} << false
            << QStringList{"5,11:   "} << "5,11+3 4800 24; 6,11+3 4000 24"
            << "24x80 cursor=5,11 home=5,11 lock=none read=none error=0 row=24 msg=0 mdt=1 alarms=0" << L{}
            << 0;
        QTest::newRow("CC2 alarm and message waiting")
            << L{put(wtd("0005", {})), put(wtd("0004", {})), put(wtd("0002", {}))} << false << QStringList{}
            << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=2" << L{} << 0;
        QTest::newRow("clear format table keeps the text")
            << L{signOn(), put(hex("0450"))} << false << QStringList{"1,37:Sign On"} << ""
            << "24x80 cursor=6,53 home=6,53 lock=host read=mdt error=0 row=24 msg=0 mdt=0 alarms=0" << L{}
            << 0;

        // The other reads: the ones that wait for an AID key, and Read screen.
        QTest::newRow("read input fields")
            << L{put(hex("04420000"))} << false << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=input error=0 row=24 msg=0 "
               "mdt=0 alarms=0"
            << L{} << 0;
        QTest::newRow("read MDT alternate, its CC2 unlocking")
            << L{put(clearUnit + hex("04820008"))} << false << QStringList{} << ""
            << "24x80 cursor=1,2 home=- lock=none read=mdt-alt error=0 row=24 msg=0 mdt=0 alarms=0" << L{}
            << 0;
        QByteArray screen(1920, '\0');
        screen[0] = '\xc1';
        screen[1] = '\x22';
        screen[1919] = '\xc2';
        QTest::newRow("read screen")
            << L{put(clearUnit + wtd("0008", encode("A") + hex("22") + at(24, 80) + encode("B"))),
                 record(gds::opcode::ReadScreen, hex("0462"))}
            << false << QStringList{} << ""
            << "24x80 cursor=1,2 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0"
            << L{gds::makeRecord(gds::opcode::ReadScreen, 0, screen)} << 0;
        QTest::newRow("read screen in the error state is refused")
            << L{put(clearUnit + hex("0421") + encode("Bad.")), put(hex("0462"))} << false << QStringList{}
            << ""
            << "24x80 cursor=1,2 home=- lock=error read=none error=1 row=24 msg=0 mdt=0 alarms=0" << L{} << 1;

        // Refused in the error state.
        QTest::newRow("WTD in the error state is refused")
            << L{signOn(), errorMessage(6, 53, "Bad."), put(wtd("0008", at(1, 1) + encode("X")))} << false
            << QStringList{"1,1: ", "24,2:Bad."} << SignOnFields
            << "24x80 cursor=6,53 home=6,53 lock=error read=mdt error=1 row=24 msg=0 mdt=0 alarms=0" << L{}
            << 1;

        // Malformed: each stops where it goes wrong, keeps what came before, reads nothing after.
        QTest::newRow("header too short")
            << L{hex("000A12A0")} << false << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 "
               "mdt=0 alarms=0"
            << L{} << 1;
        QTest::newRow("unknown opcode")
            << L{hex("000C12A00000040000070440")} << false << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 mdt=0 "
               "alarms=0"
            << L{} << 1;
        QTest::newRow("stated length shorter than the record")
            << L{hex("000C12A0000004000003"
                     "0440"
                     "04110008C1")}
            << false << QStringList{"1,1: "} << "" << Cleared << L{} << 0;
        QTest::newRow("no escape where a command starts")
            << L{put(hex("C1") + clearUnit)} << false << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 1;
        QTest::newRow("unknown command")
            << L{put(hex("0499") + clearUnit)} << false << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 "
               "mdt=0 alarms=0"
            << L{} << 1;
        QTest::newRow("WTD without its control characters")
            << L{put(clearUnit + hex("041100"))} << false << QStringList{} << "" << Cleared << L{} << 1;
        QTest::newRow("SBA off the screen")
            << L{put(clearUnit + wtd("0008", encode("A") + at(25, 1) + encode("B")) + readModified)} << false
            << QStringList{"1,1:A "} << ""
            << "24x80 cursor=1,2 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 1;
        QTest::newRow("SBA past the last column")
            << L{put(clearUnit + wtd("0000", at(1, 81) + encode("B")))} << false << QStringList{"1,1: "} << ""
            << Cleared << L{} << 1;
        QTest::newRow("SF length past the record's end")
            << L{put(clearUnit + wtd("0000", at(5, 10) + hex("1D40002400")))} << false << QStringList{} << ""
            << Cleared << L{} << 1;
        QTest::newRow("SF without attribute")
            << L{put(clearUnit + wtd("0000", at(5, 10) + hex("1D40004F0003")))} << false << QStringList{}
            << "" << Cleared << L{} << 1;
        QTest::newRow("SF of length 0") << L{put(clearUnit + wtd("0000", at(5, 10) + hex("1D4000240000")))}
                                        << false << QStringList{} << "" << Cleared << L{} << 1;
        QTest::newRow("SF at the last position: no room")
            << L{put(clearUnit + wtd("0000", at(24, 80) + field(0x4000, 0x24, 2)))} << false << QStringList{}
            << "" << Cleared << L{} << 1;
        QTest::newRow("RA backwards") << L{put(clearUnit + wtd("0000", at(5, 10) + hex("020505E7")))} << false
                                      << QStringList{"5,5:      "} << "" << Cleared << L{} << 1;
        QTest::newRow("RA short") << L{put(clearUnit + wtd("0000", hex("0205")))} << false << QStringList{}
                                  << "" << Cleared << L{} << 1;
        QTest::newRow("TD past the screen's end")
            << L{put(clearUnit + wtd("0000", at(24, 79) + hex("100005C1C2C3C4C5")))} << false
            << QStringList{"24,79:  ", "1,1:   "} << "" << Cleared << L{} << 1;
        QTest::newRow("TD length past the record")
            << L{put(clearUnit + wtd("0000", hex("100010C1C2")))} << false << QStringList{"1,1:  "} << ""
            << Cleared << L{} << 1;
        QTest::newRow("WDSF skipped whole")
            << L{put(clearUnit + wtd("0008", hex("150006D9510000") + encode("A")))} << false
            << QStringList{"1,1:A"} << ""
            << "24x80 cursor=1,2 home=- lock=none read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("WDSF length past the record")
            << L{put(clearUnit + wtd("0000", hex("150010D951") + encode("A")))} << false
            << QStringList{"1,1: "} << "" << Cleared << L{} << 1;
        QTest::newRow("EA stops the write")
            << L{put(clearUnit + wtd("0000", encode("A") + hex("03") + encode("B")))} << false
            << QStringList{"1,1:A "} << "" << Cleared << L{} << 1;
        QTest::newRow("SOH of length 0") << L{put(clearUnit + wtd("0000", hex("0100") + encode("A")))}
                                         << false << QStringList{"1,1: "} << "" << Cleared << L{} << 1;
        QTest::newRow("SOH longer than the record") << L{put(clearUnit + wtd("0000", hex("01070000")))}
                                                    << false << QStringList{} << "" << Cleared << L{} << 1;
        QTest::newRow("IC off the screen") << L{put(clearUnit + wtd("0000", hex("131900")))} << false
                                           << QStringList{} << "" << Cleared << L{} << 1;
        QTest::newRow("structured field length past the record")
            << L{put(hex("04F30010D97000"))} << false << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 1;
        QTest::newRow("other structured fields skipped")
            << L{put(hex("04F30006D8300000"
                         "04F30005D97000"))}
            << false << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=0"
            << L{queryReply("11")} << 0;
        QTest::newRow("a Query Reply sent to the display is not answered")
            << L{put(hex("04F30005D97080"))} << false << QStringList{} << ""
            << "24x80 cursor=1,1 home=- lock=host read=none error=0 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("a non-display row 1/column 1 input field")
            << L{put(clearUnit + wtd("0000", hex("110100") + field(0x4000, 0x27, 5)))} << false
            << QStringList{} << "" << Cleared << L{} << 1;
        QTest::newRow("roll with top not above bottom")
            << L{put(clearUnit + hex("0423010505"))} << false << QStringList{} << "" << Cleared << L{} << 1;
        QTest::newRow("roll past the last row")
            << L{put(clearUnit + hex("0423010119"))} << false << QStringList{} << "" << Cleared << L{} << 1;
        QTest::newRow("write error code with IC off the screen")
            << L{put(clearUnit + hex("042113FF01C1"))} << false << QStringList{"24,1: "} << "" << Cleared
            << L{} << 1;
        QTest::newRow("write error code clipped to the line")
            << L{put(clearUnit + hex("0421") + encode(QString(100, 'E')))} << false
            << QStringList{"24,1:" + QString(80, 'E'), "1,1: "} << ""
            << "24x80 cursor=1,2 home=- lock=error read=none error=1 row=24 msg=0 mdt=0 alarms=0" << L{} << 0;
        QTest::newRow("restore too short: clear unit")
            << L{signOn(), record(gds::opcode::RestoreScreen, hex("0412C3"))} << false
            << QStringList{"1,37:       "} << "" << Cleared << L{} << 1;
    }

    void records() {
        QFETCH(QList<QByteArray>, records);
        QFETCH(bool, wide);
        QFETCH(QStringList, texts);
        QFETCH(QString, fields);
        QFETCH(QString, state);
        QFETCH(QList<QByteArray>, replies);
        QFETCH(int, rejected);
        Fed fed(records, wide);
        for (const QString& t : texts) {
            const int colon = t.indexOf(':');
            const QStringList rc = t.left(colon).split(',');
            const QString want = t.mid(colon + 1);
            QCOMPARE(textAt(fed.display, rc[0].toInt(), rc[1].toInt(), static_cast<int>(want.size())), want);
        }
        QCOMPARE(fieldsOf(fed.display), fields);
        QCOMPARE(stateOf(fed.display, fed.stream), state);
        QList<QByteArray> got;
        for (const QByteArray& r : fed.replies)
            got << r.toHex().toUpper();
        QList<QByteArray> want;
        for (const QByteArray& r : replies)
            want << r.toHex().toUpper();
        QCOMPARE(got, want);
        QCOMPARE(fed.stream.rejectedCount(), rejected);
    }

    // CC1: any non-zero value locks the keyboard; the MDT actions of each value as this display
    // takes them. Three fields: input with MDT on, input with MDT off, bypass with MDT on.
    void controlCharacter1_data() {
        QTest::addColumn<int>("cc1");
        QTest::addColumn<QString>("texts"); // the three fields' text
        QTest::addColumn<QString>("formatWords");
        QTest::addColumn<bool>("master");
        QTest::addColumn<QString>("lock");
        QTest::newRow("00") << 0x00 << "ABC DEF GHI"
                            << "4800 4000 6800" << true << "none";
        QTest::newRow("20 locks only") << 0x20 << "ABC DEF GHI"
                                       << "4800 4000 6800" << true << "host";
        QTest::newRow("40") << 0x40 << "ABC DEF GHI"
                            << "4000 4000 6800" << false << "host";
        QTest::newRow("60") << 0x60 << "ABC DEF GHI"
                            << "4000 4000 6000" << false << "host";
        QTest::newRow("80") << 0x80 << "    DEF GHI"
                            << "4800 4000 6800" << true << "host";
        QTest::newRow("A0") << 0xA0 << "        GHI"
                            << "4000 4000 6800" << false << "host";
        QTest::newRow("C0") << 0xC0 << "    DEF GHI"
                            << "4000 4000 6800" << false << "host";
        QTest::newRow("E0") << 0xE0 << "        GHI"
                            << "4000 4000 6000" << false << "host";
        QTest::newRow("low bits are not used") << 0x1F << "ABC DEF GHI"
                                               << "4800 4000 6800" << true << "none";
    }
    void controlCharacter1() {
        QFETCH(int, cc1);
        QFETCH(QString, texts);
        QFETCH(QString, formatWords);
        QFETCH(bool, master);
        QFETCH(QString, lock);
        QByteArray cc("\x04\x11", 2);
        cc.append(static_cast<char>(cc1));
        cc.append('\0');
        Fed fed({put(clearUnit +
                     wtd("0008", at(5, 10) + field(0x4800, 0x24, 3) + encode("ABC") + field(0x4000, 0x24, 3) +
                                     encode("DEF") + field(0x6800, 0x24, 3) + encode("GHI"))),
                 put(cc)});
        const Display5250& d = fed.display;
        QCOMPARE(textAt(d, 5, 11, 11), texts);
        QStringList words;
        for (const Field& f : d.fields)
            words << QString::number(f.formatWord, 16);
        QCOMPARE(words.join(' '), formatWords);
        QCOMPARE(d.masterModified, master);
        QCOMPARE(QString(d.lock == KeyboardLock::None ? "none" : "host"), lock);
    }

    // Save screen, a window over it, Restore screen: the display is what it was, error state and
    // all, and Error reset then brings back the line under the message.
    void saveAndRestore() {
        Fed fed({signOn()});
        Display5250& d = fed.display;
        // The operator typed a user name before the host found it wrong.
        const QByteArray user = encode("QSECOFX");
        for (int i = 0; i < user.size(); ++i)
            d.set(d.addressOf(6, 53) + i, static_cast<uint8_t>(user[i]));
        d.setModified(d.fields[0]);
        fed.stream.receiveRecord(errorMessage(6, 60, "CPF1120 User QSECOFX does not exist."), fed.replies);
        const QString before = stateOf(d, fed.stream);
        const QString fieldsBefore = fieldsOf(d);
        QByteArray bufferBefore;
        for (int a = 0; a < d.positions(); ++a)
            bufferBefore.append(static_cast<char>(d.at(a)));

        // R1205 s.4.3: 000C12A0 00000400 00040402, answered with opcode 04 and an image starting 04 12.
        fed.stream.receiveRecord(hex("000C12A0000004000004"
                                     "0402"),
                                 fed.replies);
        QCOMPARE(fed.replies.size(), std::size_t(1));
        const QByteArray saved = fed.replies[0];
        QCOMPARE(saved.mid(2, 8).toHex().toUpper(), QByteArray("12A0000004000004"));
        QCOMPARE(saved.mid(10, 2).toHex().toUpper(), QByteArray("0412"));
        QCOMPARE((static_cast<uint8_t>(saved[0]) << 8) | static_cast<uint8_t>(saved[1]), int(saved.size()));

        // The host's System request menu over it.
        fed.stream.receiveRecord(
            put(clearUnit + wtd("0008", text(1, 30, "System Request") + at(20, 10) + field(0x4000, 0x24, 2))),
            fed.replies);
        QVERIFY(stateOf(d, fed.stream) != before);

        fed.stream.receiveRecord(record(gds::opcode::RestoreScreen, saved.mid(10)), fed.replies);
        QCOMPARE(fed.replies.size(), std::size_t(1)); // no answer to a restore
        QCOMPARE(stateOf(d, fed.stream), before);
        QCOMPARE(fieldsOf(d), fieldsBefore);
        QByteArray bufferAfter;
        for (int a = 0; a < d.positions(); ++a)
            bufferAfter.append(static_cast<char>(d.at(a)));
        QCOMPARE(bufferAfter, bufferBefore);
        QVERIFY(d.fields[0].modified());
        QCOMPARE(fed.stream.rejectedCount(), 0);

        d.leaveErrorState();
        QCOMPARE(textAt(d, 24, 46, 35), QStringLiteral("(C) COPYRIGHT IBM CORP. 1980, 2027."));
    }

    // The border's colour is an attribute before each side, and a normal attribute after the right
    // one gives the screen beside the window its own colour back.
    void windowBorderAttributes() {
        Fed fed({put(clearUnit + wtd("0008", at(4, 10) + hex("150016D951000000020A") +
                                                 hex("0D01002028"
                                                     "4E604E4F4F4E604E")))});
        const Display5250& d = fed.display;
        for (int row = 4; row <= 7; ++row) {
            QCOMPARE(d.at(d.addressOf(row, 10)), uint8_t(0x28));
            QCOMPARE(d.at(d.addressOf(row, 24)), uint8_t(0x20));
        }
        QCOMPARE(d.at(d.addressOf(5, 22)), uint8_t(0x28)); // before the right side
        QCOMPARE(d.attributeAt(d.addressOf(5, 23)), uint8_t(0x28));
        QCOMPARE(d.attributeAt(d.addressOf(4, 23)), uint8_t(0x28));
        QCOMPARE(d.attributeAt(d.addressOf(5, 30)), uint8_t(0x20));
        QCOMPARE(fed.stream.rejectedCount(), 0);
    }

    // A pop-up as a host draws one: Save screen, the window over the menu, and Restore screen
    // bringing back every byte and field under it.
    void popUpOverSavedScreen() {
        Fed fed({mainMenu()});
        Display5250& d = fed.display;
        QByteArray before;
        for (int a = 0; a < d.positions(); ++a)
            before.append(static_cast<char>(d.at(a)));
        const QString fieldsBefore = fieldsOf(d);
        fed.stream.receiveRecord(record(gds::opcode::SaveScreen, hex("0402")), fed.replies);
        QCOMPARE(fed.replies.size(), std::size_t(1));
        fed.stream.receiveRecord(
            put(wtd("0008", at(14, 3) + hex("150009D9510000000628") + encode("Help text")) + readModified),
            fed.replies);
        QCOMPARE(textAt(d, 15, 5, 9), QStringLiteral("Help text"));
        QVERIFY(fieldsOf(d) != fieldsBefore);
        fed.stream.receiveRecord(record(gds::opcode::RestoreScreen, fed.replies[0].mid(10)), fed.replies);
        QByteArray after;
        for (int a = 0; a < d.positions(); ++a)
            after.append(static_cast<char>(d.at(a)));
        QCOMPARE(after, before);
        QCOMPARE(fieldsOf(d), fieldsBefore);
        QCOMPARE(fed.stream.rejectedCount(), 0);
    }

    // An image that is not one this display saved, or was cut or changed, is a Clear unit.
    void restoreRefused_data() {
        QTest::addColumn<int>("cut");   // bytes cut off the end
        QTest::addColumn<int>("at");    // a byte of the image (after 04 12) to change, -1 none
        QTest::addColumn<int>("value"); // what it becomes
        QTest::addColumn<QByteArray>("extra");
        QTest::newRow("cut by one") << 1 << -1 << 0 << QByteArray();
        QTest::newRow("one byte too many") << 0 << -1 << 0 << hex("00");
        QTest::newRow("another layout") << 0 << 0 << 0x00 << QByteArray();
        QTest::newRow("another version") << 0 << 1 << 0x02 << QByteArray();
        QTest::newRow("a size no display has") << 0 << 2 << 25 << QByteArray();
        QTest::newRow("cursor off the screen") << 0 << 4 << 0xFF << QByteArray();
        QTest::newRow("unknown lock state") << 0 << 9 << 7 << QByteArray();
        QTest::newRow("error row off the screen") << 0 << 11 << 30 << QByteArray();
    }
    void restoreRefused() {
        QFETCH(int, cut);
        QFETCH(int, at);
        QFETCH(int, value);
        QFETCH(QByteArray, extra);
        Fed fed({signOn(), hex("000C12A0000004000004"
                               "0402")});
        QByteArray image = fed.replies.at(0).mid(10);
        image.chop(cut);
        if (at >= 0)
            image[2 + at] = static_cast<char>(value);
        image += extra;
        fed.stream.receiveRecord(record(gds::opcode::RestoreScreen, image), fed.replies);
        QCOMPARE(stateOf(fed.display, fed.stream), Cleared);
        QCOMPARE(fieldsOf(fed.display), QString());
        QCOMPARE(fed.stream.rejectedCount(), 1);
    }

    // Fields in a saved image that overlap are refused too, though every byte of them is in range.
    void restoreRefusesOverlappingFields() {
        Fed fed({put(clearUnit +
                     wtd("0008", at(5, 10) + field(0x4000, 0x24, 3) + at(6, 10) + field(0x4000, 0x24, 3))),
                 hex("000C12A0000004000004"
                     "0402")});
        QByteArray image = fed.replies.at(0).mid(10);
        // The second field's start moved onto the first one's: the fields are the last 2 x 10 bytes.
        const int second = static_cast<int>(image.size()) - 10;
        image[second + 1] = image[second - 10 + 1]; // attribute address, low byte
        image[second + 3] = image[second - 10 + 3]; // start, low byte
        image[second] = image[second - 10];
        image[second + 2] = image[second - 10 + 2];
        fed.stream.receiveRecord(record(gds::opcode::RestoreScreen, image), fed.replies);
        QCOMPARE(fieldsOf(fed.display), QString());
        QCOMPARE(fed.stream.rejectedCount(), 1);
    }

    // A record that asks for answer after answer gets a few and is refused past them.
    void answersPerRecordBounded_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("save screen") << hex("0402");
        QTest::newRow("read immediate") << hex("0472");
        QTest::newRow("read screen") << hex("0462");
        QTest::newRow("query") << hex("04F30005D97000");
    }
    void answersPerRecordBounded() {
        QFETCH(QByteArray, request);
        Fed fed({put(request.repeated(1000)), put(request)});
        QCOMPARE(fed.replies.size(), std::size_t(9));
        QCOMPARE(fed.stream.rejectedCount(), 1);
    }

    // A list page fills the screen: every row holds its line and every option field is in the table.
    void listPage() {
        Fed fed({samples::listPage(3)});
        QCOMPARE(fed.display.fields.size(), std::size_t(18));
        QCOMPARE(textAt(fed.display, 4, 6, 24), QStringLiteral("OBJ00300 *FILE      PF-D"));
        QCOMPARE(textAt(fed.display, 21, 6, 8), QStringLiteral("OBJ00317"));
        QCOMPARE(fed.stream.rejectedCount(), 0);
    }

    // Typing in a national code page: the window gives Windows-1252 bytes, the field gets the
    // page's EBCDIC byte and the screen shows the character; a character the page cannot hold is
    // refused with a status and goes nowhere, never as a '?'.
    void typingInCodePages_data() {
        QTest::addColumn<int>("ccsid");
        QTest::addColumn<int>("typed");  // Windows-1252
        QTest::addColumn<int>("ebcdic"); // -1: refused
        QTest::newRow("285 pound") << 285 << 0xA3 << 0x5B;
        QTest::newRow("1146 euro") << 1146 << 0x80 << 0x9F;
        QTest::newRow("1146 pound") << 1146 << 0xA3 << 0x5B;
        QTest::newRow("277 AE") << 277 << 0xC6 << 0x7B;
        QTest::newRow("278 A ring") << 278 << 0xC5 << 0x5B;
        QTest::newRow("1142 euro") << 1142 << 0x80 << 0x5A;
        QTest::newRow("37 has no euro") << 37 << 0x80 << -1;
        QTest::newRow("285 has no euro") << 285 << 0x80 << -1;
    }
    void typingInCodePages() {
        QFETCH(int, ccsid);
        QFETCH(int, typed);
        QFETCH(int, ebcdic);
        ScreenBuffer screen;
        Terminal5250 terminal(screen, CodePage::forCcsid(ccsid));
        std::vector<Terminal5250::Outbound> replies;
        terminal.receiveRecord(signOn(), replies);
        const int at = terminal.display().addressOf(6, 53);
        QCOMPARE(terminal.display().cursor, at);
        const Terminal5250::KeyResult result = terminal.typeText(QByteArray(1, static_cast<char>(typed)));
        QVERIFY(result.records.empty());
        if (ebcdic < 0) {
            QVERIFY(result.refused);
            QCOMPARE(result.status, QByteArray("Character not in the host's code page"));
            QCOMPARE(terminal.display().at(at), uint8_t{ebcdic::Null});
            QCOMPARE(terminal.display().cursor, at);
            QCOMPARE(screen.text(52, 5), QByteArray(" "));
        } else {
            QVERIFY(!result.refused);
            QCOMPARE(static_cast<int>(terminal.display().at(at)), ebcdic);
            QCOMPARE(screen.text(52, 5), QByteArray(1, static_cast<char>(typed)));
        }
    }
};

QTEST_GUILESS_MAIN(DataStreamTest)
#include "test_data_stream.moc"
