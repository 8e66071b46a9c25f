#include "bench/e2e/host_stream.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace e2ebench {

namespace {

constexpr int Cols = 80;

void at(std::string& s, int row, int col) {
    s += "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
}

// Text cut or padded to exactly `width` columns, so no write runs past the end of its row.
void field(std::string& s, std::string_view text, size_t width) {
    text = text.substr(0, width);
    s += text;
    s.append(width - text.size(), ' ');
}

constexpr std::array<std::string_view, 8> Subsystems = {"QBATCH",  "QINTER", "QSYSWRK", "QSERVER",
                                                        "QUSRWRK", "QCMN",   "QSPL",    "QHTTPSVR"};
constexpr std::array<std::string_view, 6> Users = {"QSYS", "QUSER", "PAYROLL", "ACCTREC", "QTCP", "WEBADM"};
constexpr std::array<std::string_view, 6> Functions = {"PGM-QZDASOINIT", "CMD-WRKACTJOB", "PGM-QNPSERVS",
                                                       "DLY-60",         "PGM-QTMHHTTP",  "CMD-STRSBS"};
constexpr std::array<std::string_view, 6> Statuses = {"RUN", "DEQW", "TIMW", "SELW", "LCKW", "MSGW"};

void screen(std::string& s, int n) {
    char line[128];
    // Row 1: the heading, in highlight, with the system name and a changing clock.
    at(s, 1, 1);
    s += "\x1b[0;1m";
    std::snprintf(line, sizeof line, "%26sWork with Active Jobs%17sPUB400  %02d:%02d:%02d", "", "",
                  n / 3600 % 24, n / 60 % 60, n % 60);
    field(s, line, Cols);
    s += "\x1b[0m";
    at(s, 2, 1);
    s += "\x1b[2K";
    at(s, 3, 1);
    std::snprintf(line, sizeof line, "CPU %%:  %5.1f     Elapsed time:   00:%02d:%02d     Active jobs:   %4d",
                  (n * 37 % 1000) / 10.0, n / 60 % 60, n % 60, 180 + n % 97);
    field(s, line, Cols);
    at(s, 4, 1);
    s += "\x1b[2K";
    at(s, 5, 1);
    field(s, "Type options, press Enter.", Cols);
    at(s, 6, 1);
    field(s, "  2=Change   3=Hold   4=End   5=Work with   6=Release   7=Display message", Cols);
    at(s, 7, 1);
    s += "\x1b[2K";
    at(s, 8, 1);
    s += "\x1b[1m";
    field(s, "Opt  Subsystem/Job  User        Type  CPU %  Function        Status", Cols);
    s += "\x1b[0m";
    // Rows 9 to 19: the list, scrolled by one job per screen; the option field is underlined.
    for (int i = 0; i < 11; ++i) {
        const int job = n + i;
        at(s, 9 + i, 2);
        s += "\x1b[4m";
        s += (job % 13 == 0) ? "5 " : "  ";
        s += "\x1b[0m";
        std::snprintf(line, sizeof line, "  %c%-14.14s %-10.10s  %-4s %5.1f  %-15.15s %-6s",
                      job % 4 == 0 ? ' ' : '>', std::string(Subsystems[job % Subsystems.size()]).c_str(),
                      std::string(Users[job % Users.size()]).c_str(), job % 3 == 0 ? "SBS" : "BCH",
                      (job * 7 % 500) / 10.0, std::string(Functions[job % Functions.size()]).c_str(),
                      std::string(Statuses[job % Statuses.size()]).c_str());
        field(s, line, Cols - 3);
    }
    at(s, 20, 73);
    field(s, n % 5 == 0 ? "Bottom" : "More...", 7);
    at(s, 21, 1);
    field(s, "Parameters or command", Cols);
    at(s, 22, 1);
    s += "===> ";
    s += "\x1b[4m";
    field(s, n % 2 == 0 ? "" : "WRKSPLF", 74);
    s += "\x1b[0m";
    at(s, 23, 1);
    field(s, "F3=Exit   F5=Refresh   F7=Find   F10=Restart statistics   F11=Display elapsed data", Cols);
    // Row 24: the message line in reverse image, its end erased (which also resets the rendition).
    at(s, 24, 1);
    s += "\x1b[7m";
    std::snprintf(line, sizeof line, "Job %06d/QUSER/QZDASOINIT ended normally.", 100000 + n);
    s += line;
    s += "\x1b[0K";
    // The cursor rests in the command line, as the host leaves it.
    at(s, 22, 7);
}

} // namespace

std::string endMarker() {
    std::string s;
    at(s, 1, 1);
    s += "\x1b[0m\x1b[7m";
    s.append(static_cast<size_t>(Cols) * 24, ' ');
    s += "\x1b[0m\x07";
    return s;
}

std::string firstScreen() {
    std::string s = "\x18";
    screen(s, 0);
    return s;
}

HostStream busyScreens(size_t minBytes) {
    HostStream out;
    out.bytes.reserve(minBytes + 8192);
    out.bytes += '\x18';
    const std::string marker = endMarker();
    while (out.bytes.size() + marker.size() < minBytes) {
        screen(out.bytes, out.screens);
        ++out.screens;
    }
    out.bytes += marker;
    return out;
}

HostStream plainStream(const std::string& kind, size_t minBytes) {
    HostStream out;
    if (kind != "screens" && kind != "moves" && kind != "sgr")
        return out;
    static constexpr std::string_view Text =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .:=/";
    const std::string marker = endMarker();
    out.bytes.reserve(minBytes + 64 * 1024);
    out.bytes += '\x18';
    size_t k = 0;
    uint32_t x = 12345;
    char move[16];
    while (out.bytes.size() + marker.size() < minBytes) {
        if (kind == "screens") {
            out.bytes += "\x1b[H";
            for (size_t i = 0; i < 1920; ++i)
                out.bytes += Text[(k + i) % Text.size()];
            k += 7;
            ++out.screens;
        } else if (kind == "moves") {
            for (int m = 0; m < 1000; ++m) {
                x = (x * 1103515245u + 12345u) & 0x7fffffffu;
                std::snprintf(move, sizeof move, "\x1b[%u;%uH", 1 + (x >> 8) % 24, 1 + (x >> 16) % 78);
                out.bytes += move;
                for (size_t j = 0; j < 3; ++j)
                    out.bytes += Text[(k + j) % Text.size()];
                ++k;
            }
        } else {
            static constexpr std::string_view Sgr[] = {"\x1b[1m", "\x1b[7m", "\x1b[0m"};
            out.bytes += "\x1b[H";
            for (size_t i = 0; i < 1920; ++i) {
                out.bytes += Sgr[i % 3];
                out.bytes += Text[(k + i) % Text.size()];
            }
            k += 5;
            ++out.screens;
        }
    }
    out.bytes += marker;
    return out;
}

} // namespace e2ebench
