#include "runner/serve_session.h"

#include "runner/report_text.h"

#include "common/bytes.h"
#include "common/qt_event_pump.h"
#include "common/terminal_text.h"
#include "common/user_port.h"
#include "macros/macro_file.h"
#include "macros/macro_interpreter.h"
#include "macros/windowless_macro_view.h"
#include "runner/run_options.h"
#include "session/terminal_session.h"
#include "terminal/function_keys.h"
#include "terminal/screen_buffer.h"
#include "trace/session_trace.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringDecoder>

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <unistd.h>

namespace runner {

namespace {

// What a wait sleeps at most between looks when nothing at all happens: only a line on standard
// input, a host batch or the deadline can change an outcome, and each of them wakes the pump.
constexpr int64_t IdleSleepMs = 60'000;

// Standard input, read without blocking as its notifier says, cut into lines. A line longer than
// the limit is dropped as it comes (never held) and stands in the queue as an empty optional.
class CommandInput {
public:
    explicit CommandInput(int fd) : fd_(fd), notifier_(fd, QSocketNotifier::Read) {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readAvailable(); });
    }
    bool hasLine() const { return !lines_.empty(); }
    std::optional<QByteArray> takeLine() {
        std::optional<QByteArray> line = std::move(lines_.front());
        lines_.pop_front();
        return line;
    }
    bool ended() const { return ended_; }

private:
    void readAvailable() {
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got > 0) {
                take(chunk, got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                // A last line without its LF is still a command.
                if (!partial_.isEmpty() && !dropping_)
                    lines_.push_back(partial_);
                partial_.clear();
                ended_ = true;
                notifier_.setEnabled(false);
            }
            return;
        }
    }
    void take(const char* data, ssize_t size) {
        for (ssize_t k = 0; k < size; ++k) {
            const char c = data[k];
            if (c == '\n') {
                if (dropping_)
                    dropping_ = false;
                else
                    lines_.push_back(partial_.endsWith('\r') ? partial_.chopped(1) : partial_);
                partial_.clear();
                continue;
            }
            if (dropping_)
                continue;
            if (partial_.size() >= MaxCommandLineBytes) {
                dropping_ = true;
                partial_.clear();
                lines_.push_back(std::nullopt);
                continue;
            }
            partial_ += c;
        }
    }

    int fd_;
    QSocketNotifier notifier_;
    QByteArray partial_;
    bool dropping_ = false;
    bool ended_ = false;
    std::deque<std::optional<QByteArray>> lines_;
};

struct Failure {
    int code;
    QString error;
};

class Server;

// The session as the server hears it: a failed or lost connection is kept for the command that
// runs into it; a certificate is taken only when --trust names its fingerprint.
class ServeListener : public SessionListener {
public:
    explicit ServeListener(Server& server) : server_(server) {}
    void captionChanged(const QByteArray&) override {}
    void keypadCaptionChanged(const QByteArray&) override {}
    void applicationTitleChanged(const QByteArray&) override {}
    void screenChanged(bool) override {}
    void connectFailed(const ConnectFailure& failure, const QString& message) override;
    void connectionLost(const ConnectFailure& failure, const QString& message) override;
    void sendStalled(qsizetype waiting) override;
    void certificateNeedsDecision(const CertificateQuestion& question) override;
    void notice(const QString&) override {}
    void trustNotStored(const QString& text) override;

private:
    Server& server_;
};

// The user nobody plays: a macro's question or invalid line ends that macro with its reason.
class ServeUser : public UserPort {
public:
    bool confirm(const QString& text) override {
        keep(ExitNeedsPerson, QStringLiteral("A question needs a person: ") + text);
        return false;
    }
    int choose(const QString& text, const QStringList& answers) override {
        keep(ExitNeedsPerson, QStringLiteral("A question needs a person: ") + text);
        return static_cast<int>(std::max<qsizetype>(0, answers.size() - 1));
    }
    void beep() override {}
    void error(const QString& text) override { keep(ExitInvalid, oneLine(text)); }
    void info(const QString& text) override {
        keep(ExitNeedsPerson, oneLine(text) + QStringLiteral(": nobody to click OK"));
    }
    std::optional<QString> input(const QString&, const QString& prompt, const QString&, InputKind) override {
        keep(ExitNeedsPerson,
             QStringLiteral("INPUT %1 has no answer (send the text with send-env)").arg(prompt));
        return std::nullopt;
    }
    std::function<void()> onProblem;
    std::optional<Failure> problem;

private:
    void keep(int code, const QString& text) {
        if (!problem)
            problem = Failure{code, text};
        if (onProblem)
            onProblem();
    }
};

