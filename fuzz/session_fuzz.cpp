// Fuzzes the terminal session end to end, short of the network: ReadSocket over a socket pair (the
// 8000-byte receive split, the time slices, the end-of-pass steps), showStatusLine(), a host that
// closes, a user disconnect and a reconnect in the middle of a stream.
//
// Input: a sequence of operations, each one byte and its data:
//   0-3  a pass: a length byte L and L bytes, written to the host end, then ReadSocket
//   4    a long pass: two length bytes (little-endian) and one byte N; the next N bytes (at least
//        one) are repeated to that length, written, then ReadSocket
//   5    the host closes: what the reader's failed hand-over does (ShowSocketError)
//   6    the user disconnects (DisconnectSocket)
//   7    a reconnect: reconnect (its connect fails before the network), then a new socket pair
//        connects and the greeting is sent
//   8    the clock's step per reading: the next byte (0 drains a socket in one ReadSocket, a step
//        of a slice or more takes one pass per ReadSocket)
// After every operation: the screen is what a plain interpreter fed the same passes gives (the
// passes being what the socket held, in pieces of at most 8000 bytes, in order); the cursor is on
// the screen and drawn where the rules put it; the caption is the status line (or the prefix with
// "(not Connected)") built here from the model; the old and the new cursor cells are repainted.
#include "common/bytes.h"
#include "fuzz/fuzz_support.h"
#include "session/session_boxes.h"
#include "session/terminal_session.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Rows = ScreenBuffer::Rows;
constexpr int Cols = ScreenBuffer::Cols;
constexpr int Buffer = TerminalSession::ReceiveBufferSize;
const QByteArray Prefix = "corvane  Ver 3.4.0    127.0.0.1  ";

class Window : public SessionListener {
public:
    void captionChanged(const QByteArray& c) override { caption = c; }
    void keypadCaptionChanged(const QByteArray&) override {}
    void applicationTitleChanged(const QByteArray&) override {}
    void screenChanged(bool) override { ++changes; }
    QByteArray caption;
    int changes = 0;
};

class User : public DecliningUserPort {
public:
    void error(const QString& text) override { errors.append(text); }
    QStringList errors;
};

class NoPump : public EventPump {
public:
    void ProcessWindowsMessages() override {}
    void waitForEvents(int64_t) override {}
    bool quitting() const override { return false; }
    void quit() override {}
    CallId callAt(int64_t, std::function<void()>) override { return ++lastCall_; }
    void cancelCall(CallId) override {}

private:
    CallId lastCall_ = 0;
};

class StepClock : public Clock {
public:
    int64_t nowMs() const override { return now_ += step; }
    int64_t step = 0;

private:
    mutable int64_t now_ = 1000;
};

QByteArray twoDigits(int zeroBased) {
    return QByteArray::number(zeroBased + 1).rightJustified(2, '0');
}

class Run {
public:
    Run() { connect(); }
    ~Run() {
        session.connection().close();
        if (host_ >= 0)
            ::close(host_);
    }

    void pass(const QByteArray& bytes) {
        if (session.connection().isConnected() && !bytes.isEmpty()) {
            qsizetype done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::send(host_, bytes.constData() + done,
                                         static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
                FUZZ_CHECK(n > 0);
                done += n;
            }
            pending_.append(bytes.constData(), static_cast<size_t>(bytes.size()));
        }
        readSocket();
        // What a slice left is the next slice's: the reader hands over again while data remain.
        while (!pending_.empty())
            readSocket();
    }

    void hostCloses() {
        if (!session.connection().isConnected())
            return;
        ::close(host_);
        host_ = -1;
        pending_.clear();
        const qsizetype errorsBefore = user.errors.size();
        session.ShowSocketError();
        disconnected();
        FUZZ_CHECK(window.caption == Prefix + "(not Connected)");
        FUZZ_CHECK(user.errors.size() == errorsBefore + 1 &&
                   user.errors.last() == "Connection lost to 127.0.0.1\nThe host closed the connection "
                                         "(after a sign-off this is the usual end).");
    }

    void userDisconnects() {
        session.DisconnectSocket();
        pending_.clear();
        disconnected();
        FUZZ_CHECK(window.caption == Prefix + "(not Connected)");
    }

