#include "trace/trace_replay.h"

#include "transport/host_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

class MemoryRecords : public TraceRecords {
public:
    explicit MemoryRecords(const trace::Trace& trace) : trace_(trace) {}
    void rewind() override { next_ = 0; }
    const trace::Record* next() override {
        return next_ < trace_.records.size() ? &trace_.records[next_++] : nullptr;
    }

private:
    const trace::Trace& trace_;
    size_t next_ = 0;
};

int passesIn(const trace::Trace& trace) {
    int passes = 0;
    for (const trace::Record& r : trace.records)
        passes += r.type == trace::Record::Type::Receive;
    return passes;
}

} // namespace

TraceFileRecords::TraceFileRecords(QIODevice& file) : file_(file), reader_(file) {}

bool TraceFileRecords::validate(QString* error) {
    file_.seek(0);
    if (!reader_.start(error))
        return false;
    passCount_ = 0;
    firstLoss_.reset();
    limit_.reset();
    for (;;) {
        switch (reader_.next(record_, error)) {
        case trace::Reader::Status::Record:
            passCount_ += record_.type == trace::Record::Type::Receive;
            if (record_.type == trace::Record::Type::Lost && !firstLoss_)
                firstLoss_ = record_;
            if (record_.type == trace::Record::Type::Limit)
                limit_ = record_;
            break;
        case trace::Reader::Status::End:
            rewind();
            return true;
        case trace::Reader::Status::Fault:
            return false;
        }
    }
}

void TraceFileRecords::rewind() {
    file_.seek(0);
    reader_.start(nullptr);
}

const trace::Record* TraceFileRecords::next() {
    return reader_.next(record_, nullptr) == trace::Reader::Status::Record ? &record_ : nullptr;
}

TraceReplay::TraceReplay(const trace::Trace& trace)
    : owned_(std::make_unique<MemoryRecords>(trace)), records_(*owned_), passCount_(passesIn(trace)) {
    restart();
}

TraceReplay::TraceReplay(TraceRecords& records, int passCount) : records_(records), passCount_(passCount) {
    restart();
}

TraceReplay::~TraceReplay() = default;

void TraceReplay::restart() {
    terminal5250_.reset();
    interpreter_.reset();
    screen_ = std::make_unique<ScreenBuffer>();
    interpreter_ = std::make_unique<StreamInterpreter>(*screen_);
    // The beep is the window's business; the count is kept.
    interpreter_->setBellHandler([] {});
    telnet_.reset();
    records_.rewind();
    passesDone_ = 0;
    redactedLocal_ = 0;
}

bool TraceReplay::step() {
    if (passesDone_ == passCount_)
        return false;
    while (const trace::Record* r = records_.next()) {
        apply(*r);
        if (r->type == trace::Record::Type::Receive)
            return true;
    }
    return false;
}

void TraceReplay::playTo(int pass) {
    while (passesDone_ < pass && step()) {
    }
}

void TraceReplay::playAll() {
    while (step()) {
    }
    // After the last pass: a disconnect is held back until a record follows it.
    std::optional<trace::Record> disconnect;
    while (const trace::Record* r = records_.next()) {
        if (disconnect) {
            apply(*disconnect);
            disconnect.reset();
        }
        if (r->type == trace::Record::Type::Disconnect)
            disconnect = *r;
        else
            apply(*r);
    }
}

