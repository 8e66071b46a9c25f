#pragma once

#include "trace/session_trace.h"
#include "transport/send_origin.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The text form of a session trace, shared by its writer and its readers. Every line ends with
// CR LF (a lone LF is read too):
//
//   corvane-trace 2 typed=redacted            the header: magic, version, what was kept
//   MS recv N "BYTES"                        a receive pass of N bytes (N < 1: an empty pass)
//   MS send ORIGIN N "BYTES"                 a send of N bytes on behalf of ORIGIN
//   MS send ORIGIN redacted                  a run of such sends, their bytes and count left out
//                                            (version 1: "MS send ORIGIN N redacted", one a send)
//   MS local ORIGIN N "BYTES"                what the operator did on a 5250 display, which the
//   MS local ORIGIN redacted                 display answered itself (its records are sends)
//   MS open raw|telnet|tn5250 "HOST"         a session opened
//   MS tls "TEXT"                            the TLS version and the certificate's fingerprint
//   MS disconnect | MS reconnect             the screen cleared by a close or a reconnect
//   MS note "TEXT"                           a message, for the reader only
//   MS lost RECORDS BYTES                    records the writer had no room for
//   MS limit BYTES                           the trace reached its size limit and ends here
//
// MS is the milliseconds since the trace started, on a monotonic clock. A quoted payload holds
// the bytes 20 to 7E as they are, except `"` and `\`, which are written `\"` and `\\`; every
// other byte is `\x` and two lower-case hexadecimal digits. So a line never holds a control
// byte, and a payload reads back to exactly the bytes written.
namespace trace {

struct Record {
    enum class Type { Receive, Send, Local, Open, Tls, Disconnect, Reconnect, Note, Lost, Limit };
    Type type = Type::Note;
    int line = 0; // 1-based, in the file
    int64_t ms = 0;
    int32_t count = 0;     // recv, send, local: the byte count (0 for a redacted run); lost: records
    int64_t lostBytes = 0; // lost: the bytes; limit: the limit
    SendOrigin origin = SendOrigin::Program;
    bool redacted = false;
    bool telnet = false; // open
    bool tn5250 = false; // open: a 5250 display session (telnet too)
    QByteArray bytes;    // recv, send, local (unless redacted): the bytes; open, tls, note: the text
};

struct Trace {
    bool keysKept = false;
    int version = SessionTrace::Version;
    std::vector<Record> records;
};

// Appends `"..."` for the bytes; appendEscaped, the same without the quotes.
void appendQuoted(QByteArray& out, const char* data, qsizetype size);
void appendEscaped(QByteArray& out, const char* data, qsizetype size);
// The header line, without its line end.
QByteArray header(bool keysKept);
const char* eventName(SessionRecorder::Event event);

// Reads a trace from a device record by record, holding one line at a time, so a file of any size
// costs the same memory; a line longer than any record can be is a fault, not a reason to read on.
// Every fault names the line (and the column, or the offset in the file) and what is wrong.
class Reader {
public:
    // A record holds at most what the writer's ring holds, each byte written as at most four.
    static constexpr qsizetype MaxLineBytes = 4 * qsizetype(SessionTrace::DefaultRingBytes) + 4096;
    static constexpr qsizetype MaxHeaderBytes = 256;
    enum class Status { Record, End, Fault };

    explicit Reader(QIODevice& in);
    // Reads the header from where the device stands (its start); false with the reason when the
    // file is no trace this program reads. Called again after the device is put back to its start,
    // it reads the file anew.
    bool start(QString* error);
    bool keysKept() const { return keysKept_; }
    int version() const { return version_; }
    // The next record into `r`; End at the end of the file.
    Status next(Record& r, QString* error);

private:
    static constexpr qint64 ChunkBytes = 64 * 1024;
    bool fill();
    Status nextLine(QByteArray& line, qsizetype maxBytes, QString* error);
    static Status failed(const QString& why, QString* error);

    QIODevice& in_;
    QByteArray buffer_;
    qsizetype pos_ = 0;      // where the next line begins in buffer_
    int number_ = 0;         // lines read
    int64_t lineOffset_ = 0; // the file offset of the next line
    bool readFailed_ = false;
    bool keysKept_ = false;
    int version_ = SessionTrace::Version;
};

// Parses a whole trace held in memory, as the Reader reads it. On a fault: nullopt and `error`
// names the line (and the column) and what is wrong with it.
std::optional<Trace> parse(const QByteArray& text, QString* error);

} // namespace trace
