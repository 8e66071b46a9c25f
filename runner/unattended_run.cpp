#include "runner/unattended_run.h"

#include "runner/report_text.h"

#include "common/bytes.h"
#include "common/qt_event_pump.h"
#include "common/terminal_text.h"
#include "common/termination_signals.h"
#include "common/user_port.h"
#include "macros/macro_file.h"
#include "macros/macro_interpreter.h"
#include "macros/windowless_macro_view.h"
#include "session/terminal_session.h"
#include "terminal/screen_buffer.h"
#include "trace/session_trace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>

#include <limits>

namespace runner {

namespace {

// Declared early because the user and window classes keep a Run& while Run holds them as members.
// Their methods that call Run are therefore defined after it.
class Run;

// The user of a run, whom nobody plays: a question ends the run, as one that needs a person.
class RunUser : public UserPort {
public:
    explicit RunUser(Run& run) : run_(run) {}
    bool confirm(const QString& text) override;
    // The last answer, the one that gives up, is taken.
    int choose(const QString& text, const QStringList& answers) override;
    void beep() override {}

protected:
    // Ends the run with ExitNeedsPerson and the question as the reason. The caller still has to
    // return some answer, since the code that asked goes on from there.
    void endForQuestion(const QString& question);
    Run& run_;
};

// The user as the macro interpreter meets it: an invalid statement ends the run, INPUT takes the
// next answer given on the command line, PAUSE goes on only when told to.
class MacroUser : public RunUser {
public:
    using RunUser::RunUser;
    void error(const QString& text) override;
    void info(const QString& text) override;
    // A secret's answer is never echoed anywhere, so it is taken the same way as any other.
    std::optional<QString> input(const QString& caption, const QString& prompt, const QString&,
                                 InputKind) override;
};

// The session as a run hears it. No window: captions go nowhere, and the screen is kept as the
// host drew it last while connected (a lost connection clears it). A failed or lost connection
// ends the run, and a certificate that did not verify is taken only when its fingerprint is the
// one --trust names.
class RunListener : public SessionListener {
public:
    explicit RunListener(Run& run) : run_(run) {}
    void captionChanged(const QByteArray&) override {}
    void keypadCaptionChanged(const QByteArray&) override {}
    void applicationTitleChanged(const QByteArray&) override {}
    void screenChanged(bool receiving) override;
    void connectFailed(const ConnectFailure& failure, const QString& message) override;
    void connectionLost(const ConnectFailure& failure, const QString& message) override;
    void sendStalled(qsizetype waiting) override;
    void certificateNeedsDecision(const CertificateQuestion& question) override;
    // What the session tells without asking (a telnet host that shows no screen) explains a
    // run that then runs out of time.
    void notice(const QString& text) override;
    void trustNotStored(const QString& text) override;

private:
    void sessionEnded(const ConnectFailure& failure, const QString& message);
    Run& run_;
};

// The command word of a trimmed statement, upper-cased.
QByteArray commandWord(const QByteArray& statement) {
    // The added blank lets indexOf succeed for a statement of one word: "send" gives 4 and so
    // "SEND".
    return bytes::asciiUpper(statement.left((statement + ' ').indexOf(' ')));
}

class Run {
public:
    explicit Run(const RunSettings& settings) : settings_(settings) {
        session.connectSettings().trustFile.clear(); // never taken from a file, never written
        view.onClose = [this] { end(ExitDone, QStringLiteral("EXIT") + where()); };
        interpreter.readMacroFile = [this] { return std::optional<QByteArray>(macroFile_); };
    }

    RunReport execute();