class Server {
public:
    Server(const ServeSettings& settings, int inFd, std::FILE* out)
        : settings_(settings), out_(out), input_(inFd) {
        session.connectSettings().trustFile.clear(); // never taken from a file, never written
        interpreter.readMacroFile = [this] { return readMacroFile(); };
        // EXIT in a macro ends the macro, not the session the driver holds.
        view.onClose = [this] { interpreter.cancelAllMacros(); };
        user.onProblem = [this] { interpreter.cancelAllMacros(); };
    }

    int run();

    void connectionEnded(const QString& message) {
        if (!gone_)
            gone_ = Failure{ExitConnection, oneLine(message)};
    }
    void untrusted(const QString& message) { gone_ = Failure{ExitUntrusted, message}; }
    const ServeSettings& settings() const { return settings_; }

private:
    using Reply = QJsonObject;
    Reply handle(const QByteArray& line);
    Reply fail(int code, const QString& error) const;
    Reply screenReply() const;
    std::optional<Failure> requireConnected() const;

    Reply connect(const QByteArray& argument);
    Reply send(const QByteArray& text, SendOrigin origin);
    Reply sendEnv(const QByteArray& argument);
    Reply key(const QByteArray& argument);
    Reply goTo(const QByteArray& argument);
    Reply waitText(const QByteArray& argument);
    Reply waitQuiet(const QByteArray& argument);
    Reply row(const QByteArray& argument);
    Reply region(const QByteArray& argument);
    Reply macro(const QByteArray& argument);
    Reply disconnect();

    // Runs the event loop until `done` holds, the connection goes, or the deadline passes; nullopt
    // when `done` held. An end of standard input does not cut it short: a driver that writes its
    // whole script and closes its end still gets every answer, and the wait is bounded anyway.
    std::optional<Failure> waitFor(int64_t deadlineMs, const std::function<bool()>& done,
                                   const std::function<QString()>& timedOut);
    bool holdsAt(int row, int col, const QByteArray& text) const;
    bool holdsAnywhere(const QByteArray& text) const;
    QByteArray cellsAt(int row, int col, qsizetype count) const;
    QString messageLine() const;
    macrofile::FileRead readMacroFile() const;
    void write(const Reply& reply);

    const ServeSettings& settings_;
    std::FILE* out_;
    CommandInput input_;
    std::optional<Failure> gone_;
    bool quit_ = false;

public:
    QtEventPump pump;
    ServeUser user;
    ServeListener listener{*this};
    WindowlessMacroView view;
    TerminalSession session{listener, pump};
    MacroInterpreter interpreter{
        session,
        session.screen(),
        [this](const QByteArray& hostText) {
            if (session.reconnectTo(hostText) == TerminalSession::ConnectOutcome::NoHost)
                user.info(QStringLiteral("CONNECT *PROMPT needs a person to name the host"));
        },
        view,
        user,
        pump,
        SteadyClock::instance()};
};

void ServeListener::connectFailed(const ConnectFailure& failure, const QString& message) {
    if (!failure.silent())
        server_.connectionEnded(message);
}

void ServeListener::connectionLost(const ConnectFailure& failure, const QString& message) {
    if (!failure.silent())
        server_.connectionEnded(message);
}

void ServeListener::sendStalled(qsizetype waiting) {
    server_.connectionEnded(
        QStringLiteral("The host is not reading what corvane-run sends; %1 bytes are waiting").arg(waiting));
    server_.session.disconnectStalled();
}

void ServeListener::trustNotStored(const QString& text) {
    server_.connectionEnded(text);
}

