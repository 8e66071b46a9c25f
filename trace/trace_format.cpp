#include "trace/trace_format.h"

#include "common/bytes.h"

#include <QBuffer>

#include <cstring>

namespace trace {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// A field of a damaged file as a message shows it: escaped like a payload, so that a file made to
// look like a trace cannot send control sequences to the terminal that shows the message.
QString shown(const QByteArray& field) {
    QByteArray out;
    appendEscaped(out, field.constData(), std::min<qsizetype>(field.size(), 40));
    return QString::fromLatin1(out);
}

// Reads one line's fields from left to right; every fault names the column where it was found.
class LineReader {
public:
    LineReader(const QByteArray& line, int number) : line_(line), number_(number) {}

    bool atEnd() const { return pos_ >= line_.size(); }
    // The next field begins with a quote.
    bool nextIsQuoted() const { return pos_ + 1 < line_.size() && line_[pos_ + 1] == '"'; }
    // The next field is exactly `text`.
    bool nextIsWord(const char* text) const {
        const qsizetype n = qsizetype(std::strlen(text));
        return pos_ + 1 + n <= line_.size() && line_.mid(pos_ + 1, n) == text &&
               (pos_ + 1 + n == line_.size() || line_[pos_ + 1 + n] == ' ');
    }

    // A field ends at a blank or the end of the line; exactly one blank stands between fields.
    bool word(QByteArray& out) {
        if (!separator())
            return false;
        const qsizetype start = pos_;
        fieldStart_ = start;
        while (pos_ < line_.size() && line_[pos_] != ' ')
            ++pos_;
        out = line_.mid(start, pos_ - start);
        if (out.isEmpty())
            return fail("a field is missing");
        return true;
    }

    bool number(int64_t& out, int64_t min, int64_t max) {
        QByteArray text;
        if (!word(text))
            return false;
        bool ok = text.size() <= 19;
        qsizetype i = text.startsWith('-') ? 1 : 0;
        ok = ok && i < text.size();
        for (; ok && i < text.size(); ++i)
            ok = text[i] >= '0' && text[i] <= '9';
        const qlonglong value = ok ? text.toLongLong(&ok) : 0;
        if (!ok || value < min || value > max)
            return failField("not a number from " + QString::number(min) + " to " + QString::number(max) +
                             ": \"" + shown(text) + "\"");
        out = value;
        return true;
    }

    bool quoted(QByteArray& out) {
        if (!separator())
            return false;
        fieldStart_ = pos_;
        if (pos_ >= line_.size() || line_[pos_] != '"')
            return fail("a quoted text is expected");
        ++pos_;
        out.clear();
        for (;;) {
            if (pos_ >= line_.size())
                return fail("the quoted text has no closing quote");
            const char c = line_[pos_];
            const auto u = static_cast<unsigned char>(c);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (u < 0x20 || u > 0x7e)
                return fail("a byte that must be escaped stands as it is");
            if (c != '\\') {
                out += c;
                ++pos_;
                continue;
            }
            const char e = pos_ + 1 < line_.size() ? line_[pos_ + 1] : '\0';
            if (e == '\\' || e == '"') {
                out += e;
                pos_ += 2;
            } else if (e == 'x' && pos_ + 3 < line_.size() && bytes::hexDigit(line_[pos_ + 2]) >= 0 &&
                       bytes::hexDigit(line_[pos_ + 3]) >= 0) {
                out += static_cast<char>(bytes::hexDigit(line_[pos_ + 2]) * 16 +
                                         bytes::hexDigit(line_[pos_ + 3]));
                pos_ += 4;
            } else {
                return fail("a broken escape");
            }
        }
    }

    bool end() {
        if (!atEnd())
            return fail("unexpected text at the end of the line");
        return true;
    }

    bool fail(const QString& what) { return failAt(pos_, what); }
    // A fault of the whole field last read: named at its first column.
    bool failField(const QString& what) { return failAt(fieldStart_, what); }
    const QString& error() const { return error_; }

private:
    bool separator() {
        if (pos_ == 0)
            return true;
        if (pos_ >= line_.size())
            return fail("the line ends too early");
        if (line_[pos_] != ' ')
            return fail("a blank is expected");
        ++pos_;
        return true;
    }

    bool failAt(qsizetype at, const QString& what) {
        error_ = QStringLiteral("line %1, column %2: %3").arg(number_).arg(at + 1).arg(what);
        return false;
    }