    // Ends the run with `code`; the first end counts. Every wait returns from now on and every
    // macro level stops.
    void end(int code, const QString& reason) {
        if (ended_)
            return;
        ended_ = true;
        code_ = code;
        reason_ = reason;
        pump.quit();
    }
    bool ended() const { return ended_; }
    // A connection lost after the macro ended, while what it sent was still going out.
    void lostAfterEnd(const QString& text) {
        if (lostAfterEnd_.isEmpty())
            lostAfterEnd_ = text;
    }
    // " (line 2 of macro LOGON, corvane.mac line 5)", or "" while no macro runs.
    QString where() const;
    // True while every running level stands at its last line and the innermost is a SEND: a host
    // that closes now has answered the last thing the macro had to say.
    bool atLastSend() const;
    void snapshot() {
        lastScreen_.clear();
        for (int row = 0; row < session.screen().rows(); ++row)
            lastScreen_.append(screenLine(session.screen(), row));
        lastCursorRow_ = session.screen().CursorRow;
        lastCursorCol_ = session.screen().CursorCol;
        haveSnapshot_ = true;
    }
    bool connected() const { return session.connection().isConnected(); }
    // What the socket has not taken (yet, or before the connection went).
    qsizetype unsent() const {
        return connected() ? session.connection().sendWaiting() : session.connection().unsentAtClose();
    }
    std::optional<QString> nextAnswer() {
        if (answered_ >= settings_.answers.size())
            return std::nullopt;
        return settings_.answers[answered_++];
    }
    const RunSettings& settings() const { return settings_; }
    void keepSessionNote(const QString& text) { sessionNote_ = text; }

private:
    // CONNECT: a host text that names no host (CONNECT *PROMPT) would open the connect dialog.
    void connectFromMacro(const QByteArray& hostText) {
        if (session.reconnectTo(hostText) == TerminalSession::ConnectOutcome::NoHost)
            end(ExitNeedsPerson, QStringLiteral("CONNECT *PROMPT needs a person to name the host") + where());
    }
    QString timeoutReason() const;
    // What the screen's message line (row 24) holds, for a reason that says what was on screen.
    QString messageLine() const;
    int fileLine(const MacroInterpreter::Frame& frame) const;
    bool readMacroFile(QString* problem);
    void hostNotReading(qsizetype waiting);
    // After the macro: waits, within the time limit, until the socket has taken everything sent.
    void drainSendQueue();
    // A run that left bytes unsent did not do what it says it did.
    void settleUnsent(qsizetype unsent);

    friend class RunListener;