void TraceReplay::apply(const trace::Record& r) {
    using Type = trace::Record::Type;
    switch (r.type) {
    case Type::Receive:
        receive(r);
        ++passesDone_;
        break;
    case Type::Open:
        terminal5250_.reset();
        screen_->setSize(ScreenBuffer::Rows, ScreenBuffer::Cols);
        if (r.tn5250) {
            telnet_.emplace(Tn5250Options{});
            screen_->ClearScreen(0, 0, ScreenBuffer::Cols - 1, ScreenBuffer::Rows - 1);
            // The host text says the code page the session converted with and whether it allowed
            // 27 x 132, as the session read them (a session with a code page it lacked never opened).
            const HostTarget target = parseHostText(r.bytes);
            std::shared_ptr<const tn5250::CodePage> page =
                tn5250::CodePage::forCcsid(target.ccsid != 0 ? target.ccsid : tn5250::CodePage::DefaultCcsid);
            if (!page)
                page = tn5250::CodePage::forCcsid(tn5250::CodePage::DefaultCcsid);
            terminal5250_ = std::make_unique<tn5250::Terminal5250>(*screen_, std::move(page));
            terminal5250_->setWideScreenAllowed(target.wideScreen);
        } else if (r.telnet) {
            telnet_.emplace(true);
        } else {
            telnet_.reset();
        }
        break;
    case Type::Disconnect: // as TerminalSession::DisconnectSocket leaves the screen
        terminal5250_.reset();
        screen_->clearToStandardScreen();
        screen_->ShownCursorRow = 0;
        screen_->ShownCursorCol = 0;
        screen_->CursorRow = 0;
        screen_->CursorCol = 0;
        break;
    case Type::Reconnect: // as TerminalSession::reconnect leaves it before connecting
        screen_->clearToStandardScreen();
        screen_->ShownCursorCol = -1;
        screen_->ShownCursorRow = 0;
        interpreter_->StreamStarted = false;
        break;
    case Type::Local:
        local(r);
        break;
    case Type::Send:
    case Type::Tls:
    case Type::Note:
    case Type::Lost:
    case Type::Limit:
        break;
    }
}

void TraceReplay::receive(const trace::Record& r) {
    // The steps of TerminalSession::ReadSocket and telnetPass, without the socket.
    if (!telnet_) {
        interpreter_->receivePass(r.bytes.constData(), r.count);
        return;
    }
    if (terminal5250_) {
        records5250_.clear();
        QByteArray replies;
        telnet_->receiveRecords(r.bytes.constData(), static_cast<int>(r.bytes.size()), records5250_, replies);
        std::vector<tn5250::Terminal5250::Outbound> answers;
        for (const QByteArray& record : records5250_)
            terminal5250_->receiveRecord(record, answers);
        return;
    }
    data_.clear();
    QByteArray replies;
    const bool typeSentBefore = telnet_->terminalTypeSent();
    telnet_->receive(r.bytes.constData(), static_cast<int>(r.bytes.size()), data_, replies);
    if (!typeSentBefore && telnet_->terminalTypeSent())
        interpreter_->StreamStarted = true;
    if (!data_.isEmpty())
        interpreter_->receivePass(data_.constData(), static_cast<int>(data_.size()));
}

void TraceReplay::local(const trace::Record& r) {
    // The operator's work on the display, done again in its place among the host's records: what
    // was typed into the fields and where the cursor went never reached the host, and the host
    // echoes none of it. A redacted run cannot be done again: its fields show what the host sent.
    if (!terminal5250_)
        return;
    if (r.redacted) {
        ++redactedLocal_;
        return;
    }
    if (r.origin == SendOrigin::CursorMove) {
        const QList<QByteArray> at = r.bytes.split(',');
        bool rowOk = false, colOk = false;
        const int row = at.size() == 2 ? at[0].toInt(&rowOk) : 0;
        const int col = at.size() == 2 ? at[1].toInt(&colOk) : 0;
        if (rowOk && colOk)
            terminal5250_->moveCursorTo(col - 1, row - 1);
        return;
    }
    if (isUserText(r.origin))
        terminal5250_->typeText(r.bytes);
    else
        terminal5250_->keyBytes(r.bytes);
}

// --- The printed screen ----------------------------------------------------------------------

namespace {

// The character a cell is shown as in a dump line; null when it is not the byte itself.
QChar shownChar(const ScreenBuffer::Cell& c, QStringDecoder& decode) {
    if (!c.written)
        return QChar(' ');
    if (c.ch >= 0x20 && c.ch <= 0x7e)
        return QChar(c.ch);
    const char byte = static_cast<char>(c.ch);
    const QString s = decode(QByteArrayView(&byte, 1));
    if (c.ch >= 0x80 && s.size() == 1 && s[0].isPrint() && s[0].unicode() >= 0xa0)
        return s[0];
    return QChar('.');
}

// A run of cells on one row, 1-based.
QByteArray span(int row, int first, int last) {
    return QByteArray::number(row + 1) + ' ' + QByteArray::number(first + 1) + '-' +
           QByteArray::number(last + 1);
}

} // namespace

