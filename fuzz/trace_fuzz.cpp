// A session trace is a file a user attaches: whatever its bytes, the reader takes it or names the
// line at fault, never crashes; a trace it takes replays with the cursor on the screen, and the
// exact dump of the screen it ends with reads back to the same screen.
#include "fuzz/fuzz_support.h"
#include "trace/trace_format.h"
#include "trace/trace_replay.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::optional<trace::Trace> t = trace::parse(text, &error);
    if (!t) {
        FUZZ_CHECK(error.startsWith(QLatin1String("line ")) ||
                   error.startsWith(QLatin1String("the file is empty")));
        return 0;
    }
    for (const trace::Record& r : t->records) {
        FUZZ_CHECK(r.line >= 2);
        if (r.type == trace::Record::Type::Receive)
            FUZZ_CHECK(r.bytes.size() == std::max(r.count, 0));
        // A payload written again reads back to the same bytes.
        QByteArray quoted;
        trace::appendQuoted(quoted, r.bytes.constData(), r.bytes.size());
        const std::optional<trace::Trace> again =
            trace::parse(trace::header(false) + "\r\n0 note " + quoted + "\r\n", &error);
        FUZZ_CHECK(again && again->records.size() == 1 && again->records[0].bytes == r.bytes);
    }
    TraceReplay replay(*t);
    while (replay.step()) {
        const ScreenBuffer& s = replay.screen();
        FUZZ_CHECK(ScreenBuffer::inRange(s.CursorCol, s.CursorRow));
    }
    FUZZ_CHECK(replay.passesDone() == replay.passCount());
    // What follows the last pass (a close by the host, a reconnect) is played as the window did.
    replay.playAll();
    FUZZ_CHECK(ScreenBuffer::inRange(replay.screen().CursorCol, replay.screen().CursorRow));
    const ScreenDump shown = ScreenDump::of(replay.screen(), replay.bellCount());
    const std::optional<ScreenDump> back =
        ScreenDump::parse(dumpScreen(replay.screen(), replay.bellCount(), true), &error);
    FUZZ_CHECK(back && ScreenDump::differences(shown, *back).isEmpty());
    return 0;
}

std::vector<QByteArray> fuzzSeeds() {
    const QByteArray h = "corvane-trace 1 typed=redacted\r\n";
    return {h,
            h + "0 open raw \"h\"\r\n1 send greeting 8 \"X\\x1b[D \\x1b[D\"\r\n2 recv 9 "
                "\"\\x18\\x1b[2;3HAB\\x07\"\r\n",
            h + "0 open telnet \"telnet:h\"\r\n1 recv 6 \"\\xff\\xfd\\x18\\xff\\xfa\"\r\n2 recv 9 "
                "\"\\x18\\x01\\xff\\xf0Hi!\\x06\"\r\n",
            h + "0 recv 1 \"\\x06\"\r\n1 disconnect\r\n2 reconnect\r\n3 recv -1 \"\"\r\n4 send typed 3 "
                "redacted\r\n",
            h + "0 tls \"TLSv1.3 SHA-256 AB\"\r\n1 note \"x\\\\y\\\"\"\r\n2 lost 3 400\r\n",
            "corvane-trace 2 typed=kept\r\n",
            "corvane-trace 2 typed=redacted\r\n0 send typed redacted\r\n1 recv 2 \"\\x18A\"\r\n2 "
            "disconnect\r\n2 note \"Connection lost to h\"\r\n3 limit 4096\r\n",
            h + "0 recv 3 \"ab"};
}
