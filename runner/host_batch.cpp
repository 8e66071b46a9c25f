#include "runner/host_batch.h"

#include "common/bytes.h"
#include "common/terminal_text.h"
#include "common/text_file.h"
#include "runner/unattended_run.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace runner {

namespace {

// A child that has not ended this long after its own time limit is stopped from here: it can only
// be stuck outside its event loop.
constexpr int GraceMs = 10'000;
// Children asked to stop by an interrupt get this long before they are killed.
constexpr int StopMs = 3'000;

// At namespace scope because a signal handler gets no context pointer; -1 marks a closed end.
int signalPipe[2] = {-1, -1};

// Only calls write, which is allowed in a signal handler; the real work happens in the notifier
// that reads the other end.
void onStopSignal(int) {
    const char byte = 1;
    // Nothing to do about a full pipe: one byte in it is enough.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Held through a unique_ptr so its address stays the same when running_ grows or shrinks: the
// signal handlers of the process and the watchdog capture it as a raw pointer. overdue tells a
// kill by the watchdog from a crash.
struct Child {
    QByteArray host;
    std::unique_ptr<QProcess> process;
    std::unique_ptr<QTimer> watchdog;
    QElapsedTimer started;
    bool overdue = false;
};

class Batch {
public:
    Batch(const RunOptions& options, const QList<QByteArray>& hosts, const QString& program, FILE* out)
        : options_(options), waiting_(hosts), program_(program), out_(out), total_(int(hosts.size())) {}

    int run();

private:
    void startMore();
    void start(const QByteArray& host);
    void finished(Child* child);
    void interrupt();
    // Flushed after each line, so a reader on a pipe sees a host's result when it ends and not
    // when a buffer fills.
    void emitLine(const QByteArray& line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), out_);
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    void finishIfDone();

    // A reference: the options must outlive the batch.
    const RunOptions& options_;
    QList<QByteArray> waiting_;
    const QString program_;
    FILE* out_;
    const int total_;
    std::vector<std::unique_ptr<Child>> running_;
    // Hosts whose child ended after an interrupt; finishIfDone adds those that were never started.
    QList<QByteArray> unfinished_;
    QMap<int, int> codes_;
    int highest_ = ExitDone;
    bool interrupted_ = false;
    QEventLoop loop_;
    QElapsedTimer clock_;
    QTimer killTimer_;
};

int Batch::run() {
    clock_.start();
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return ExitUsage;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt {
    }, oldTerm{}, oldHup{};
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    sigaction(SIGHUP, &action, &oldHup);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [this] {
        char drain[16];
        while (::read(signalPipe[0], drain, sizeof drain) > 0) {
        }
        interrupt();
    });
    killTimer_.setSingleShot(true);
    QObject::connect(&killTimer_, &QTimer::timeout, [this] {
        for (const auto& child : running_)
            child->process->kill();
    });

    QTimer::singleShot(0, [this] {
        startMore();
        finishIfDone();
    });
    const int code = loop_.exec();

    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGHUP, &oldHup, nullptr);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
    return code;
}

void Batch::startMore() {
    // The conditions are tested afresh on each turn, since start can end a child, and so change
    // both lists, before it returns.
    while (!interrupted_ && !waiting_.isEmpty() && int(running_.size()) < options_.jobs)
        start(waiting_.takeFirst());
}

void Batch::start(const QByteArray& host) {
    auto child = std::make_unique<Child>();
    Child* c = child.get();
    c->host = host;
    c->process = std::make_unique<QProcess>();
    c->process->setProgram(program_);
    c->process->setArguments(childArguments(options_, host));
    // Each child says what went wrong on standard error, its host first ("corvane-run: HOST:
    // reason"), as a single run does; the reasons are in the JSON lines as well.
    c->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    c->process->setStandardInputFile(QProcess::nullDevice());
    // A group of its own, so a Ctrl+C at the terminal reaches only this process, which ends the
    // children and reports them; and the child ends should this process die without doing so.
    c->process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    QObject::connect(c->process.get(), &QProcess::finished, [this, c] { finished(c); });
    QObject::connect(c->process.get(), &QProcess::errorOccurred, [this, c](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            finished(c);
    });
    c->watchdog = std::make_unique<QTimer>();
    c->watchdog->setSingleShot(true);
    QObject::connect(c->watchdog.get(), &QTimer::timeout, [c] {
        c->overdue = true;
        c->process->kill();
    });
    c->started.start();
    running_.push_back(std::move(child));
    c->watchdog->start(
        static_cast<int>(std::min<qint64>(options_.timeoutMs + GraceMs, std::numeric_limits<int>::max())));
    // Last: a program that cannot start is reported, and its Child gone, inside this call.
    c->process->start();
}