QByteArray dumpScreen(const ScreenBuffer& screen, int64_t bells, bool exact) {
    QStringDecoder decode("windows-1252");
    QByteArray out;
    QByteArray extra;
    constexpr char hex[] = "0123456789abcdef";
    const int rows = screen.rows();
    const int cols = screen.cols();
    for (int row = 0; row < rows; ++row) {
        QString line;
        for (int col = 0; col < cols; ++col) {
            const ScreenBuffer::Cell& c = screen.cell(col, row);
            line += shownChar(c, decode);
            if (exact && c.written && (c.ch < 0x20 || c.ch > 0x7e))
                extra += "byte " + QByteArray::number(row + 1) + ',' + QByteArray::number(col + 1) + ' ' +
                         hex[c.ch >> 4] + hex[c.ch & 15] + '\n';
        }
        out += line.toUtf8() + '\n';
    }
    out += "cursor " + QByteArray::number(screen.CursorRow + 1) + ',' +
           QByteArray::number(screen.CursorCol + 1) + '\n';
    if (!exact)
        return out;
    out += "bells " + QByteArray::number(static_cast<qlonglong>(bells)) + '\n';
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols;) {
            const int32_t a = screen.attr(col, row);
            int end = col;
            while (end + 1 < cols && screen.attr(end + 1, row) == a)
                ++end;
            if (a != 0)
                out += "attr " + span(row, col, end) + ' ' + QByteArray::number(a) + '\n';
            col = end + 1;
        }
    }
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols;) {
            const bool written = screen.isWritten(col, row);
            int end = col;
            while (end + 1 < cols && screen.isWritten(end + 1, row) == written)
                ++end;
            if (!written)
                out += "empty " + span(row, col, end) + '\n';
            col = end + 1;
        }
    }
    return out + extra;
}

ScreenDump ScreenDump::of(const ScreenBuffer& screen, int64_t bells) {
    ScreenDump d;
    d.rows = screen.rows();
    d.cols = screen.cols();
    for (int row = 0; row < d.rows; ++row)
        for (int col = 0; col < d.cols; ++col) {
            const ScreenBuffer::Cell& c = screen.cell(col, row);
            d.cells[row][col] = Cell{c.written, c.written ? c.ch : uint8_t(' '), c.attr};
        }
    d.cursorRow = screen.CursorRow;
    d.cursorCol = screen.CursorCol;
    d.bells = bells;
    return d;
}

namespace {

bool number(const QByteArray& text, int min, int max, int& out) {
    bool ok = false;
    out = text.toInt(&ok);
    return ok && out >= min && out <= max && !text.startsWith('+');
}

// "ROW,COL" or "ROW FIRST-LAST" fields, 1-based, read into 0-based values, on a screen of `d`'s size.
bool rowCol(const ScreenDump& d, const QByteArray& text, int& row, int& col) {
    const QList<QByteArray> parts = text.split(',');
    return parts.size() == 2 && number(parts[0], 1, d.rows, row) && number(parts[1], 1, d.cols, col) &&
           (--row, --col, true);
}

bool runOf(const ScreenDump& d, const QByteArray& rowText, const QByteArray& cols, int& row, int& first,
           int& last) {
    const QList<QByteArray> parts = cols.split('-');
    return number(rowText, 1, d.rows, row) && parts.size() == 2 && number(parts[0], 1, d.cols, first) &&
           number(parts[1], first, d.cols, last) && (--row, --first, --last, true);
}

} // namespace