void ServeListener::certificateNeedsDecision(const CertificateQuestion& question) {
    if (trustedByFingerprint(server_.settings().trust, question)) {
        server_.session.trustAndConnect(TrustChoice::Once);
        return;
    }
    server_.untrusted(untrustedReason(question));
    // The user's No, which ends the attempt with no report of its own.
    server_.session.trustAndConnect(TrustChoice::No);
}

// "ROW COL" as two whole numbers within the screen at its current size.
std::optional<std::pair<int, int>> rowCol(const ScreenBuffer& screen, const QByteArray& rowText,
                                          const QByteArray& colText) {
    bool rowOk = false;
    bool colOk = false;
    const int row = rowText.toInt(&rowOk);
    const int col = colText.toInt(&colOk);
    if (!rowOk || !colOk || row < 1 || row > screen.rows() || col < 1 || col > screen.cols())
        return std::nullopt;
    return std::make_pair(row, col);
}

// A time limit in seconds, above 0 and at most a day.
std::optional<int64_t> limitMs(const QByteArray& text) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > 86'400)
        return std::nullopt;
    return static_cast<int64_t>(seconds * 1000 + 0.5);
}

QList<QByteArray> words(const QByteArray& text) {
    QList<QByteArray> out;
    for (const QByteArray& w : text.split(' '))
        if (!w.isEmpty())
            out << w;
    return out;
}

macrofile::FileRead Server::readMacroFile() const {
    QFile file(settings_.macroFileName);
    if (!file.open(QIODevice::ReadOnly))
        return macrofile::FileRead::unreadableBecause(QStringLiteral("The macro file %1 cannot be read: %2")
                                                          .arg(settings_.macroFileName, file.errorString()));
    return macrofile::FileRead(file.readAll());
}

Server::Reply Server::fail(int code, const QString& error) const {
    Reply reply = screenReply();
    reply.insert(QStringLiteral("ok"), false);
    reply.insert(QStringLiteral("exit"), code);
    reply.insert(QStringLiteral("error"), error);
    return reply;
}

Server::Reply Server::screenReply() const {
    QJsonArray lines;
    for (int r = 0; r < session.screen().rows(); ++r)
        lines.append(bytes::fromAnsi(screenLine(session.screen(), r)));
    return Reply{
        {QStringLiteral("ok"), true},
        {QStringLiteral("screen"), lines},
        {QStringLiteral("cursor"), QJsonObject{{QStringLiteral("row"), session.screen().CursorRow + 1},
                                               {QStringLiteral("col"), session.screen().CursorCol + 1}}}};
}

std::optional<Failure> Server::requireConnected() const {
    if (session.connection().isConnected())
        return std::nullopt;
    if (gone_)
        return gone_;
    return Failure{ExitConnection, QStringLiteral("Not connected (give connect HOST first)")};
}

QByteArray Server::cellsAt(int row, int col, qsizetype count) const {
    QByteArray shown;
    const ScreenBuffer& screen = session.screen();
    const int cols = screen.cols();
    const int first = (row - 1) * cols + (col - 1);
    for (int k = first; k < std::min<int>(first + int(count), screen.rows() * cols); ++k) {
        const QByteArray cell = screen.text(k % cols, k / cols);
        shown += cell.isEmpty() ? QByteArray(" ") : cell;
    }
    return shown;
}

bool Server::holdsAt(int row, int col, const QByteArray& text) const {
    const ScreenBuffer& screen = session.screen();
    const int first = (row - 1) * screen.cols() + (col - 1);
    if (first + text.size() > screen.rows() * screen.cols())
        return false;
    return cellsAt(row, col, text.size()) == text;
}

bool Server::holdsAnywhere(const QByteArray& text) const {
    for (int r = 0; r < session.screen().rows(); ++r)
        if (screenLine(session.screen(), r).contains(text))
            return true;
    return false;
}

QString Server::messageLine() const {
    const int row = session.screen().rows();
    QByteArray line = screenLine(session.screen(), row - 1);
    while (line.endsWith(' '))
        line.chop(1);
    if (line.isEmpty())
        return QStringLiteral("the message line (row %1) is blank").arg(row);
    return QStringLiteral("the message line (row %1) holds ").arg(row) + quoted(line);
}

