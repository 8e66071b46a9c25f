#pragma once

#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP, taken into the event loop, so that a program asked to stop ends the
// way its own exit does: the session closed, the trace written to its end, no file left half
// written. The handler only writes the signal's number into a pipe, which is safe inside a signal
// handler; a notifier on the pipe's other end calls onSignal from the event loop, on the thread
// that made this object, inside any dialog or wait that runs the loop. Each signal is taken so
// once: a second one of the same kind has its default effect, so a program whose event loop no
// longer turns can still be stopped. A signal the program was started with ignored (nohup) stays
// ignored. One object at a time; its end puts the former handlers back.
class TerminationSignals {
public:
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Called from the event loop with the signal's number, once per signal received.
    std::function<void(int signal)> onSignal;

    // "SIGTERM", "SIGINT", "SIGHUP".
    static QString name(int signal);

private:
    void drain();

    std::unique_ptr<QSocketNotifier> notifier_;
};