    void reconnect() {
        const bool wasConnected = session.connection().isConnected();
        session.reconnectTo("127.0.0.1", 70000); // refused before any network is used
        // reconnect: the screen is cleared and no cursor is drawn until data arrives; the connect
        // that follows disconnects first when a session is open.
        reference_.ClearScreen(0, 0, Cols - 1, Rows - 1);
        reference_.ShownCursorRow = 0;
        reference_.ShownCursorCol = -1;
        interpreter_.StreamStarted = false;
        if (wasConnected)
            disconnected();
        FUZZ_CHECK(!session.interpreter().StreamStarted);
        FUZZ_CHECK(window.caption == Prefix + "(not Connected)");
        FUZZ_CHECK(user.errors.last() ==
                   "Unable to connect to 127.0.0.1\nThe port must be a number from 0 to 65535.");
        if (host_ >= 0)
            ::close(host_);
        host_ = -1;
        pending_.clear();
        connect();
    }

    void check() {
        const ScreenBuffer& s = session.screen();
        FUZZ_CHECK(ScreenBuffer::inRange(s.CursorCol, s.CursorRow));
        FUZZ_CHECK(s.CursorRow == reference_.CursorRow && s.CursorCol == reference_.CursorCol);
        FUZZ_CHECK(s.ShownCursorRow == reference_.ShownCursorRow &&
                   s.ShownCursorCol == reference_.ShownCursorCol);
        FUZZ_CHECK(s.CurrentAttr == reference_.CurrentAttr);
        FUZZ_CHECK(session.interpreter().BellCount == interpreter_.BellCount);
        FUZZ_CHECK(session.interpreter().StreamStarted == interpreter_.StreamStarted);
        for (int row = 0; row < Rows; ++row)
            for (int col = 0; col < Cols; ++col) {
                const ScreenBuffer::Cell& a = s.cell(col, row);
                const ScreenBuffer::Cell& b = reference_.cell(col, row);
                FUZZ_CHECK(a.written == b.written && a.attr == b.attr && (!a.written || a.ch == b.ch));
            }
        // The cell that was drawn as the cursor and the one drawn now are both repainted, so the
        // window never shows two cursors, or none where there is one.
        const ScreenBuffer::Damage damage = session.screen().takeDamage();
        const auto repainted = [&](int row, int col) {
            return !ScreenBuffer::inRange(col, row) ||
                   (!damage[row].empty() && damage[row].first <= col && col <= damage[row].last);
        };
        if (s.ShownCursorRow != drawnRow_ || s.ShownCursorCol != drawnCol_) {
            FUZZ_CHECK(repainted(drawnRow_, drawnCol_));
            FUZZ_CHECK(repainted(s.ShownCursorRow, s.ShownCursorCol));
        }
        drawnRow_ = s.ShownCursorRow;
        drawnCol_ = s.ShownCursorCol;
    }

    Window window;
    User user;
    NoPump pump;
    StepClock clock;
    SessionBoxes boxes{window, user};
    TerminalSession session{boxes, pump, clock};

private:
    void connect() {
        const qsizetype errorsBefore = user.errors.size();
        session.connectTo("127.0.0.1", 70000); // fails before the network: the captions and checks run
        FUZZ_CHECK(user.errors.size() == errorsBefore + 1);
        int pair[2];
        FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
        host_ = pair[1];
        FUZZ_CHECK(session.adoptConnection(pair[0], {}, false));
        session.SendString(TerminalSession::Greeting);
        char greeting[16] = {};
        FUZZ_CHECK(::recv(host_, greeting, sizeof greeting, MSG_DONTWAIT) == 8);
        FUZZ_CHECK(QByteArray(greeting, 8) == QByteArray(TerminalSession::Greeting));
    }

    void readSocket() {
        const int changesBefore = window.changes;
        session.ReadSocket();
        FUZZ_CHECK(window.changes == changesBefore + 1); // one flush per slice
        const int available = session.connection().bytesAvailable();
        const size_t left = available < 0 ? 0 : static_cast<size_t>(available);
        FUZZ_CHECK(left <= pending_.size());
        size_t consumed = pending_.size() - left;
        // A slice of one pass when every reading of the clock uses up the slice; otherwise the
        // socket is drained.
        if (clock.step >= TerminalSession::SliceMs)
            FUZZ_CHECK(consumed == std::min<size_t>(pending_.size(), Buffer));
        else if (clock.step == 0)
            FUZZ_CHECK(left == 0);
        if (!pending_.empty())
            FUZZ_CHECK(consumed > 0);
        const bool passes = consumed > 0;
        int last = 0;
        while (consumed > 0) {
            const size_t n = std::min<size_t>(pending_.size(), Buffer);
            FUZZ_CHECK(n <= consumed);
            interpreter_.receivePass(pending_.data(), static_cast<int>(n));
            pending_.erase(0, n);
            consumed -= n;
            last = static_cast<int>(n);
        }
        if (passes) {
            FUZZ_CHECK(session.interpreter().LastChunkSize == last);
            FUZZ_CHECK(window.caption == statusLine());
            FUZZ_CHECK(session.lastReceiveMs() > 0);
        }
    }

