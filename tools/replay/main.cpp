// corvane-replay [--pass N | --each] [--attrs] FILE
// corvane-replay --window FILE
//
// Plays the host's passes of a session trace through the same interpreter and screen as the
// window and prints the screen at the end, after pass N, or after every pass; or shows the screens
// in the terminal view, stepped with keys (ReplayWindow). Exit code 0; 2 for a file that is not a
// trace that can be played (the message names the line); 64 for a command line that is not usable,
// as for the package's other programs.
#include "common/command_line.h"
#include "common/terminal_text.h"
#include "tools/replay/replay_window.h"
#include "trace/trace_format.h"
#include "trace/trace_replay.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <memory>

#include <cstdio>

namespace {

QString usageLine() {
    return QStringLiteral("Usage: corvane-replay [--pass N | --each] [--attrs] FILE\n"
                          "       corvane-replay --window FILE");
}

struct ReplayOptions {
    bool help = false;
    bool version = false;
    bool window = false;
    bool each = false;
    bool attrs = false;
    QString pass; // empty: the end
};

std::vector<OptionSpec> optionTable(ReplayOptions& o) {
    return {
        {"--pass", "N", "the screen after receive pass N (1 is the first, 0 the start)",
         [&o](const QString& v) { o.pass = v; }},
        {"--each", "", "the screen after every receive pass", [&o](const QString&) { o.each = true; }},
        {"--attrs", "", "the attribute codes, the bells and every cell exactly",
         [&o](const QString&) { o.attrs = true; }},
        {"--window", "", "the screens in the terminal view, stepped with keys (below)",
         [&o](const QString&) { o.window = true; }},
        {"--help", "", "show this help and exit", [&o](const QString&) { o.help = true; }},
        {"--version", "", "show the version and exit", [&o](const QString&) { o.version = true; }},
    };
}

QString help() {
    ReplayOptions unused;
    return usageLine() + QStringLiteral(R"(
Plays the host's receive passes of a session trace (made with corvane --trace FILE)
through the same interpreter and screen as the window, and prints the screen: 24
lines of 80 characters (27 of 132 for a wide 5250 screen) and the cursor, at the
end or after the pass asked for.

Options:
)") + describeOptions(optionTable(unused)) +
           QStringLiteral(R"(
Keys of the window: Right, Space or N the next pass; Left, Backspace or P the one
before; Home the start; End the last; Q or Esc closes.

Exit status: 0 when the screen was printed or shown, 2 for a file that is not a
trace that can be played (the message names the line), 64 for a command line
that is not usable.
)");
}

// A message names a file and what is wrong in it, either of which may hold control characters:
// the terminal shows them instead of acting on them. The screens are printed with every byte that
// is not shown as itself as a dot (dumpScreen), so no control reaches the terminal that way.
int refuse(const QString& reason) {
    std::fputs(usageError(QStringLiteral("corvane-replay"), terminaltext::visible(reason), usageLine())
                   .toLocal8Bit()
                   .constData(),
               stderr);
    return UsageExitCode;
}

int fail(int code, const QString& text) {
    std::fprintf(stderr, "corvane-replay: %s\n", terminaltext::visible(text).toLocal8Bit().constData());
    return code;
}

void print(const QByteArray& text) {
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
}

// The command line as the options and the one file; a reason when it is not usable.
struct ReplayCommandLine {
    ReplayOptions options;
    int pass = -1;
    QString file;
    std::optional<QString> error;
};

ReplayCommandLine parse(const QStringList& arguments) {
    ReplayCommandLine line;
    ReplayOptions& o = line.options;
    const ParsedOptions parsed = parseOptions(arguments, optionTable(o));
    auto refused = [&line](const QString& reason) {
        line.error = reason;
        return line;
    };
    if (parsed.error)
        return refused(*parsed.error);
    if (o.help || o.version)
        return line;
    if (!o.pass.isNull()) {
        bool ok = false;
        line.pass = o.pass.toInt(&ok);
        if (!ok || line.pass < 0)
            return refused(QStringLiteral("--pass takes a pass number from 0 on, not \"%1\"").arg(o.pass));
    }
    if (parsed.positional.size() != 1)
        return refused(parsed.positional.isEmpty() ? QStringLiteral("no trace file given")
                                                   : QStringLiteral("one trace file at a time"));
    if (o.each && line.pass >= 0)
        return refused(QStringLiteral("--pass and --each exclude each other"));
    if (o.window && (o.each || o.attrs || line.pass >= 0))
        return refused(
            QStringLiteral("--window steps through the passes itself: no other option goes with it"));
    line.file = parsed.positional.first();
    return line;
}

} // namespace

int main(int argc, char** argv) {
    // Read before the toolkit starts: --help, --version and a command line that is not usable need
    // no display, and only the window needs one at all.
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words.append(QString::fromLocal8Bit(argv[i]));
    const ReplayCommandLine early = parse(words);
    if (early.error)
        return refuse(*early.error);
    if (early.options.help) {
        print(help().toLocal8Bit());
        return 0;
    }
    if (early.options.version) {
        print((versionLine(QStringLiteral("corvane-replay")) + '\n').toLocal8Bit());
        return 0;
    }
    const bool window = early.options.window;
    std::unique_ptr<QCoreApplication> app =
        window ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    // The toolkit has taken its own options (-platform and the like) out; what is left is ours.
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const ReplayCommandLine line = parse(arguments);
    if (line.error)
        return refuse(*line.error);
    const bool each = line.options.each;
    const bool attrs = line.options.attrs;
    const int pass = line.pass;
    const QString& file = line.file;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(2, QStringLiteral("%1: %2").arg(file, in.errorString()));
    // Read as a stream, a line at a time: the header is checked before anything more is read, and
    // a file of any size costs the memory of its longest line.
    TraceFileRecords records(in);
    QString error;
    if (in.isSequential()) {
        // The trace is read twice (checked whole, then played), which a pipe cannot do.
        trace::Reader header(in);
        if (!header.start(&error))
            return fail(2, QStringLiteral("%1: %2").arg(file, error));
        return fail(2, QStringLiteral("%1: a trace is played from a file, not from a pipe or a device; "
                                      "save it to a file first")
                           .arg(file));
    }
    if (!records.validate(&error))
        return fail(2, QStringLiteral("%1: %2").arg(file, error));
    if (const std::optional<trace::Record>& r = records.firstLoss())
        return fail(2,
                    QStringLiteral("%1: line %2: the trace lost %3 records (%4 bytes) while it was written, "
                                   "so the screen cannot be played")
                        .arg(file)
                        .arg(r->line)
                        .arg(r->count)
                        .arg(r->lostBytes));
    if (const std::optional<trace::Record>& r = records.limit())
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("corvane-replay: %1: line %2: the trace stopped at its size limit of %3 "
                                    "bytes; what the session did afterwards is not in it")
                         .arg(file)
                         .arg(r->line)
                         .arg(r->lostBytes)
                         .toLocal8Bit()
                         .constData());
    TraceReplay replay(records, records.passCount());
    if (pass > replay.passCount())
        return refuse(
            QStringLiteral("the trace has %1 receive passes, not %2").arg(replay.passCount()).arg(pass));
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
    if (replay.redactedLocalRuns() > 0)
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("corvane-replay: %1: what was typed into the 5250 display's fields is "
                                    "not in the trace (it was made without --trace-keys), so they show "
                                    "only what the host sent")
                         .arg(file)
                         .toLocal8Bit()
                         .constData());
    print(dumpScreen(replay.screen(), replay.bellCount(), attrs));
    return 0;
}
