// corvane-key-to-pixels-local: key press to the typed character's pixels, for a terminal that draws
// what is typed into an input field itself (the 5250 mode) instead of waiting for the host's echo.
//
//   corvane-key-to-pixels-local --host-port PORT --cursor RR/CC --workdir DIR [--presses N]
//                               [--back KEYSYM] -- COMMAND...
//
// COMMAND starts the terminal; each {PORT} in it is replaced by the loopback port the terminal is to
// connect to. There the benchmark relays every byte both ways to the host listening on
// 127.0.0.1:PORT (corvane-demohost) and counts what the terminal sends, so a press that went to the
// host is seen as such: a field edited locally sends nothing until an AID key.
//
// It finds the terminal's window, waits until the caption shows the cursor at RR/CC (the input field
// the host's panel puts it in), gives the window the focus and waits for its pixels to be still. A
// first letter, not counted, finds the cursor cell: the rows and columns whose pixels it changed,
// nearest the cursor's row (the character drawn at RR/CC and the cursor moved on to the next cell).
// Then, N times, a letter ("a" and "s" in turn, so the cell's pixels change each time) pressed
// through XTEST and timed from the press until the pixels of that cell change, and a Backspace that
// puts the cursor back (--back names another key for that, Left say). After each the caption must
// show the cursor one column on (letter) or back at RR/CC (Backspace), so every press stays a local
// edit of the first two positions of the field, whatever its length. Only the letters are timed.
//
// Prints one line of key=value pairs, as the shared measuring tool (termperf) does:
//   mode=keylocal cell_box=WxH+X+Y pixels_n=N pixels_median=MS pixels_p99=MS pixels_max=MS
//   pixels_min=MS caption_n=N caption_median=MS ... lost=N sent_letters=BYTES sent_backspaces=BYTES
// (caption: from the press until the server reported the caption's change, which the window makes
// while it takes the key, before it paints)
// or mode=keylocal error="..." with exit status 1 when it could not measure; 2 for a wrong command
// line.
#include "bench/e2e/child_process.h"
#include "bench/e2e/loopback.h"
#include "bench/e2e/x_display.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <random>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace e2ebench {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Options {
    int hostPort = 0;
    int row = 0;
    int col = 0;
    int presses = 200;
    // The key that puts the cursor back after each letter.
    std::string back = "BackSpace";
    std::string workdir;
    std::vector<std::string> command;
};

[[noreturn]] void die(const std::string& why) {
    std::string quoted;
    for (char c : why)
        quoted += c == '"' ? '\'' : c;
    std::printf("mode=keylocal error=\"%s\"\n", quoted.c_str());
    std::fflush(stdout);
    std::exit(1);
}

// The cursor of the caption ("... 06/53 ..."), row and column; nothing while it shows none.
std::optional<std::pair<int, int>> captionCursor(const std::string& caption) {
    static const std::regex cursor(R"((^|[^0-9/])(\d\d)/(\d\d)([^0-9/]|$))");
    std::smatch m;
    if (!std::regex_search(caption, m, cursor))
        return std::nullopt;
    return std::make_pair(std::atoi(m[2].str().c_str()), std::atoi(m[3].str().c_str()));
}

