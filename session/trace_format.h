#pragma once

#include "session/send_origin.h"
#include "session/session_trace.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The text form of a session trace, shared by its writer and its readers. Every line ends with
// CR LF (a lone LF is read too):
//
//   corvane-trace 1 typed=redacted            the header: magic, version, what was kept
//   MS recv N "BYTES"                        a receive pass of N bytes (N < 1: an empty pass)
//   MS send ORIGIN N "BYTES"                 a send of N bytes on behalf of ORIGIN
//   MS send ORIGIN N redacted                the same, its bytes left out
//   MS open raw|telnet "HOST"                a session opened
//   MS tls "TEXT"                            the TLS version and the certificate's fingerprint
//   MS disconnect | MS reconnect             the screen cleared by a close or a reconnect
//   MS note "TEXT"                           a message, for the reader only
//   MS lost RECORDS BYTES                    records the writer had no room for
//
// MS is the milliseconds since the trace started, on a monotonic clock. A quoted payload holds
// the bytes 20 to 7E as they are, except `"` and `\`, which are written `\"` and `\\`; every
// other byte is `\x` and two lower-case hexadecimal digits. So a line never holds a control
// byte, and a payload reads back to exactly the bytes written.
namespace trace {

struct Record {
    enum class Type { Receive, Send, Open, Tls, Disconnect, Reconnect, Note, Lost };
    Type type = Type::Note;
    int line = 0; // 1-based, in the file
    int64_t ms = 0;
    int32_t count = 0; // recv, send: the byte count; lost: records
    int64_t lostBytes = 0;
    SendOrigin origin = SendOrigin::Program;
    bool redacted = false;
    bool telnet = false; // open
    QByteArray bytes;    // recv, send (unless redacted): the bytes; open, tls, note: the text
};

struct Trace {
    bool keysKept = false;
    std::vector<Record> records;
};

// Appends `"..."` for the bytes; appendEscaped, the same without the quotes.
void appendQuoted(QByteArray& out, const char* data, qsizetype size);
void appendEscaped(QByteArray& out, const char* data, qsizetype size);
// The header line, without its line end.
QByteArray header(bool keysKept);
const char* eventName(SessionRecorder::Event event);

// Parses a whole trace. On a fault: nullopt and `error` names the line (and the column) and what
// is wrong with it.
std::optional<Trace> parse(const QByteArray& text, QString* error);

} // namespace trace