void Batch::finished(Child* c) {
    auto it = std::find_if(running_.begin(), running_.end(), [c](const auto& p) { return p.get() == c; });
    if (it == running_.end())
        return;
    std::unique_ptr<Child> child = std::move(*it);
    running_.erase(it);
    child->watchdog->stop();
    QObject::disconnect(child->process.get(), nullptr, nullptr, nullptr);

    if (interrupted_) {
        unfinished_.append(child->host);
    } else {
        const QByteArray output = child->process->readAllStandardOutput().trimmed();
        const QByteArray last = output.mid(output.lastIndexOf('\n') + 1);
        const QJsonDocument doc = QJsonDocument::fromJson(last);
        int code = 0;
        QByteArray line;
        if (!child->overdue && doc.isObject() && doc.object().value(QStringLiteral("exit")).isDouble()) {
            code = doc.object().value(QStringLiteral("exit")).toInt();
            line = last;
        } else {
            RunReport report;
            report.host = child->host;
            report.seconds = double(child->started.nsecsElapsed()) / 1e9;
            if (child->overdue) {
                report.exitCode = ExitTimeout;
                report.reason =
                    QStringLiteral("The run did not end within its time limit of %1 s and was stopped")
                        .arg(options_.timeoutText);
            } else if (child->process->error() == QProcess::FailedToStart) {
                report.exitCode = ExitNoReport;
                report.reason = QStringLiteral("%1 could not be started: %2")
                                    .arg(program_, child->process->errorString());
            } else {
                report.exitCode = ExitNoReport;
                report.reason = child->process->exitStatus() == QProcess::CrashExit
                                    ? QStringLiteral("The run ended without a report (it crashed)")
                                    : QStringLiteral("The run ended with exit code %1 but without a report")
                                          .arg(child->process->exitCode());
            }
            code = report.exitCode;
            line = report.json();
            // The child could not say it itself.
            std::fprintf(stderr, "corvane-run: %s: %s\n",
                         terminaltext::visible(bytes::fromAnsi(child->host)).toLocal8Bit().constData(),
                         terminaltext::visible(report.reason).toLocal8Bit().constData());
        }
        codes_[code] += 1;
        highest_ = std::max(highest_, code);
        emitLine(line);
    }
    // The process object may still be inside its own signal: let it go once control is back.
    child->process.release()->deleteLater();
    startMore();
    finishIfDone();
}

// A second signal changes nothing; in particular it does not restart the wait before the kill.
void Batch::interrupt() {
    if (interrupted_)
        return;
    interrupted_ = true;
    for (const auto& child : running_)
        child->process->terminate();
    killTimer_.start(StopMs);
    finishIfDone();
}

void Batch::finishIfDone() {
    // Over when no child runs and none is waiting, or when an interrupt means the waiting ones
    // will not start.
    if (!running_.empty() || (!waiting_.isEmpty() && !interrupted_))
        return;
    unfinished_ += waiting_;
    waiting_.clear();
    QJsonObject counts;
    for (auto it = codes_.cbegin(); it != codes_.cend(); ++it)
        counts.insert(QString::number(it.key()), it.value());
    QJsonArray unfinished;
    for (const QByteArray& host : unfinished_)
        unfinished.append(bytes::fromAnsi(host));
    const int code = interrupted_ ? ExitInterrupted : highest_;
    // "finished" counts hosts that got a result, failed runs included: 5 hosts with 2 unfinished
    // give 3. The seconds are rounded to milliseconds, so 1234567890 ns becomes 1.235.
    QJsonObject summary{
        {QStringLiteral("hosts"), total_},
        {QStringLiteral("finished"), total_ - int(unfinished_.size())},
        {QStringLiteral("exit"), code},
        {QStringLiteral("codes"), counts},
        {QStringLiteral("unfinished"), unfinished},
        {QStringLiteral("seconds"), std::round(double(clock_.nsecsElapsed()) / 1e6) / 1000},
    };
    emitLine(QJsonDocument(QJsonObject{{QStringLiteral("summary"), summary}}).toJson(QJsonDocument::Compact));
    if (interrupted_)
        std::fprintf(stderr, "corvane-run: interrupted; %d of %d hosts unfinished\n", int(unfinished_.size()),
                     total_);
    loop_.exit(code);
}

} // namespace

HostList readHostList(const QString& path) {
    HostList list;
    textfile::ReadStatus status = textfile::ReadStatus::Read;
    const std::optional<QList<QByteArray>> lines = textfile::readLines(path, &status);
    if (!lines) {
        list.error = status == textfile::ReadStatus::Missing ? QStringLiteral("%1: no such file").arg(path)
                                                             : QStringLiteral("%1 cannot be read").arg(path);
        return list;
    }
    return parseHostList(*lines, path);
}

HostList parseHostList(const QList<QByteArray>& lines, const QString& path) {
    HostList list;
    int number = 0;
    for (QByteArray line : lines) {
        ++number;
        // A comment starts with a "#" at the line's start or after a blank: a 5250 device name
        // may hold one (tn5250:DSP#1@as400a), and no host text held one before it.
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                line.truncate(i);
                break;
            }
        }
        // Checked before trimming, which would take control bytes off the ends unseen.
        std::optional<QString> problem = controlCharacterProblem(line);
        if (!problem) {
            line = bytes::trimmed(line);
            if (line.isEmpty())
                continue;
            problem = hostTextProblem(line);
        }
        if (problem) {
            // One arg() for all: a "%1" in the file's name or line must stay as it is.
            list.error = QStringLiteral("%1 line %2: %3 is not a host text: %4")
                             .arg(path, QString::number(number), shownHostText(line), *problem);
            list.hosts.clear();
            return list;
        }
        list.hosts.append(line);
    }
    if (list.hosts.isEmpty())
        list.error = QStringLiteral("%1 names no host").arg(path);
    return list;
}

int runHostBatch(const RunOptions& options, const QList<QByteArray>& hosts, const QString& program,
                 FILE* out) {
    Batch batch(options, hosts, program, out);
    return batch.run();
}

} // namespace runner