    const RunSettings& settings_;
    QByteArray macroFile_;
    QString sessionNote_;
    mutable QHash<QByteArray, QList<int>> lineNumbers_;
    bool ended_ = false;
    int code_ = ExitDone;
    QString reason_;
    int answered_ = 0;
    bool macroStarted_ = false;
    bool timeUp_ = false;
    bool notReading_ = false;
    QString notReadingWhere_;
    QString lostAfterEnd_;
    QList<QByteArray> lastScreen_;
    int lastCursorRow_ = 0;
    int lastCursorCol_ = 0;
    bool haveSnapshot_ = false;

public:
    QtEventPump pump;
    MacroUser macroUser{*this};
    RunListener listener{*this};
    WindowlessMacroView view;
    TerminalSession session{listener, pump};
    MacroInterpreter interpreter{session,
                                 session.screen(),
                                 [this](const QByteArray& hostText) { connectFromMacro(hostText); },
                                 view,
                                 macroUser,
                                 pump,
                                 SteadyClock::instance()};
};

void RunListener::sessionEnded(const ConnectFailure& failure, const QString& message) {
    // The user's own No: nobody here says No, but it would need no report either.
    if (failure.silent())
        return;
    // A sign-off: the host answers the macro's last SEND by closing the connection.
    if (run_.atLastSend() && failure.lost()) {
        run_.end(ExitDone,
                 QStringLiteral("The host closed the connection after the macro's last statement."));
        return;
    }
    if (run_.ended())
        run_.lostAfterEnd(oneLine(message));
    run_.end(ExitConnection, oneLine(message) + run_.where());
}

void RunListener::connectFailed(const ConnectFailure& failure, const QString& message) {
    sessionEnded(failure, message);
}

void RunListener::connectionLost(const ConnectFailure& failure, const QString& message) {
    sessionEnded(failure, message);
}

void RunListener::trustNotStored(const QString& text) {
    run_.end(ExitConnection, oneLine(text) + run_.where());
}

void RunListener::notice(const QString& text) {
    run_.keepSessionNote(text);
}

// Nobody here can answer whether to keep waiting, and waiting on would only end in the time limit
// with the bytes still unsent.
void RunListener::sendStalled(qsizetype waiting) {
    run_.hostNotReading(waiting);
}

void RunListener::certificateNeedsDecision(const CertificateQuestion& question) {
    if (trustedByFingerprint(run_.settings().trust, question)) {
        run_.session.trustAndConnect(TrustChoice::Once);
        return;
    }
    run_.end(ExitUntrusted, untrustedReason(question));
}

void RunUser::endForQuestion(const QString& question) {
    run_.end(ExitNeedsPerson, QStringLiteral("A question needs a person: ") + question + run_.where());
}

bool RunUser::confirm(const QString& text) {
    endForQuestion(text);
    return false;
}

int RunUser::choose(const QString& text, const QStringList& answers) {
    endForQuestion(text);
    // An empty list gives index 0 instead of -1.
    return static_cast<int>(std::max<qsizetype>(0, answers.size() - 1));
}

void MacroUser::error(const QString& text) {
    run_.end(ExitInvalid, oneLine(text) + run_.where());
}

void MacroUser::info(const QString& text) {
    if (run_.settings().pauseContinues)
        return;
    run_.end(ExitNeedsPerson, oneLine(text) + run_.where() +
                                  QStringLiteral(": nobody to click OK (--pause continue goes on)"));
}

std::optional<QString> MacroUser::input(const QString&, const QString& prompt, const QString&, InputKind) {
    if (std::optional<QString> answer = run_.nextAnswer())
        return answer;
    run_.end(ExitNeedsPerson, QStringLiteral("INPUT %1 has no answer left (give --input or --input-env)%2")
                                  .arg(prompt, run_.where()));
    return std::nullopt;
}

void RunListener::screenChanged(bool) {
    if (run_.connected())
        run_.snapshot();
}

int Run::fileLine(const MacroInterpreter::Frame& frame) const {
    const QByteArray key = macrofile::lookupKey(frame.name);
    auto found = lineNumbers_.find(key);
    if (found == lineNumbers_.end())
        found = lineNumbers_.insert(key, macrofile::scan(macroFile_, key).lineNumbers);
    return found->value(frame.line - 1, 0);
}

QString Run::where() const {
    const std::vector<MacroInterpreter::Frame>& frames = interpreter.frames();
    QString text;
    for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
        if (f->line < 1)
            continue;
        text += text.isEmpty() ? QStringLiteral(" (") : QStringLiteral(", called from ");
        text += QStringLiteral("line %1 of macro %2").arg(f->line).arg(bytes::fromAnsi(f->name));
        if (const int line = fileLine(*f); line > 0)
            text += QStringLiteral(", %1 line %2").arg(settings_.macroFileName).arg(line);
    }
    return text.isEmpty() ? text : text + QLatin1Char(')');
}

bool Run::atLastSend() const {
    const std::vector<MacroInterpreter::Frame>& frames = interpreter.frames();
    if (frames.empty())
        return false;
    for (const MacroInterpreter::Frame& f : frames)
        if (f.line != f.count)
            return false;
    return commandWord(frames.back().statement) == "SEND";
}

QString Run::timeoutReason() const {
    const QString limit = QStringLiteral("The time limit of %1 s passed").arg(settings_.timeoutText);
    const std::vector<MacroInterpreter::Frame>& frames = interpreter.frames();
    if (!macroStarted_)
        return limit + QStringLiteral(" while connecting to ") + bytes::fromAnsi(settings_.host);
    if (frames.empty() || frames.back().line < 1)
        return limit + QStringLiteral(" while the macro started");
    const QByteArray statement = frames.back().statement;
    const qsizetype blank = (statement + ' ').indexOf(' ');
    const QByteArray word = commandWord(statement);
    const QByteArray argument = bytes::trimmed(statement.mid(blank + 1));
    QString what;
    if (word == "WAIT") {
        const qsizetype gap = argument.indexOf(' ');
        const ScreenBuffer& screen = session.screen();
        const RowCol at = parseRowCol(argument.left(gap + 1), screen.rows(), screen.cols());
        const QByteArray text = argument.mid(gap + 1);
        if (at.row > 0) {
            // What stands there instead, as many cells as the text covers.
            QByteArray shown;
            const int cols = screen.cols();
            const int first = (at.row - 1) * cols + (at.col - 1);
            for (int k = first; k < std::min<int>(first + int(text.size()), screen.rows() * cols); ++k) {
                const QByteArray cell = screen.text(k % cols, k / cols);
                shown += cell.isEmpty() ? QByteArray(" ") : cell;
            }
            what = QStringLiteral("waiting for %1 at row %2, column %3; the screen there holds %4")
                       .arg(quoted(text))
                       .arg(at.row)
                       .arg(at.col)
                       .arg(quoted(shown));
        }
    } else if (word == "SEND") {
        what = session.lastReceiveMs() > 0 ? QStringLiteral("waiting for the host to finish its answer")
                                           : QStringLiteral("waiting for the host's answer");
    } else if (word == "CONNECT") {
        what = QStringLiteral("connecting");
    }
    QString text = limit + QStringLiteral(" at ") + bytes::fromAnsi(statementForMessage(statement)) + where();
    if (!what.isEmpty())
        text += QStringLiteral(": ") + what;
    return text + QStringLiteral("; ") + messageLine();
}

QString Run::messageLine() const {
    const int row = session.screen().rows();
    QByteArray line = screenLine(session.screen(), row - 1);
    while (line.endsWith(' '))
        line.chop(1);
    if (line.isEmpty())
        return QStringLiteral("the message line (row %1) is blank").arg(row);
    return QStringLiteral("the message line (row %1) holds ").arg(row) + quoted(line);
}

void Run::hostNotReading(qsizetype waiting) {
    if (notReading_)
        return;
    notReading_ = true;
    notReadingWhere_ = where();
    end(ExitConnection,
        QStringLiteral("The host is not reading what corvane-run sends; %1 bytes are waiting").arg(waiting) +
            notReadingWhere_);
}

void Run::drainSendQueue() {
    // Every wait of the pump returns now that the run has ended; the socket's notifiers and the
    // time limit are events of the Qt loop all the same, and each of them wakes this one.
    while (!timeUp_ && !notReading_ && connected() && session.connection().sendWaiting() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Run::settleUnsent(qsizetype unsent) {
    if (unsent <= 0)
        return;
    const QString left = QStringLiteral("%1 bytes were left unsent").arg(unsent);
    // The count of the question was that of its moment; this one is final.
    if (notReading_) {
        code_ = ExitConnection;
        reason_ =
            QStringLiteral("The host is not reading what corvane-run sends; ") + left + notReadingWhere_;
        return;
    }
    if (code_ != ExitDone) {
        reason_ += QStringLiteral("; ") + left;
        return;
    }
    code_ = ExitConnection;
    if (timeUp_)
        reason_ = QStringLiteral("The macro ended, but the host had not taken everything sent when the time "
                                 "limit of %1 s passed: ")
                      .arg(settings_.timeoutText) +
                  left;
    else
        reason_ = QStringLiteral("The macro ended, but the connection was lost before everything sent had "
                                 "gone out (%1): ")
                      .arg(lostAfterEnd_) +
                  left;
}

bool Run::readMacroFile(QString* problem) {
    QFile file(settings_.macroFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // Saying "not found" of a macro whose file is missing or unreadable would send the
        // operator looking for the macro, not for the file.
        if (QFileInfo::exists(settings_.macroFileName) || QFileInfo(settings_.macroFileName).isSymLink())
            *problem = QStringLiteral("The macro file %1 cannot be read: %2")
                           .arg(settings_.macroFileName, file.errorString());
        else
            *problem = QStringLiteral("The macro file %1 does not exist").arg(settings_.macroFileName);
        return false;
    }
    macroFile_ = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *problem = QStringLiteral("The macro file %1 cannot be read: %2")
                       .arg(settings_.macroFileName, file.errorString());
        return false;
    }
    return true;
}

RunReport Run::execute() {
    QElapsedTimer elapsed;
    elapsed.start();
    RunReport report;
    report.host = settings_.host;

    const QByteArray key = macrofile::lookupKey(settings_.macro);
    QString problem;
    bool found = false;
    if (readMacroFile(&problem)) {
        for (const QByteArray& name : macrofile::scan(macroFile_, QByteArray()).names)
            found = found || macrofile::lookupKey(name) == key;
    }
    if (!found) {
        end(ExitInvalid, problem.isEmpty()
                             ? QStringLiteral("Macro %1 not found in %2")
                                   .arg(bytes::fromAnsi(settings_.macro), settings_.macroFileName)
                             : problem);
    } else {
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, [this] {
            timeUp_ = true;
            end(ExitTimeout, sessionNote_.isEmpty() ? timeoutReason()
                                                    : timeoutReason() + QStringLiteral("; ") + sessionNote_);
        });
        deadline.start(
            static_cast<int>(std::min<qint64>(settings_.timeoutMs, std::numeric_limits<int>::max())));

        if (session.connectTo(settings_.host) != TerminalSession::ConnectOutcome::Connected && !ended())
            end(ExitConnection, QStringLiteral("Unable to connect to ") + bytes::fromAnsi(settings_.host));
        if (!ended() && !connected())
            end(ExitConnection, QStringLiteral("Unable to connect to ") + bytes::fromAnsi(settings_.host));
        if (!ended()) {
            macroStarted_ = true;
            interpreter.RunMacro(settings_.macro);
        }
        if (!ended())
            end(ExitDone, QStringLiteral("The macro ran to its end."));
        if (code_ == ExitDone)
            drainSendQueue();
        deadline.stop();
    }
    const qsizetype unsent = this->unsent();
    settleUnsent(unsent);

    const bool live = connected() || !haveSnapshot_;
    if (live) {
        report.screen.clear();
        for (int row = 0; row < session.screen().rows(); ++row)
            report.screen.append(screenLine(session.screen(), row));
    } else {
        report.screen = lastScreen_;
    }
    report.cursorRow = (live ? session.screen().CursorRow : lastCursorRow_) + 1;
    report.cursorCol = (live ? session.screen().CursorCol : lastCursorCol_) + 1;
    report.exitCode = code_;
    report.reason = reason_;
    if (code_ == ExitDone && settings_.expect) {
        QByteArray all;
        for (const QByteArray& line : report.screen)
            all += line;
        if (!all.contains(*settings_.expect)) {
            report.exitCode = ExitExpect;
            report.reason =
                QStringLiteral("The final screen does not hold %1").arg(quoted(*settings_.expect));
        }
    }
    session.connection().close();
    // Only what the socket took counts as sent.
    report.sent = session.bytesSent() - std::min<quint64>(session.bytesSent(), static_cast<quint64>(unsent));
    report.received = session.bytesReceived();
    report.seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    return report;
}

} // namespace