std::optional<ScreenDump> ScreenDump::parse(const QByteArray& text, QString* error) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    auto fail = [&](int line, const QString& why) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return std::nullopt;
    };
    ScreenDump d;
    // A first line of 132 characters is a wide 5250 screen's: 27 lines of 132.
    if (!lines.isEmpty() &&
        QString::fromUtf8(lines[0]).remove(QLatin1Char('\r')).size() == ScreenBuffer::MaxCols) {
        d.rows = ScreenBuffer::MaxRows;
        d.cols = ScreenBuffer::MaxCols;
    }
    if (lines.size() < d.rows + 1)
        return fail(static_cast<int>(lines.size()) + 1,
                    QStringLiteral("%1 screen lines and the cursor are expected").arg(d.rows));
    for (int row = 0; row < d.rows; ++row) {
        QByteArray bytes = lines[row];
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        const QString line = QString::fromUtf8(bytes);
        if (line.size() != d.cols)
            return fail(
                row + 1,
                QStringLiteral("a screen line of %1 characters, not %2").arg(line.size()).arg(d.cols));
        for (int col = 0; col < d.cols; ++col) {
            const char16_t u = line[col].unicode();
            // Other characters stand for a byte that a "byte" line gives.
            d.cells[row][col].ch = u >= 0x20 && u <= 0x7e ? static_cast<uint8_t>(u) : uint8_t(0);
        }
    }
    bool cursor = false;
    for (qsizetype i = d.rows; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> f = line.split(' ');
        const int n = static_cast<int>(i) + 1;
        int row = 0, col = 0, first = 0, last = 0, value = 0;
        if (f[0] == "cursor" && f.size() == 2 && rowCol(d, f[1], row, col)) {
            d.cursorRow = row;
            d.cursorCol = col;
            cursor = true;
        } else if (f[0] == "bells" && f.size() == 2) {
            bool ok = false;
            d.bells = f[1].toLongLong(&ok);
            if (!ok || d.bells < 0)
                return fail(n, QStringLiteral("a broken bell count"));
        } else if (f[0] == "attr" && f.size() == 4 && runOf(d, f[1], f[2], row, first, last) &&
                   number(f[3], 0, INT32_MAX, value)) {
            for (int c = first; c <= last; ++c)
                d.cells[row][c].attr = value;
        } else if (f[0] == "empty" && f.size() == 3 && runOf(d, f[1], f[2], row, first, last)) {
            for (int c = first; c <= last; ++c)
                d.cells[row][c] = Cell{false, ' ', d.cells[row][c].attr};
        } else if (f[0] == "byte" && f.size() == 3 && rowCol(d, f[1], row, col) && f[2].size() == 2) {
            bool ok = false;
            const int byte = f[2].toInt(&ok, 16);
            if (!ok)
                return fail(n, QStringLiteral("a broken byte"));
            d.cells[row][col].ch = static_cast<uint8_t>(byte);
        } else {
            return fail(
                n,
                QStringLiteral("not a line of a screen dump: \"%1\"").arg(QString::fromUtf8(line.left(60))));
        }
    }
    if (!cursor)
        return fail(d.rows + 1, QStringLiteral("the cursor line is missing"));
    return d;
}

QStringList ScreenDump::differences(const ScreenDump& expected, const ScreenDump& got) {
    auto show = [](const Cell& c) {
        if (!c.written)
            return QStringLiteral("never written, attr %1").arg(c.attr);
        const QString shown = c.ch >= 0x20 && c.ch <= 0x7e ? QString(QChar(c.ch)) : QStringLiteral("?");
        return QStringLiteral("'%1' (%2) attr %3").arg(shown).arg(c.ch, 2, 16, QChar('0')).arg(c.attr);
    };
    QStringList out;
    if (expected.rows != got.rows || expected.cols != got.cols)
        out += QStringLiteral("size: expected %1 x %2, got %3 x %4")
                   .arg(expected.rows)
                   .arg(expected.cols)
                   .arg(got.rows)
                   .arg(got.cols);
    for (int row = 0; row < std::min(expected.rows, got.rows); ++row)
        for (int col = 0; col < std::min(expected.cols, got.cols); ++col)
            if (!(expected.cells[row][col] == got.cells[row][col]))
                out += QStringLiteral("row %1 col %2: expected %3, got %4")
                           .arg(row + 1)
                           .arg(col + 1)
                           .arg(show(expected.cells[row][col]), show(got.cells[row][col]));
    if (expected.cursorRow != got.cursorRow || expected.cursorCol != got.cursorCol)
        out += QStringLiteral("cursor: expected %1,%2, got %3,%4")
                   .arg(expected.cursorRow + 1)
                   .arg(expected.cursorCol + 1)
                   .arg(got.cursorRow + 1)
                   .arg(got.cursorCol + 1);
    if (expected.bells != got.bells)
        out += QStringLiteral("bells: expected %1, got %2").arg(expected.bells).arg(got.bells);
    return out;
}