    const QByteArray& line_;
    int number_;
    qsizetype pos_ = 0;
    qsizetype fieldStart_ = 0;
    QString error_;
};

bool parseRecord(LineReader& in, Record& r, int version) {
    int64_t ms = 0;
    QByteArray kind;
    if (!in.number(ms, 0, INT64_MAX / 2) || !in.word(kind))
        return false;
    r.ms = ms;
    int64_t count = 0;
    if (kind == "recv") {
        r.type = Record::Type::Receive;
        if (!in.number(count, -1, 1 << 30) || !in.quoted(r.bytes))
            return false;
        r.count = static_cast<int32_t>(count);
        if (r.bytes.size() != std::max<int64_t>(count, 0))
            return in.failField("the pass says " + QString::number(count) + " bytes and holds " +
                                QString::number(r.bytes.size()));
    } else if (kind == "send" || (kind == "local" && version >= 2)) {
        r.type = kind == "send" ? Record::Type::Send : Record::Type::Local;
        QByteArray origin;
        if (!in.word(origin))
            return false;
        const std::optional<SendOrigin> o = sendOriginFromName(origin);
        if (!o)
            return in.failField("an unknown origin: \"" + shown(origin) + "\"");
        r.origin = *o;
        // From version 2 on a redacted send stands for a run of sends and says no count.
        if (version >= 2 && in.nextIsWord("redacted")) {
            QByteArray word;
            in.word(word);
            r.redacted = true;
            return in.end();
        }
        if (!in.number(count, 0, 1 << 30))
            return false;
        r.count = static_cast<int32_t>(count);
        if (version >= 2 && !in.nextIsQuoted())
            return in.fail("a quoted text is expected");
        if (in.nextIsQuoted()) {
            if (!in.quoted(r.bytes))
                return false;
            if (r.bytes.size() != count)
                return in.failField("the send says " + QString::number(count) + " bytes and holds " +
                                    QString::number(r.bytes.size()));
        } else {
            QByteArray word;
            if (!in.word(word))
                return false;
            if (word != "redacted")
                return in.failField("a quoted text or \"redacted\" is expected");
            r.redacted = true;
        }
    } else if (kind == "open") {
        r.type = Record::Type::Open;
        QByteArray mode;
        if (!in.word(mode))
            return false;
        if (mode != "raw" && mode != "telnet" && mode != "tn5250")
            return in.failField("the mode is raw, telnet or tn5250, not \"" + shown(mode) + "\"");
        r.telnet = mode == "telnet" || mode == "tn5250";
        r.tn5250 = mode == "tn5250";
        if (!in.quoted(r.bytes))
            return false;
    } else if (kind == "tls" || kind == "note") {
        r.type = kind == "tls" ? Record::Type::Tls : Record::Type::Note;
        if (!in.quoted(r.bytes))
            return false;
    } else if (kind == "disconnect" || kind == "reconnect") {
        r.type = kind == "disconnect" ? Record::Type::Disconnect : Record::Type::Reconnect;
    } else if (kind == "limit" && version >= 2) {
        r.type = Record::Type::Limit;
        if (!in.number(r.lostBytes, 0, INT64_MAX / 2))
            return false;
    } else if (kind == "lost") {
        r.type = Record::Type::Lost;
        if (!in.number(count, 0, INT32_MAX) || !in.number(r.lostBytes, 0, INT64_MAX / 2))
            return false;
        r.count = static_cast<int32_t>(count);
    } else {
        return in.failField("an unknown record: \"" + shown(kind) + "\"");
    }
    return in.end();
}

} // namespace

void appendEscaped(QByteArray& out, const char* data, qsizetype size) {
    // A flood of host bytes goes through here: written through a pointer into room made once, at
    // most four characters a byte.
    const qsizetype start = out.size();
    out.resize(start + size * 4);
    char* p = out.data() + start;
    for (qsizetype i = 0; i < size; ++i) {
        const auto u = static_cast<unsigned char>(data[i]);
        if (u >= 0x20 && u <= 0x7e && u != '"' && u != '\\') {
            *p++ = static_cast<char>(u);
        } else if (u == '"' || u == '\\') {
            *p++ = '\\';
            *p++ = static_cast<char>(u);
        } else {
            *p++ = '\\';
            *p++ = 'x';
            *p++ = kHex[u >> 4];
            *p++ = kHex[u & 15];
        }
    }
    out.resize(p - out.constData());
}

void appendQuoted(QByteArray& out, const char* data, qsizetype size) {
    out += '"';
    appendEscaped(out, data, size);
    out += '"';
}

QByteArray header(bool keysKept) {
    return QByteArray(SessionTrace::Magic) + ' ' + QByteArray::number(SessionTrace::Version) +
           (keysKept ? " typed=kept" : " typed=redacted");
}

const char* eventName(SessionRecorder::Event event) {
    switch (event) {
    case SessionRecorder::Event::OpenRaw:
        return "open raw";
    case SessionRecorder::Event::OpenTelnet:
        return "open telnet";
    case SessionRecorder::Event::OpenTn5250:
        return "open tn5250";
    case SessionRecorder::Event::Tls:
        return "tls";
    case SessionRecorder::Event::Disconnect:
        return "disconnect";
    case SessionRecorder::Event::Reconnect:
        return "reconnect";
    case SessionRecorder::Event::Note:
        return "note";
    }
    return "note";
}

Reader::Reader(QIODevice& in) : in_(in) {}

Reader::Status Reader::failed(const QString& why, QString* error) {
    if (error)
        *error = why;
    return Status::Fault;
}