// Carries the bytes between the terminal and the host on a thread of its own, counting what the
// terminal sends. It ends when either side closes, and closes the other then.
class Relay {
public:
    Relay(Fd terminal, Fd host) : terminal_(std::move(terminal)), host_(std::move(host)) {
        if (::pipe2(wake_, O_CLOEXEC) != 0)
            wake_[0] = wake_[1] = -1;
        thread_ = std::thread([this] { run(); });
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    ~Relay() {
        if (wake_[1] >= 0) {
            const char stop = 0;
            [[maybe_unused]] const ssize_t n = ::write(wake_[1], &stop, 1);
        }
        thread_.join();
        for (int fd : wake_)
            if (fd >= 0)
                ::close(fd);
    }

    long sentByTerminal() const { return sent_.load(); }

private:
    void run() {
        std::vector<char> buffer(64 * 1024);
        pollfd p[3] = {{terminal_.get(), POLLIN, 0}, {host_.get(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (;;) {
            if (::poll(p, wake_[0] >= 0 ? 3 : 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (p[2].revents)
                break;
            bool open = true;
            for (int side = 0; side < 2 && open; ++side) {
                if (!p[side].revents)
                    continue;
                const ssize_t n = ::recv(p[side].fd, buffer.data(), buffer.size(), 0);
                if (n < 0 && errno == EINTR)
                    continue;
                open =
                    n > 0 && sendAll(p[1 - side].fd, std::string_view(buffer.data(), static_cast<size_t>(n)));
                if (open && side == 0)
                    sent_ += n;
            }
            if (!open)
                break;
        }
        ::shutdown(terminal_.get(), SHUT_RDWR);
        ::shutdown(host_.get(), SHUT_RDWR);
    }

    Fd terminal_;
    Fd host_;
    int wake_[2] = {-1, -1};
    std::atomic<long> sent_{0};
    std::thread thread_;
};

// Waits until the window's pixels stay the same over a few reads in a row: the paints of what came
// before are over. The whole window, so a late paint anywhere counts.
XDisplay::Picture waitStill(XDisplay& x, Window w, int width, int height) {
    const Clock::time_point deadline = Clock::now() + seconds(10);
    XDisplay::Picture last = x.pixels(w, 0, 0, width, height);
    Clock::time_point sameSince = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
        XDisplay::Picture now = x.pixels(w, 0, 0, width, height);
        if (now.empty())
            die("the window's pixels cannot be read");
        if (now.data != last.data) {
            last = std::move(now);
            sameSince = Clock::now();
        } else if (Clock::now() - sameSince >= milliseconds(150)) {
            return last;
        }
    }
    die("the window's pixels did not come to rest within 10 s");
}

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The changed pixels between two pictures of the window fall in bands of rows: the cursor cell's
// (the character and the cursor), and possibly others (a status the window draws of its own). The
// band nearest the cursor's row of a 24-row grid is the cell's; its columns are those that changed
// there.
std::optional<Box> cursorCell(const XDisplay::Picture& before, const XDisplay::Picture& after, int row) {
    std::vector<std::pair<int, int>> bands; // first and last row of each run of changed rows
    for (int y = 0; y < before.height; ++y) {
        bool changed = false;
        for (int x = 0; x < before.width && !changed; ++x)
            changed = before.differsAt(after, x, y);
        if (!changed)
            continue;
        if (!bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
    }
    if (bands.empty())
        return std::nullopt;
    const double expectedY = (row - 0.5) * before.height / 24.0;
    const auto nearest = std::min_element(bands.begin(), bands.end(), [&](const auto& a, const auto& b) {
        return std::abs((a.first + a.second) / 2.0 - expectedY) <
               std::abs((b.first + b.second) / 2.0 - expectedY);
    });
    Box box{before.width, nearest->first, 0, nearest->second - nearest->first + 1};
    int right = -1;
    for (int y = nearest->first; y <= nearest->second; ++y)
        for (int x = 0; x < before.width; ++x)
            if (before.differsAt(after, x, y)) {
                box.x = std::min(box.x, x);
                right = std::max(right, x);
            }
    box.width = right - box.x + 1;
    return box;
}

// NAME_n, NAME_median, NAME_p99, NAME_max and NAME_min, as the shared tool prints them.
void printStats(const char* name, const std::vector<double>& v) {
    std::printf(" %s_n=%zu", name, v.size());
    if (!v.empty())
        std::printf(" %s_median=%.3f %s_p99=%.3f %s_max=%.3f %s_min=%.3f", name, median(v), name,
                    percentile(v, 0.99), name, *std::max_element(v.begin(), v.end()), name,
                    *std::min_element(v.begin(), v.end()));
}

std::string position(int row, int col) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d", row, col);
    return text;
}

int measure(const Options& o) {
    XDisplay x;
    if (!x.error().empty())
        die(x.error());
    Listener listener;
    if (!listener.error().empty())
        die("cannot listen on 127.0.0.1");
    const uint16_t port = listener.port();
    std::vector<std::string> command = o.command;
    for (std::string& arg : command)
        for (size_t at; (at = arg.find("{PORT}")) != std::string::npos;)
            arg.replace(at, 6, std::to_string(port));
    ChildProcess terminal(command, o.workdir, "terminal.log");
    if (!terminal.started())
        die(command[0] + " did not start");

    // Accepted in short slices, so a terminal that ends at once is reported at once.
    Fd accepted;
    for (const Clock::time_point by = Clock::now() + seconds(15); !accepted.valid() && Clock::now() < by;) {
        accepted = listener.acceptSocket(Clock::now() + milliseconds(100));
        if (!accepted.valid() && terminal.waitExit(Clock::now()))
            die(command[0] + " ended before it connected (see terminal.log)");
    }
    if (!accepted.valid())
        die(command[0] + " did not connect within 15 s (see terminal.log)");
    Fd host = connectLoopback(static_cast<uint16_t>(o.hostPort));
    if (!host.valid())
        die("no host listens on 127.0.0.1:" + std::to_string(o.hostPort));
    Relay relay(std::move(accepted), std::move(host));

    const std::optional<Window> found = x.findWindow(terminal.pid(), Clock::now() + seconds(15));
    if (!found)
        die("no window of " + command[0] + " appeared");
    const Window w = *found;
    const auto cursorAt = [](int row, int col) {
        return [row, col](const std::string& caption) {
            return captionCursor(caption) == std::make_pair(row, col);
        };
    };
    if (!x.waitCaption(w, cursorAt(o.row, o.col), Clock::now() + seconds(15)))
        die("the caption never showed the cursor at " + position(o.row, o.col) + "; it shows \"" +
            x.caption(w) + "\"");
    x.focus(w);
    const std::optional<std::pair<int, int>> size = x.size(w);
    if (!size)
        die("the window's size cannot be read");
    const auto [width, height] = *size;

    const KeyCode letters[2] = {x.keyCode("a"), x.keyCode("s")};
    const KeyCode backspace = x.keyCode(o.back.c_str());
    if (!letters[0] || !letters[1] || !backspace)
        die("the keyboard map has no key for a, s or " + o.back);
    const auto tap = [&](KeyCode key) {
        x.fakeKey(key, true);
        x.fakeKey(key, false);
    };
    const auto expectCursor = [&](int col, const char* after) {
        if (!x.waitCaption(w, cursorAt(o.row, col), Clock::now() + seconds(3)))
            die(std::string("after ") + after + " the caption does not show the cursor at " +
                position(o.row, col) + ": \"" + x.caption(w) + "\"");
    };

    // The first letter finds the cell; the Backspace after it puts the cursor back.
    const XDisplay::Picture before = waitStill(x, w, width, height);
    tap(letters[0]);
    expectCursor(o.col + 1, "the first letter");
    const XDisplay::Picture after = waitStill(x, w, width, height);
    const std::optional<Box> box = cursorCell(before, after, o.row);
    if (!box)
        die("the first letter changed no pixel of the window");
    tap(backspace);
    expectCursor(o.col, "the first Backspace");
    waitStill(x, w, width, height);

    // One press: from the press until the cell's pixels change; false when they did not in 1 s.
    // Also the moment the caption changed, which the window does while it takes the key, before
    // it paints: what of the time is the key's handling and what the painting.
    const auto timedPress = [&](KeyCode key, double& ms, std::optional<double>& captionMs) {
        const XDisplay::Picture base = x.pixels(w, box->x, box->y, box->width, box->height);
        x.captionChanges(w);
        captionMs.reset();
        const Clock::time_point pressed = Clock::now();
        x.fakeKey(key, true);
        bool changed = false;
        for (;;) {
            changed = x.pixels(w, box->x, box->y, box->width, box->height).data != base.data;
            const Clock::time_point now = Clock::now();
            ms = msBetween(pressed, now);
            if (!captionMs && x.captionChanges(w) > 0)
                captionMs = ms;
            if (changed || now >= pressed + seconds(1))
                break;
        }
        while (changed && !captionMs && Clock::now() < pressed + seconds(1)) {
            if (x.captionChanges(w) > 0)
                captionMs = msBetween(pressed, Clock::now());
            else
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        x.fakeKey(key, false);
        return changed;
    };
    // Spaced as a quick typist's presses, and as the shared tool spaces its own, so one press's
    // paint is over before the next.
    std::minstd_rand spacing(42);
    const auto pause = [&] { std::this_thread::sleep_for(milliseconds(30 + spacing() % 20)); };

    constexpr int WarmUp = 5;
    std::vector<double> samples;
    std::vector<double> captionSamples;
    int lost = 0;
    long sentLetters = 0;
    long sentBackspaces = 0;
    for (int k = 0; k < WarmUp + o.presses; ++k) {
        const bool counted = k >= WarmUp;
        long sent = relay.sentByTerminal();
        double ms = 0;
        std::optional<double> captionMs;
        // Never the letter typed at that position before (the first is the finding letter's
        // "a"): the Backspace need not blank the cell, so the same letter again could leave it as
        // it was.
        const bool drawn = timedPress(letters[(k + 1) % 2], ms, captionMs);
        expectCursor(o.col + 1, "a letter");
        if (counted) {
            if (captionMs)
                captionSamples.push_back(*captionMs);
            if (drawn)
                samples.push_back(ms);
            else
                ++lost;
        }
        pause();
        // What a press sent has arrived by now, the terminal having drawn its answer.
        if (counted)
            sentLetters += relay.sentByTerminal() - sent;
        sent = relay.sentByTerminal();
        // Untimed, and not waited for in pixels: the caption says where the cursor is, and the
        // next letter's pixels change whether or not the cursor's move was drawn.
        tap(backspace);
        expectCursor(o.col, "a Backspace");
        pause();
        if (counted)
            sentBackspaces += relay.sentByTerminal() - sent;
    }
    terminal.stop();

    std::printf("mode=keylocal cell_box=%dx%d+%d+%d", box->width, box->height, box->x, box->y);
    printStats("pixels", samples);
    printStats("caption", captionSamples);
    std::printf(" lost=%d sent_letters=%ld sent_backspaces=%ld\n", lost, sentLetters, sentBackspaces);
    return 0;
}

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    int i = 1;
    for (; i < argc && std::string(argv[i]) != "--"; i += 2) {
        if (i + 1 >= argc)
            return std::nullopt;
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--host-port")
            o.hostPort = std::atoi(value.c_str());
        else if (name == "--presses")
            o.presses = std::max(1, std::atoi(value.c_str()));
        else if (name == "--back")
            o.back = value;
        else if (name == "--workdir")
            o.workdir = value;
        else if (name == "--cursor") {
            if (std::sscanf(value.c_str(), "%2d/%2d", &o.row, &o.col) != 2)
                return std::nullopt;
        } else
            return std::nullopt;
    }
    for (++i; i < argc; ++i)
        o.command.emplace_back(argv[i]);
    if (o.hostPort <= 0 || o.hostPort > 65535 || o.row < 1 || o.row > 24 || o.col < 1 || o.col > 79 ||
        o.workdir.empty() || o.command.empty())
        return std::nullopt;
    return o;
}

} // namespace
} // namespace e2ebench

int main(int argc, char** argv) {
    const std::optional<e2ebench::Options> o = e2ebench::parse(argc, argv);
    if (!o) {
        std::fprintf(stderr,
                     "usage: %s --host-port PORT --cursor RR/CC --workdir DIR [--presses N] [--back KEYSYM]\n"
                     "       -- COMMAND...\n",
                     argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return e2ebench::measure(*o);
}
