#include "common/termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int SignalCount = sizeof(Signals) / sizeof(Signals[0]);

// The handler can reach nothing but globals; only one object installs it at a time.
int signalPipe[2] = {-1, -1};
struct sigaction formerActions[SignalCount];

void onTerminationSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a byte that wakes the loop; nothing more to do then.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without a pipe the signals keep their default effect: the program ends as before.
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the second signal of a kind ends the program at once, as without this object.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int i = 0; i < SignalCount; ++i) {
        sigaction(Signals[i], &action, &formerActions[i]);
        // A signal ignored by whoever started the program (nohup, a background job's SIGINT) stays
        // ignored: they meant the program to outlive it.
        if (formerActions[i].sa_handler == SIG_IGN)
            sigaction(Signals[i], &formerActions[i], nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    if (signalPipe[0] < 0)
        return;
    for (int i = 0; i < SignalCount; ++i)
        sigaction(Signals[i], &formerActions[i], nullptr);
    notifier_.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TerminationSignals::drain() {
    unsigned char received[16];
    ssize_t n;
    while ((n = ::read(signalPipe[0], received, sizeof received)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            if (onSignal)
                onSignal(received[i]);
    }
}

QString TerminationSignals::name(int signal) {
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}
