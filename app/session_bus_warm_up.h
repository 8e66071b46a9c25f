#pragma once

#include <thread>

// The toolkit's accessibility bridge asks for the desktop's session bus when the first widget is
// shown, and the window waits for the answer. Where the environment names no bus (ssh -X, a bare
// X server) the answer is the bus library's search for one, which starts a helper program and
// waits for it: milliseconds of every start-up. Asked once from a thread of its own while the
// window is being built, the answer is ready when the bridge asks: the toolkit keeps the
// connection, made or failed, for the whole program. The thread is joined on destruction.
class SessionBusWarmUp {
public:
    SessionBusWarmUp();
    ~SessionBusWarmUp();
    SessionBusWarmUp(const SessionBusWarmUp&) = delete;
    SessionBusWarmUp& operator=(const SessionBusWarmUp&) = delete;

    // Whether it asked: only on the desktop platforms, whose bridge asks too.
    bool started() const { return thread_.joinable(); }

private:
    std::thread thread_;
};