std::optional<Failure> Server::waitFor(int64_t deadlineMs, const std::function<bool()>& done,
                                       const std::function<QString()>& timedOut) {
    const Clock& clock = SteadyClock::instance();
    for (;;) {
        pump.ProcessWindowsMessages();
        if (done())
            return std::nullopt;
        if (std::optional<Failure> problem = requireConnected())
            return problem;
        const int64_t now = clock.nowMs();
        if (now >= deadlineMs)
            return Failure{ExitTimeout, timedOut()};
        const int64_t last = session.lastReceiveMs();
        int64_t wake = std::min(deadlineMs, now + IdleSleepMs);
        // The quiet period's end is a fact that no event announces.
        if (last > 0 && last + MacroInterpreter::QuietPeriodMs + 1 > now)
            wake = std::min(wake, last + MacroInterpreter::QuietPeriodMs + 1);
        pump.waitForEvents(wake);
    }
}

Server::Reply Server::connect(const QByteArray& argument) {
    const QByteArray host = bytes::trimmed(argument);
    if (const std::optional<QString> problem = hostTextProblem(host))
        return fail(ExitUsage, QStringLiteral("%1: not a host text, %2").arg(shownHostText(host), *problem));
    if (session.connection().isConnected())
        return fail(ExitUsage, QStringLiteral("Already connected (disconnect first)"));
    gone_.reset();
    const TerminalSession::ConnectOutcome outcome = session.connectTo(host);
    if (gone_)
        return fail(gone_->code, gone_->error);
    if (outcome != TerminalSession::ConnectOutcome::Connected || !session.connection().isConnected())
        return fail(ExitConnection, QStringLiteral("Unable to connect to ") + bytes::fromAnsi(host));
    return screenReply();
}

Server::Reply Server::send(const QByteArray& text, SendOrigin origin) {
    if (std::optional<Failure> problem = requireConnected())
        return fail(problem->code, problem->error);
    // Only a batch that arrives after this send ends a following wait-quiet.
    session.resetLastReceive();
    session.sendFrom(origin, text);
    pump.ProcessWindowsMessages();
    if (std::optional<Failure> problem = requireConnected())
        return fail(problem->code, problem->error);
    return Reply{{QStringLiteral("ok"), true}};
}

Server::Reply Server::sendEnv(const QByteArray& argument) {
    const QByteArray name = bytes::trimmed(argument);
    if (name.isEmpty() || !qEnvironmentVariableIsSet(name.constData()))
        return fail(ExitUsage, QStringLiteral("send-env: no environment variable %1").arg(quoted(name)));
    // The text itself is never echoed: it is sent as typed text, which a trace redacts.
    return send(bytes::toAnsi(qEnvironmentVariable(name.constData())), SendOrigin::MacroText);
}

Server::Reply Server::key(const QByteArray& argument) {
    QByteArray name = bytes::asciiUpper(bytes::trimmed(argument));
    if (name.startsWith('%'))
        name = name.mid(1);
    if (name == "FIELDEXIT")
        name = "FIELD EXIT";
    const QByteArray sequence = functionKeyBytes(name);
    if (sequence.isEmpty())
        return fail(ExitUsage, QStringLiteral("key: no function key named %1 (ENTER, F1 to F24, TAB, "
                                              "FIELDEXIT, PAGEUP, ...)")
                                   .arg(quoted(bytes::trimmed(argument))));
    return send(sequence, SendOrigin::MacroKey);
}

Server::Reply Server::goTo(const QByteArray& argument) {
    const QList<QByteArray> w = words(argument);
    const std::optional<std::pair<int, int>> at =
        w.size() == 2 ? rowCol(session.screen(), w[0], w[1]) : std::nullopt;
    if (!at)
        return fail(ExitUsage, QStringLiteral("goto takes ROW COL within 1-24 and 1-80"));
    if (std::optional<Failure> problem = requireConnected())
        return fail(problem->code, problem->error);
    session.moveCursorTo(at->second - 1, at->first - 1);
    pump.ProcessWindowsMessages();
    return Reply{{QStringLiteral("ok"), true}};
}

