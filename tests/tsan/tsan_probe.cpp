// A deliberate data race, for make tsan: a worker thread keeps writing a plain int that a slot run
// by the Qt event loop reads, as a reader thread and the user-interface thread would race if they
// shared a member without a lock. ThreadSanitizer must report it with the project's suppressions
// in force, so that the suppression file can never again hide a race of ours behind Qt's frames
// in the stack.
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

int sharedCounter = 0; // deliberately unguarded

__attribute__((noinline)) void bumpCounter() {
    ++sharedCounter;
}

__attribute__((noinline)) int readCounter() {
    return sharedCounter;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::atomic<bool> stop{false};
    std::thread writer([&stop] {
        while (!stop.load(std::memory_order_relaxed))
            bumpCounter();
    });
    QTimer::singleShot(20, &app, [&] {
        for (int i = 0; i < 1000; ++i)
            std::printf("%s", readCounter() < 0 ? "?" : "");
        stop = true;
        app.quit();
    });
    app.exec();
    writer.join();
    std::printf("tsan_probe: done\n");
    return 0;
}
