// A recorded reference: ref_test FOLDER replays FOLDER/trace through the interpreter, pass by
// pass, and compares every cell of the screen it ends with, the cursor and the bells with
// FOLDER/screen (as corvane-replay --attrs prints it). Every cell that differs is printed, with
// its row and column, what was expected and what came.
#include "trace/trace_format.h"
#include "trace/trace_replay.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

int fail(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return fail(QStringLiteral("usage: ref_test FOLDER"));
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QFile traceFile(folder + "/trace");
    QFile screenFile(folder + "/screen");
    if (!traceFile.open(QIODevice::ReadOnly) || !screenFile.open(QIODevice::ReadOnly))
        return fail(folder + ": a trace and a screen file are expected");
    QString error;
    const std::optional<trace::Trace> trace = trace::parse(traceFile.readAll(), &error);
    if (!trace)
        return fail(folder + "/trace: " + error);
    const std::optional<ScreenDump> expected = ScreenDump::parse(screenFile.readAll(), &error);
    if (!expected)
        return fail(folder + "/screen: " + error);
    TraceReplay replay(*trace);
    replay.playAll();
    const QStringList differences =
        ScreenDump::differences(*expected, ScreenDump::of(replay.screen(), replay.bellCount()));
    if (!differences.isEmpty()) {
        std::fprintf(stderr, "%s: %d differences after %d passes\n", folder.toLocal8Bit().constData(),
                     static_cast<int>(differences.size()), replay.passesDone());
        for (const QString& d : differences)
            std::fprintf(stderr, "  %s\n", d.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s: %d passes, every cell as expected\n", folder.toLocal8Bit().constData(),
                replay.passesDone());
    return 0;
}