Server::Reply Server::waitText(const QByteArray& argument) {
    // TEXT [ROW COL] TIMEOUT: the time limit is the last word, a position the two before it.
    QByteArray rest = argument;
    const qsizetype lastBlank = rest.lastIndexOf(' ');
    const std::optional<int64_t> limit = lastBlank > 0 ? limitMs(rest.mid(lastBlank + 1)) : std::nullopt;
    if (!limit)
        return fail(ExitUsage, QStringLiteral("wait-text takes TEXT [ROW COL] SECONDS (SECONDS above 0)"));
    rest.truncate(lastBlank);
    while (rest.endsWith(' '))
        rest.chop(1);
    // A position is two numbers after the text; "Page 2 of 3" waits anywhere only with a text
    // that ends in no two numbers, which a driver can always avoid by giving the position.
    std::optional<std::pair<int, int>> at;
    const qsizetype colBlank = rest.lastIndexOf(' ');
    const qsizetype rowBlank = colBlank > 0 ? rest.lastIndexOf(' ', colBlank - 1) : -1;
    if (rowBlank > 0) {
        at =
            rowCol(session.screen(), rest.mid(rowBlank + 1, colBlank - rowBlank - 1), rest.mid(colBlank + 1));
        if (at)
            rest.truncate(rowBlank);
    }
    const QByteArray text = rest.startsWith(' ') ? bytes::trimmed(rest) : rest;
    if (text.isEmpty())
        return fail(ExitUsage, QStringLiteral("wait-text needs a text"));
    const QByteArray shownLimit = argument.mid(lastBlank + 1);
    const std::optional<Failure> failure = waitFor(
        SteadyClock::instance().nowMs() + *limit,
        [&] { return at ? holdsAt(at->first, at->second, text) : holdsAnywhere(text); },
        [&] {
            const QString lead =
                QStringLiteral("The time limit of %1 s passed").arg(QString::fromLatin1(shownLimit));
            if (at)
                return lead +
                       QStringLiteral(": waiting for %1 at row %2, column %3; the screen there holds %4; ")
                           .arg(quoted(text))
                           .arg(at->first)
                           .arg(at->second)
                           .arg(quoted(cellsAt(at->first, at->second, text.size()))) +
                       messageLine();
            return lead + QStringLiteral(": waiting for %1 anywhere on the screen; ").arg(quoted(text)) +
                   messageLine();
        });
    if (failure)
        return fail(failure->code, failure->error);
    return screenReply();
}

Server::Reply Server::waitQuiet(const QByteArray& argument) {
    const std::optional<int64_t> limit = limitMs(bytes::trimmed(argument));
    if (!limit)
        return fail(ExitUsage, QStringLiteral("wait-quiet takes SECONDS (above 0)"));
    const Clock& clock = SteadyClock::instance();
    const std::optional<Failure> failure = waitFor(
        clock.nowMs() + *limit,
        [&] {
            // The rule SEND and WAIT use: the host answered, then said nothing for the quiet period.
            const int64_t last = session.lastReceiveMs();
            return last > 0 && clock.nowMs() - last > MacroInterpreter::QuietPeriodMs;
        },
        [&] {
            return QStringLiteral("The time limit of %1 s passed: waiting for the host's answer; ")
                       .arg(QString::fromLatin1(bytes::trimmed(argument))) +
                   messageLine();
        });
    if (failure)
        return fail(failure->code, failure->error);
    return screenReply();
}

Server::Reply Server::row(const QByteArray& argument) {
    bool ok = false;
    const int n = bytes::trimmed(argument).toInt(&ok);
    if (!ok || n < 1 || n > session.screen().rows())
        return fail(ExitUsage, QStringLiteral("row takes N from 1 to %1").arg(session.screen().rows()));
    pump.ProcessWindowsMessages();
    return Reply{{QStringLiteral("ok"), true},
                 {QStringLiteral("text"), bytes::fromAnsi(screenLine(session.screen(), n - 1))}};
}

