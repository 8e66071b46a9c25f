// corvane-replay [--pass N | --each] [--attrs] FILE
// corvane-replay --window FILE
//
// Plays the host's passes of a session trace through the same interpreter and screen as the
// window and prints the screen at the end, after pass N, or after every pass; or shows the screens
// in the terminal view, stepped with keys (ReplayWindow). Exit code 0; 1 for
// a wrong command line; 2 for a file that is not a trace that can be played (the message names
// the line).
#include "session/trace_format.h"
#include "session/trace_replay.h"
#include "tools/replay/replay_window.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <memory>

#include <cstdio>

namespace {

constexpr const char* Usage =
    "usage: corvane-replay [--pass N | --each] [--attrs] FILE\n"
    "       corvane-replay --window FILE\n"
    "  --pass N  the screen after receive pass N (1 is the first)\n"
    "  --each    the screen after every receive pass\n"
    "  --attrs   the attribute codes, the bells and every cell exactly\n"
    "  --window  the screens in the terminal view: Right, Space or N the next pass,\n"
    "            Left or P the one before, Home the start, End the last, Q closes\n";

int fail(int code, const QString& text) {
    std::fprintf(stderr, "corvane-replay: %s\n", text.toLocal8Bit().constData());
    return code;
}

void print(const QByteArray& text) {
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
}

} // namespace

int main(int argc, char** argv) {
    // Only the window needs a display.
    bool window = false;
    for (int i = 1; i < argc; ++i)
        window = window || std::strcmp(argv[i], "--window") == 0;
    std::unique_ptr<QCoreApplication> app =
        window ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    int pass = -1;
    bool each = false;
    bool attrs = false;
    QString file;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--each")) {
            each = true;
        } else if (a == QLatin1String("--attrs")) {
            attrs = true;
        } else if (a == QLatin1String("--window")) {
        } else if (a == QLatin1String("--pass") && i + 1 < args.size()) {
            bool ok = false;
            pass = args[++i].toInt(&ok);
            if (!ok || pass < 0)
                return fail(1,
                            QStringLiteral("--pass takes a pass number from 0 on, not \"%1\"").arg(args[i]));
        } else if (a == QLatin1String("--help")) {
            print(Usage);
            return 0;
        } else if (a.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            std::fputs(Usage, stderr);
            return 1;
        } else {
            file = a;
        }
    }
    if (file.isEmpty() || (each && pass >= 0) || (window && (each || attrs || pass >= 0))) {
        std::fputs(Usage, stderr);
        return 1;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(2, QStringLiteral("%1: %2").arg(file, in.errorString()));
    QString error;
    const std::optional<trace::Trace> trace = trace::parse(in.readAll(), &error);
    if (!trace)
        return fail(2, QStringLiteral("%1: %2").arg(file, error));
    for (const trace::Record& r : trace->records)
        if (r.type == trace::Record::Type::Lost)
            return fail(
                2, QStringLiteral("%1: line %2: the trace lost %3 records (%4 bytes) while it was written, "
                                  "so the screen cannot be played")
                       .arg(file)
                       .arg(r.line)
                       .arg(r.count)
                       .arg(r.lostBytes));
    TraceReplay replay(*trace);
    if (pass > replay.passCount())
        return fail(
            1, QStringLiteral("the trace has %1 receive passes, not %2").arg(replay.passCount()).arg(pass));
    if (window) {
        ReplayWindow view(replay, QFileInfo(file).fileName());
        view.last();
        view.show();
        return app->exec();
    }
    if (each) {
        while (replay.step()) {
            print("pass " + QByteArray::number(replay.passesDone()) + " of " +
                  QByteArray::number(replay.passCount()) + '\n');
            print(dumpScreen(replay.screen(), replay.bellCount(), attrs));
        }
        return 0;
    }
    if (pass >= 0)
        replay.playTo(pass);
    else
        replay.playAll();
    print(dumpScreen(replay.screen(), replay.bellCount(), attrs));
    return 0;
}
