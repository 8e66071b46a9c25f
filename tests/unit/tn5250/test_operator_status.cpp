// The operator's status of a 5250 display as the status row shows it without a window manager:
// the keyboard lock with its reason, insert mode, message waiting, the device name and the cursor,
// after the host's records and the operator's keys.
#include "tests/unit/tn5250/sample_records.h"
#include "tn5250/terminal_5250.h"

#include "terminal/screen_buffer.h"

#include <QTest>

using namespace tn5250;
using namespace tn5250::samples;

// A step: a record from the host, or what the operator typed (keys as the key language has them).
struct Step {
    bool fromHost = false;
    QByteArray bytes;
};
Q_DECLARE_METATYPE(QList<Step>)

namespace {
Step host(const QByteArray& record) {
    return {true, record};
}
Step keys(const QByteArray& bytes) {
    return {false, bytes};
}
} // namespace

class OperatorStatusTest : public QObject {
    Q_OBJECT
private slots:
    void statusRow_data() {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QByteArray>("mark"); // the caption's marks stay as they were
        using L = QList<Step>;
        QTest::newRow("sign-on panel, unlocked")
            << L{host(signOn())} << QByteArray() << QByteArray("06/53") << QByteArray();
        QTest::newRow("with the device name")
            << L{host(signOn())} << QByteArray("MYDSP01") << QByteArray("MYDSP01   06/53") << QByteArray();
        QTest::newRow("cleared: input inhibited")
            << L{host(record(gds::opcode::PutGet, clearUnit))} << QByteArray()
            << QByteArray("X II  Input inhibited   01/02") << QByteArray(" X II");
        QTest::newRow("Enter sent: the system's wait")
            << L{host(signOn()), keys("Q\r")} << QByteArray()
            << QByteArray("X SYSTEM  Waiting for the host   06/54") << QByteArray(" X II");
        QTest::newRow("the host's answer ends the wait")
            << L{host(signOn()), keys("\r"), host(mainMenu())} << QByteArray() << QByteArray("21/05")
            << QByteArray();
        QTest::newRow("operator error with its code")
            << L{host(signOn()), keys("\033[A"), keys("A")} << QByteArray()
            << QByteArray("X ERR 0005  Press Error reset   05/53") << QByteArray(" X ERR");
        QTest::newRow("host's error message")
            << L{host(signOn()), host(errorMessage(6, 60, "CPF1120 User QSECOFX does not exist."))}
            << QByteArray() << QByteArray("X ERR  Press Error reset   06/60") << QByteArray(" X ERR");
        QTest::newRow("insert mode and a message waiting")
            << L{host(signOn()), host(hex("000A12A000000400000B")), keys("\033I")} << QByteArray("QPADEV0001")
            << QByteArray("INS Insert   MW Message waiting   QPADEV0001   06/53") << QByteArray(" INS MW");
    }

    void statusRow() {
        QFETCH(QList<Step>, steps);
        QFETCH(QByteArray, device);
        QFETCH(QByteArray, row);
        QFETCH(QByteArray, mark);
        ScreenBuffer screen;
        Terminal5250 terminal(screen, CodePage::forCcsid(37));
        for (const Step& s : steps) {
            if (s.fromHost) {
                std::vector<Terminal5250::Outbound> replies;
                terminal.receiveRecord(s.bytes, replies);
            } else {
                terminal.typeText(s.bytes);
            }
        }
        QCOMPARE(terminal.statusRow(device), row);
        QCOMPARE(terminal.statusMark(), mark);
    }
};

QTEST_GUILESS_MAIN(OperatorStatusTest)
#include "test_operator_status.moc"