Server::Reply Server::region(const QByteArray& argument) {
    const QList<QByteArray> w = words(argument);
    std::optional<std::pair<int, int>> at =
        w.size() == 4 ? rowCol(session.screen(), w[0], w[1]) : std::nullopt;
    bool rowsOk = false;
    bool colsOk = false;
    const int rows = w.size() == 4 ? w[2].toInt(&rowsOk) : 0;
    const int cols = w.size() == 4 ? w[3].toInt(&colsOk) : 0;
    const ScreenBuffer& screen = session.screen();
    if (!at || !rowsOk || !colsOk || rows < 1 || cols < 1 || at->first + rows - 1 > screen.rows() ||
        at->second + cols - 1 > screen.cols())
        return fail(ExitUsage, QStringLiteral("region takes ROW COL ROWS COLS within the %1 x %2 screen")
                                   .arg(screen.rows())
                                   .arg(screen.cols()));
    pump.ProcessWindowsMessages();
    QJsonArray lines;
    for (int r = at->first - 1; r < at->first - 1 + rows; ++r)
        lines.append(bytes::fromAnsi(screenLine(session.screen(), r).mid(at->second - 1, cols)));
    return Reply{{QStringLiteral("ok"), true}, {QStringLiteral("lines"), lines}};
}

Server::Reply Server::macro(const QByteArray& argument) {
    const QList<QByteArray> w = words(argument);
    const std::optional<int64_t> limit = w.size() == 2 ? limitMs(w[1]) : std::nullopt;
    if (!limit)
        return fail(ExitUsage, QStringLiteral("macro takes NAME SECONDS"));
    const macrofile::FileRead file = readMacroFile();
    if (!file.content)
        return fail(ExitInvalid, file.unreadable);
    bool found = false;
    for (const QByteArray& name : macrofile::scan(file.content, QByteArray()).names)
        found = found || macrofile::lookupKey(name) == macrofile::lookupKey(w[0]);
    if (!found)
        return fail(
            ExitInvalid,
            QStringLiteral("Macro %1 not found in %2").arg(bytes::fromAnsi(w[0]), settings_.macroFileName));
    user.problem.reset();
    interpreter.CancelRequested = false;
    interpreter.CancelAllRequested = false;
    bool timeUp = false;
    const EventPump::CallId stop = pump.callAt(SteadyClock::instance().nowMs() + *limit, [&] {
        timeUp = true;
        interpreter.cancelAllMacros();
    });
    interpreter.RunMacro(w[0]);
    pump.cancelCall(stop);
    interpreter.CancelRequested = false;
    interpreter.CancelAllRequested = false;
    if (user.problem)
        return fail(user.problem->code, user.problem->error);
    if (gone_ && !session.connection().isConnected())
        return fail(gone_->code, gone_->error);
    if (timeUp)
        return fail(ExitTimeout, QStringLiteral("The time limit of %1 s passed in macro %2; ")
                                         .arg(QString::fromLatin1(w[1]), bytes::fromAnsi(w[0])) +
                                     messageLine());
    return screenReply();
}

Server::Reply Server::disconnect() {
    session.connection().close();
    gone_.reset();
    pump.ProcessWindowsMessages();
    gone_.reset();
    return Reply{{QStringLiteral("ok"), true}};
}

