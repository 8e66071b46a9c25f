// The examples of the help (as compiled into the program) and of the README run against the demo
// host. They are read out of the texts here, so an example that is edited is the one tested: every
// macro of every macro example runs from the command line of the real main window (offscreen)
// against a fresh demo host and must come to its end, each WAIT finding its text where it says, and
// every macro that a command-line example names is one that an example defines.
#include "app/main_window.h"
#include "common/bytes.h"
#include "common/qt_event_pump.h"
#include "macros/macro_file.h"
#include "tests/support/child_program.h"
#include "tests/support/scripted_user.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString htmlDecoded(QString text) {
    text.remove(QRegularExpression("<[^>]*>"));
    return text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
}

// The preformatted blocks of the help page and the fenced blocks of the README.
QStringList codeBlocks() {
    QStringList blocks;
    const QRegularExpression pre("<pre>(.*?)</pre>", QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& m : pre.globalMatch(readText(":/help/corvane-help.html")))
        blocks << htmlDecoded(m.captured(1));
    const QRegularExpression fence("```[^\n]*\n(.*?)```", QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& m : fence.globalMatch(readText(CORVANE_SOURCE_DIR "/README.md")))
        blocks << m.captured(1);
    return blocks;
}

bool isMacroFile(const QString& block) {
    return QRegularExpression("^MACRO ", QRegularExpression::MultilineOption).match(block).hasMatch();
}

QStringList macroExamples() {
    QStringList examples;
    for (const QString& block : codeBlocks())
        if (isMacroFile(block))
            examples << block;
    return examples;
}

QString screenDump(const ScreenBuffer& screen) {
    QStringList rows;
    for (int r = 0; r < ScreenBuffer::Rows; ++r) {
        QByteArray row;
        for (int c = 0; c < ScreenBuffer::Cols; ++c) {
            const QByteArray cell = screen.text(c, r);
            row += cell.isEmpty() ? QByteArray(" ") : cell;
        }
        rows << QString("%1|%2|").arg(r + 1, 2, 10, QChar('0')).arg(bytes::fromAnsi(row));
    }
    return rows.join('\n');
}

// A demo host on a free loopback port, ended with the object.
struct DemoHost {
    DemoHost() {
        if (!process.started())
            return;
        const QRegularExpressionMatch m = QRegularExpression("^listening on 127\\.0\\.0\\.1:(\\d+)\n$")
                                              .match(QString::fromLatin1(process.readLine()));
        if (m.hasMatch())
            port = m.captured(1);
    }
    ChildProgram process{CORVANE_DEMOHOST, {"--port", "0"}};
    QString port;
};

} // namespace

class HelpExamplesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir::setCurrent(dir_.path()));
        QVERIFY(!readText(":/help/corvane-help.html").isEmpty());
        QVERIFY(!readText(CORVANE_SOURCE_DIR "/README.md").isEmpty());
    }

    void macroExampleRunsOnTheDemoHost_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("macro");
        const QStringList examples = macroExamples();
        QVERIFY(!examples.isEmpty());
        for (int i = 0; i < examples.size(); ++i) {
            const macrofile::Scan scan = macrofile::scan(examples[i].toLatin1(), QByteArray());
            for (const QByteArray& name : scan.names)
                QTest::addRow("example %d, %s", i + 1, name.constData())
                    << examples[i] << QString::fromLatin1(name);
        }
    }
    void macroExampleRunsOnTheDemoHost() {
        QFETCH(QString, file);
        QFETCH(QString, macro);
        {
            QFile f("corvane.mac");
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(file.toLatin1().replace("\n", "\r\n"));
        }
        DemoHost host;
        QVERIFY2(!host.port.isEmpty(), "the demo host did not start");
        ScriptedUser user;
        // An INPUT of an example is answered as a person at the window would answer it; nothing
        // else may ask or report anything.
        int inputs = 0;
        for (const QByteArray& line :
             macrofile::scan(file.toLatin1(), macrofile::lookupKey(macro.toLatin1())).lines)
            inputs += bytes::asciiUpper((line + ' ').left(6)) == "INPUT ";
        for (int i = 0; i < inputs; ++i)
            user.answerInput(QStringLiteral("secret"));
        QtEventPump pump;
        MainWindow main({"127.0.0.1", macro, host.port}, user, pump);
        // A WAIT that never finds its text waits for ever, nested in the event loop: a timer
        // (which runs inside that wait) stops it.
        bool timedOut = false;
        QString screenAtTimeout;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            screenAtTimeout = screenDump(main.session().screen());
            main.macros().cancelAllMacros();
        });
        guard.start(15000);
        main.show();
        // The first activation, queued by the showing, connects and runs the macro to its end
        // before anything queued after it.
        bool returned = false;
        QMetaObject::invokeMethod(
            &guard, [&] { returned = true; }, Qt::QueuedConnection);
        const bool ended = QTest::qWaitFor([&] { return returned; }, 30000);
        QVERIFY2(ended && !timedOut, qPrintable("the macro " + macro +
                                                " did not come to its end; the screen:\n" + screenAtTimeout));
        QCOMPARE(user.count(ScriptedUser::Kind::Input), inputs);
        QCOMPARE(user.messages().size(), inputs);
        QVERIFY(main.session().connection().isConnected());
        main.session().connection().close();
    }

    // "corvane HOST MACRO": every macro a command-line example runs is one an example defines.
    void commandLineExamplesNameExampleMacros() {
        QList<QByteArray> defined;
        for (const QString& example : macroExamples())
            defined += macrofile::scan(example.toLatin1(), QByteArray()).names;
        int named = 0;
        const QRegularExpression commandLine("^corvane +\\S+ +(\\S+)", QRegularExpression::MultilineOption);
        for (const QString& block : codeBlocks()) {
            for (const QRegularExpressionMatch& m : commandLine.globalMatch(block)) {
                const QString macro = m.captured(1);
                if (macro.compare("*NONE", Qt::CaseInsensitive) == 0 || macro.startsWith('\'') ||
                    macro.startsWith('['))
                    continue;
                ++named;
                QVERIFY2(defined.contains(macro.toLatin1()), qPrintable(macro));
            }
        }
        QVERIFY(named > 0);
    }
};

QTEST_MAIN(HelpExamplesTest)
#include "help_examples_test.moc"