QByteArray RunReport::json() const {
    QJsonObject o;
    o.insert(QStringLiteral("host"), bytes::fromAnsi(host));
    o.insert(QStringLiteral("exit"), exitCode);
    o.insert(QStringLiteral("reason"), reason);
    o.insert(QStringLiteral("seconds"), std::round(seconds * 1000) / 1000);
    QJsonArray lines;
    for (const QByteArray& line : screen)
        lines.append(bytes::fromAnsi(line));
    o.insert(QStringLiteral("screen"), lines);
    o.insert(QStringLiteral("cursor"),
             QJsonObject{{QStringLiteral("row"), cursorRow}, {QStringLiteral("col"), cursorCol}});
    o.insert(QStringLiteral("sent"), static_cast<qint64>(sent));
    o.insert(QStringLiteral("received"), static_cast<qint64>(received));
    return terminaltext::jsonWithControlsEscaped(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QByteArray RunReport::screenText() const {
    QByteArray out;
    // A host may put any byte on its screen; the operator's terminal must not act on one.
    for (const QByteArray& line : screen)
        out += terminaltext::visible(bytes::fromAnsi(line)).toUtf8() + '\n';
    return out;
}

RunReport runUnattended(const RunSettings& settings) {
    TraceProblems traceProblems;
    const std::unique_ptr<SessionTrace> trace = startSessionTrace(settings.trace, traceProblems);
    Run run(settings);
    run.session.setRecorder(trace.get());
    std::optional<TerminationSignals> stopSignals;
    if (settings.stopOnSignals) {
        stopSignals.emplace();
        stopSignals->onSignal = [&run](int signal) {
            run.end(ExitInterrupted,
                    QStringLiteral("Stopped by %1").arg(TerminationSignals::name(signal)) + run.where());
        };
    }
    RunReport report = run.execute();
    stopSignals.reset();
    run.session.setRecorder(nullptr);
    return report;
}

} // namespace runner