    void disconnected() {
        reference_.ClearScreen(0, 0, Cols - 1, Rows - 1);
        reference_.ShownCursorRow = reference_.ShownCursorCol = 0;
        reference_.CursorRow = reference_.CursorCol = 0;
        FUZZ_CHECK(!session.connection().isConnected());
    }

    QByteArray statusLine() const {
        const ScreenBuffer& s = session.screen();
        return Prefix + twoDigits(s.CursorRow) + "/" + twoDigits(s.CursorCol) + session.title().TitleGap +
               " " + QByteArray::number(session.interpreter().BellCount) + " " +
               QByteArray::number(session.interpreter().LastChunkSize) + " " + session.title().StatusMark;
    }

    int host_ = -1;
    std::string pending_; // written to the socket and not yet received by the session
    ScreenBuffer reference_;
    StreamInterpreter interpreter_{reference_};
    int32_t drawnRow_ = 0;
    int32_t drawnCol_ = 0;
};

// Builds an input in the layout above.
class Input {
public:
    Input& pass(const QByteArray& bytes) {
        for (qsizetype at = 0; at < bytes.size(); at += 255) {
            const QByteArray piece = bytes.mid(at, 255);
            data_ += char(0);
            data_ += char(piece.size());
            data_ += piece;
        }
        return *this;
    }
    Input& longPass(int length, const QByteArray& unit) {
        data_ += char(4);
        data_ += char(length & 0xff);
        data_ += char((length >> 8) & 0xff);
        data_ += char(unit.size());
        data_ += unit;
        return *this;
    }
    Input& op(int code) {
        data_ += char(code);
        return *this;
    }
    Input& step(int ms) {
        data_ += char(8);
        data_ += char(ms);
        return *this;
    }
    operator QByteArray() const { return data_; }

private:
    QByteArray data_;
};

} // namespace

std::vector<QByteArray> fuzzSeeds() {
    const QByteArray screen =
        "\x18\x1b[2J\x1b[1;1H\x1b[1mSign On\x1b[0m\x1b[3;10HUser  . . . \x1b[4m          "
        "\x1b[0m\x1b[24;1H\x1b[7mF3=Exit\x1b[m\x1b[K\x1b[3;22H";
    return {
        Input().pass(screen).pass("\x07\x07").pass("AB"),
        Input().pass(screen).longPass(20000, "\x1b[5;5Hxyz\x07").pass("\x1b[1;1H"),
        Input().step(9).pass(screen).longPass(30001, "0123456789").step(3).longPass(17000, "\x1b[2J").step(0),
        Input().pass(screen).op(5).pass("lost").op(7).pass("\x18\x1b[2J\x1b[H").op(6).op(7).pass(screen),
        Input().pass("\xff\xfd\x18").pass("\x06").pass("\x81\x82").op(7).op(7).pass(screen).op(6).pass("x"),
        Input().pass("\x18\x1b[6;11HHi").op(5).op(7).pass("\x18\x1b[2;2H"),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A closed host end must not end the process: sends use MSG_NOSIGNAL, and so does the session.
    Run run;
    run.check();
    size_t pos = 0;
    const auto byte = [&]() -> int { return pos < size ? data[pos++] : 0; };
    int operations = 0;
    while (pos < size && ++operations <= 64) {
        const int code = byte() % 9;
        if (code <= 3) {
            const int length = byte();
            const size_t n = std::min(size - pos, size_t(length)); // pos is past the length byte now
            run.pass(QByteArray(reinterpret_cast<const char*>(data + pos), static_cast<qsizetype>(n)));
            pos += n;
        } else if (code == 4) {
            const int low = byte();
            const int length = low | (byte() << 8);
            const int wanted = byte();
            const size_t unitSize = std::min(size - pos, size_t(wanted));
            QByteArray unit(reinterpret_cast<const char*>(data + pos), static_cast<qsizetype>(unitSize));
            pos += unitSize;
            if (unit.isEmpty())
                unit = "x";
            QByteArray bytes;
            while (bytes.size() < length)
                bytes += unit;
            run.pass(bytes.left(length));
        } else if (code == 5) {
            run.hostCloses();
        } else if (code == 6) {
            run.userDisconnects();
        } else if (code == 7) {
            run.reconnect();
        } else {
            run.clock.step = byte() % 16;
        }
        run.check();
    }
    return 0;
}
