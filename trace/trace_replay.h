#pragma once

#include "terminal/screen_buffer.h"
#include "terminal/stream_interpreter.h"
#include "tn5250/terminal_5250.h"
#include "trace/trace_format.h"
#include "transport/telnet_protocol.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The records of a trace, in order, from its start again when asked.
class TraceRecords {
public:
    virtual ~TraceRecords() = default;
    virtual void rewind() = 0;
    // The next record, valid until the next call; null at the end.
    virtual const trace::Record* next() = 0;
};

// The records of a trace file, read as they are needed: the memory is a line's, whatever the
// file's size. The file was read through once before (validate), so a record that cannot be
// read later (the file changed meanwhile) ends the records.
class TraceFileRecords : public TraceRecords {
public:
    explicit TraceFileRecords(QIODevice& file);
    // Reads every record once: false with the reason when the file is no trace that can be played.
    // On success passCount(), the first "lost" record (its line, records and bytes) and the
    // "limit" record are known.
    bool validate(QString* error);
    int passCount() const { return passCount_; }
    const std::optional<trace::Record>& firstLoss() const { return firstLoss_; }
    const std::optional<trace::Record>& limit() const { return limit_; }

    void rewind() override;
    const trace::Record* next() override;

private:
    QIODevice& file_;
    trace::Reader reader_;
    trace::Record record_;
    int passCount_ = 0;
    std::optional<trace::Record> firstLoss_;
    std::optional<trace::Record> limit_;
};

// Plays the host's side of a recorded session into a screen of its own, pass by pass, through the
// same interpreter as the window, with the same steps around it: the receive passes as they came
// (for a telnet session through the telnet protocol first, the gate opening with the terminal
// type, a pass of nothing but negotiation skipped), the clear of a disconnect and of a reconnect.
class TraceReplay {
public:
    explicit TraceReplay(const trace::Trace& trace);
    // Over records read as needed; `passCount` is the number of receive passes among them.
    TraceReplay(TraceRecords& records, int passCount);
    ~TraceReplay();

    // The number of receive passes in the trace.
    int passCount() const { return passCount_; }
    // Receive passes played so far.
    int passesDone() const { return passesDone_; }
    // Plays the records up to and including the next receive pass; false when none is left.
    bool step();
    // Plays until `pass` passes are done (or the trace ends).
    void playTo(int pass);
    // Plays the whole trace, and what follows its last pass as the window did it: a close by the
    // host clears the screen, as a reconnect does. A disconnect that is the trace's last record is
    // the program's own end (File > Exit), which the window did not live to show: the screen at
    // the end is the last one the user saw.
    void playAll();
    // Back to the start: a screen as the program starts it.
    void restart();

    const ScreenBuffer& screen() const { return *screen_; }
    int64_t bellCount() const { return interpreter_->BellCount; }
    // Runs of what was typed on a 5250 display that the trace left out (made without keeping
    // typed text), so their characters are not on the screen played so far.
    int redactedLocalRuns() const { return redactedLocal_; }

private:
    void apply(const trace::Record& record);
    void receive(const trace::Record& record);
    void local(const trace::Record& record);

    std::unique_ptr<TraceRecords> owned_; // over a trace in memory
    TraceRecords& records_;
    int passCount_ = 0;
    int passesDone_ = 0;
    std::unique_ptr<ScreenBuffer> screen_;
    std::unique_ptr<StreamInterpreter> interpreter_;
    std::optional<TelnetProtocol> telnet_;
    QByteArray data_;
    // A 5250 session's display: the records of each pass through it, as the session does; what
    // it would answer is the session's business, not the replay's.
    std::unique_ptr<tn5250::Terminal5250> terminal5250_;
    std::vector<QByteArray> records5250_;
    int redactedLocal_ = 0;
};

// The printed screen: a line per row of its current size (24 lines of 80 characters; a wide 5250
// screen 27 of 132), then "cursor ROW,COL" (1-based). A cell never
// written shows as a blank, a byte from 20 to 7E as itself, any other byte as its Windows-1252
// character when that is printable, else as ".". With `exact`, lines follow that make the dump a
// full record of the screen, each naming 1-based rows and columns:
//   bells N                      bells since the start
//   attr ROW FIRST-LAST CODE     a run of cells with a non-zero attribute code
//   empty ROW FIRST-LAST         a run of cells never written
//   byte ROW,COL HH              a cell whose byte is not shown as itself
QByteArray dumpScreen(const ScreenBuffer& screen, int64_t bells, bool exact);

// A dump read back, for comparing a screen with a saved one.
struct ScreenDump {
    struct Cell {
        bool written = true;
        uint8_t ch = ' ';
        int32_t attr = 0;
        bool operator==(const Cell&) const = default;
    };
    Cell cells[ScreenBuffer::MaxRows][ScreenBuffer::MaxCols];
    int rows = ScreenBuffer::Rows; // the size of the screen dumped: 24 x 80 or 27 x 132
    int cols = ScreenBuffer::Cols;
    int cursorRow = 0; // 0-based
    int cursorCol = 0;
    int64_t bells = 0;

    static ScreenDump of(const ScreenBuffer& screen, int64_t bells);
    // An exact dump (dumpScreen with `exact`); nullopt and the line at fault in `error` otherwise.
    static std::optional<ScreenDump> parse(const QByteArray& text, QString* error);
    // Every difference, a line each: "row R col C: expected ..., got ..." (1-based), then the
    // cursor and the bells; empty when the two are equal.
    static QStringList differences(const ScreenDump& expected, const ScreenDump& got);
};