bool Reader::fill() {
    // What has been read is dropped before more comes, so the buffer holds one line and a chunk.
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    const qsizetype had = buffer_.size();
    buffer_.resize(had + ChunkBytes);
    const qint64 n = in_.read(buffer_.data() + had, ChunkBytes);
    buffer_.resize(had + std::max<qint64>(n, 0));
    if (n < 0)
        readFailed_ = true;
    return n > 0;
}

Reader::Status Reader::nextLine(QByteArray& line, qsizetype maxBytes, QString* error) {
    qsizetype searched = pos_;
    for (;;) {
        const qsizetype lf = buffer_.indexOf('\n', searched);
        if (lf >= 0) {
            if (lf - pos_ > maxBytes)
                break;
            ++number_;
            line = buffer_.mid(pos_, lf - pos_);
            if (line.endsWith('\r'))
                line.chop(1);
            lineOffset_ += lf + 1 - pos_;
            pos_ = lf + 1;
            return Status::Record;
        }
        if (buffer_.size() - pos_ > maxBytes)
            break;
        searched = buffer_.size() - pos_; // the room before it is dropped by fill()
        if (!fill()) {
            if (readFailed_)
                return failed(QStringLiteral("line %1: the file cannot be read on: %2")
                                  .arg(number_ + 1)
                                  .arg(in_.errorString()),
                              error);
            if (pos_ == buffer_.size())
                return Status::End;
            return failed(QStringLiteral("line %1 (offset %2): the last line has no line end, the trace is "
                                         "truncated")
                              .arg(number_ + 1)
                              .arg(lineOffset_),
                          error);
        }
    }
    return failed(QStringLiteral("line %1 (offset %2): the line is longer than %3 bytes, which no record "
                                 "of a trace is")
                      .arg(number_ + 1)
                      .arg(lineOffset_)
                      .arg(maxBytes),
                  error);
}

bool Reader::start(QString* error) {
    buffer_.clear();
    pos_ = 0;
    number_ = 0;
    lineOffset_ = 0;
    readFailed_ = false;
    const auto notATrace = [error] {
        if (error)
            *error = QStringLiteral("line 1: not a trace (the file does not begin with \"%1\")")
                         .arg(QLatin1StringView(SessionTrace::Magic));
        return false;
    };
    // The first bytes say whether this is a trace at all, before anything more is read: a large
    // file of something else is refused at once.
    const QByteArray magic = QByteArray(SessionTrace::Magic) + ' ';
    while (buffer_.size() < magic.size() && fill()) {
    }
    if (readFailed_) {
        if (error)
            *error = QStringLiteral("the file cannot be read: %1").arg(in_.errorString());
        return false;
    }
    if (buffer_.isEmpty()) {
        if (error)
            *error = QStringLiteral("the file is empty: not a trace");
        return false;
    }
    if (!buffer_.startsWith(magic))
        return notATrace();
    QByteArray line;
    QString why;
    if (nextLine(line, MaxHeaderBytes, &why) != Status::Record) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("line 1: a broken header") : why;
        return false;
    }
    LineReader in(line, 1);
    QByteArray word, version, keys;
    if (!in.word(word) || word != SessionTrace::Magic)
        return notATrace();
    if (!in.word(version)) {
        if (error)
            *error = in.error();
        return false;
    }
    if (version != "1" && version != QByteArray::number(SessionTrace::Version)) {
        if (error)
            *error =
                QStringLiteral("line 1: trace version \"%1\" is not known (this program reads versions 1 "
                               "to %2)")
                    .arg(shown(version))
                    .arg(SessionTrace::Version);
        return false;
    }
    version_ = version.toInt();
    if (!in.word(keys) || (keys != "typed=kept" && keys != "typed=redacted") || !in.end()) {
        if (error)
            *error = in.error().isEmpty() ? QStringLiteral("line 1: a broken header") : in.error();
        return false;
    }
    keysKept_ = keys == "typed=kept";
    return true;
}

Reader::Status Reader::next(Record& r, QString* error) {
    QByteArray line;
    const Status read = nextLine(line, MaxLineBytes, error);
    if (read != Status::Record)
        return read;
    r = Record();
    r.line = number_;
    LineReader in(line, number_);
    if (!parseRecord(in, r, version_))
        return failed(in.error(), error);
    return Status::Record;
}

std::optional<Trace> parse(const QByteArray& text, QString* error) {
    QBuffer device;
    device.setData(text);
    device.open(QIODevice::ReadOnly);
    Reader reader(device);
    if (!reader.start(error))
        return std::nullopt;
    Trace trace;
    trace.keysKept = reader.keysKept();
    trace.version = reader.version();
    for (;;) {
        Record r;
        switch (reader.next(r, error)) {
        case Reader::Status::Record:
            trace.records.push_back(std::move(r));
            break;
        case Reader::Status::End:
            return trace;
        case Reader::Status::Fault:
            return std::nullopt;
        }
    }
}

} // namespace trace