Server::Reply Server::handle(const QByteArray& line) {
    const QByteArray trimmed = bytes::trimmed(line);
    const qsizetype blank = (trimmed + ' ').indexOf(' ');
    const QByteArray word = trimmed.left(blank).toLower();
    const QByteArray argument = trimmed.mid(blank + 1);
    // Everything after the one blank that ends the word, blanks at its end included: a field may
    // need them. Nothing when the word ends the line.
    const qsizetype start = line.size() - bytes::trimmed(line + 'x').size() + 1;
    const qsizetype wordEnd = line.indexOf(' ', start);
    const QByteArray text =
        wordEnd < 0 ? QByteArray() : bytes::toAnsi(QString::fromUtf8(line.mid(wordEnd + 1)));
    if (word == "connect")
        return connect(argument);
    if (word == "send")
        return text.isEmpty() ? fail(ExitUsage, QStringLiteral("send needs a text (send TEXT)"))
                              : send(text, SendOrigin::MacroText);
    if (word == "send-env")
        return sendEnv(argument);
    if (word == "key")
        return key(argument);
    if (word == "goto")
        return goTo(argument);
    if (word == "wait-text")
        return waitText(text);
    if (word == "wait-quiet")
        return waitQuiet(argument);
    if (word == "screen") {
        pump.ProcessWindowsMessages();
        return screenReply();
    }
    if (word == "row")
        return row(argument);
    if (word == "region")
        return region(argument);
    if (word == "cursor")
        return Reply{{QStringLiteral("ok"), true},
                     {QStringLiteral("row"), session.screen().CursorRow + 1},
                     {QStringLiteral("col"), session.screen().CursorCol + 1}};
    if (word == "macro")
        return macro(argument);
    if (word == "disconnect")
        return disconnect();
    if (word == "quit") {
        quit_ = true;
        return Reply{{QStringLiteral("ok"), true}};
    }
    if (word.isEmpty())
        return fail(ExitUsage, QStringLiteral("An empty line is no command"));
    return fail(ExitUsage,
                QStringLiteral("Unknown command %1 (connect, send, send-env, key, goto, wait-text, "
                               "wait-quiet, screen, row, region, cursor, macro, disconnect, quit)")
                    .arg(terminaltext::visible(QString::fromUtf8(word.left(40)))));
}

void Server::write(const Reply& reply) {
    const QByteArray text =
        terminaltext::jsonWithControlsEscaped(QJsonDocument(reply).toJson(QJsonDocument::Compact)) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), out_);
    std::fflush(out_);
}

int Server::run() {
    while (!quit_) {
        if (input_.hasLine()) {
            const std::optional<QByteArray> line = input_.takeLine();
            if (!line) {
                write(fail(ExitUsage, QStringLiteral("A command line longer than %1 bytes was skipped")
                                          .arg(MaxCommandLineBytes)));
                continue;
            }
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString decoded = utf8.decode(*line);
            if (utf8.hasError() || line->contains('\0')) {
                write(fail(ExitUsage, QStringLiteral("A command line that is not UTF-8 text was skipped")));
                continue;
            }
            write(handle(*line));
            continue;
        }
        if (input_.ended())
            break;
        pump.waitForEvents(SteadyClock::instance().nowMs() + IdleSleepMs);
    }
    session.connection().close();
    return ExitDone;
}

} // namespace

int serveSession(const ServeSettings& settings, int inFd, std::FILE* out) {
    TraceProblems traceProblems;
    const std::unique_ptr<SessionTrace> trace = startSessionTrace(settings.trace, traceProblems);
    Server server(settings, inFd, out);
    server.session.setRecorder(trace.get());
    const int code = server.run();
    server.session.setRecorder(nullptr);
    return code;
}

QString serveHelpText() {
    return QStringLiteral(R"(
With --serve, one session is driven by commands on standard input, one a line
(at most 1 MB), each answered by one JSON line on standard output, in order:
  connect HOST            open a session to a host text (tls: with --trust)
  send TEXT               send the text after the blank, as typed
  send-env NAME           send the text of environment variable NAME (never shown)
  key NAME                press a function key: ENTER, F1-F24, TAB, BACKTAB,
                          FIELDEXIT, PAGEUP, PAGEDOWN, RESET, UP, DOWN, ...
  goto ROW COL            move the cursor, as the macro GOTO
  wait-text TEXT [ROW COL] SECONDS
                          wait until TEXT stands at ROW COL (or anywhere)
  wait-quiet SECONDS      wait until the host answered and went quiet, as SEND
  screen                  the 24 lines and the cursor
  row N                   one line (text)
  region ROW COL ROWS COLS  the lines of a rectangle (lines)
  cursor                  the cursor (row, col; 1-based)
  macro NAME SECONDS      run a macro of the macro file
  disconnect, quit
Every reply has "ok"; a failed one has "error" (the reason, as a run gives it),
"exit" (the exit code a run would end with: 2 connection failed or lost,
3 time limit, 5 certificate, 64 bad command), "screen" and "cursor". A failed
command leaves the session as it was. The end of standard input ends the
session (exit 0) once the commands already read are answered.
)");
}

} // namespace runner
