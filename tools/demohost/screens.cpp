#include "tools/demohost/screens.h"

#include <array>
#include <cstdio>

namespace demohost {

namespace {

constexpr const char* SystemName = "DEMO400";

Label centred(int row, const std::string& text, Attr attr = Attr::Bold) {
    return {row, (Cols - static_cast<int>(text.size())) / 2, attr, text};
}

} // namespace

Screen signOnScreen() {
    Screen s;
    s.labels = {
        centred(0, "Sign On"),
        {1, 47, Attr::Normal, std::string("System  . . . . . :   ") + SystemName},
        {2, 47, Attr::Normal, "Subsystem . . . . :   QINTER"},
        {3, 47, Attr::Normal, "Display . . . . . :   QPADEV0001"},
        {5, 16, Attr::Normal, "User  . . . . . . . . . . . . . ."},
        {6, 16, Attr::Normal, "Password  . . . . . . . . . . . ."},
        {7, 16, Attr::Normal, "Program/procedure . . . . . . . ."},
        {8, 16, Attr::Normal, "Menu  . . . . . . . . . . . . . ."},
        {9, 16, Attr::Normal, "Current library . . . . . . . . ."},
        {FunctionKeyRow, 1, Attr::Normal, "F3=Exit  F12=Cancel"},
    };
    s.fields = {{5, 52, 10}, {6, 52, 10, true}, {7, 52, 10}, {8, 52, 10}, {9, 52, 10}};
    s.message = "Any user name signs on. Press Enter.";
    return s;
}

Screen mainMenuScreen(const std::string& user) {
    Screen s;
    s.labels = {
        {0, 1, Attr::Normal, "MAIN"},
        centred(0, "Demo Host Main Menu"),
        {1, 61, Attr::Normal, std::string("System:   ") + SystemName},
        {2, 1, Attr::Normal, "Select one of the following:"},
        {13, 5, Attr::Normal, "90. Sign off"},
        {19, 1, Attr::Normal, "Selection or command"},
        {20, 1, Attr::Normal, "===>"},
        {FunctionKeyRow, 1, Attr::Normal, "F3=Exit"},
    };
    for (int option = 1; option <= 8; ++option) {
        const std::string title = option == ActiveJobsOption ? "Work with active jobs" : taskTitle(option);
        s.labels.push_back({3 + option, 6, Attr::Normal, std::to_string(option) + ". " + title});
    }
    s.fields = {{20, 6, 40}};
    s.message = "Signed on as " + (user.empty() ? std::string("QUSER") : user) + ".";
    return s;
}

std::string taskTitle(int option) {
    switch (option) {
    case 1:
        return "User tasks";
    case 2:
        return "Office tasks";
    case 3:
        return "General system tasks";
    case 4:
        return "Files, libraries, and folders";
    case 5:
        return "Programming";
    case 7:
        return "Communications";
    case 8:
        return "Problem handling";
    default:
        return {};
    }
}

Screen taskScreen(int option) {
    Screen s;
    const std::string title = taskTitle(option);
    s.labels = {
        centred(0, title),
        {1, 61, Attr::Normal, std::string("System:   ") + SystemName},
        {3, 1, Attr::Normal, "The demo host has nothing to do under option " + std::to_string(option) + "."},
        {5, 1, Attr::Normal, "Press F12 to return to the main menu."},
        {FunctionKeyRow, 1, Attr::Normal, "F3=Exit  F12=Cancel"},
    };
    return s;
}

Screen activeJobsScreen(int refreshes, int page) {
    struct Job {
        const char* name;
        const char* user;
        const char* type;
        const char* function;
        const char* status;
    };
    static constexpr std::array<Job, 16> jobs = {{
        {"QBATCH", "QSYS", "SBS", "", "DEQW"},
        {"QCMN", "QSYS", "SBS", "", "DEQW"},
        {"QCTL", "QSYS", "SBS", "", "DEQW"},
        {"  QSYSSCD", "QPGMR", "BCH", "PGM-QEZSCNEP", "EVTW"},
        {"QINTER", "QSYS", "SBS", "", "DEQW"},
        {"  QPADEV0001", "QUSER", "INT", "CMD-WRKACTJOB", "RUN"},
        {"QSERVER", "QSYS", "SBS", "", "DEQW"},
        {"  QPWFSERVSD", "QUSER", "BCH", "", "SELW"},
        {"QSPL", "QSYS", "SBS", "", "DEQW"},
        {"  PRT01", "QSPLJOB", "WTR", "", "MSGW"},
        {"QSYSWRK", "QSYS", "SBS", "", "DEQW"},
        {"  QTCPIP", "QTCP", "BCH", "", "DEQW"},
        {"  QTCPMONITR", "QTCP", "BCH", "", "DEQW"},
        {"QUSRWRK", "QSYS", "SBS", "", "DEQW"},
        {"  QZSCSRVS", "QUSER", "PJ", "", "TIMW"},
        {"  QZDASOINIT", "QUSER", "PJ", "", "PSRW"},
    }};
    constexpr int perPage = 10;

    Screen s;
    // Deterministic figures that move with every refresh, so that a refresh is visible.
    const int elapsed = refreshes * 5;
    char line[96];
    std::snprintf(line, sizeof line,
                  "CPU %%:  %2d.%d     Elapsed time:   %02d:%02d:%02d     Active jobs:   %d",
                  (refreshes * 7 + 3) % 40, (refreshes * 3 + 1) % 10, elapsed / 3600 % 100, elapsed / 60 % 60,
                  elapsed % 60, 180 + refreshes % 9);
    s.labels = {
        centred(0, "Work with Active Jobs"),
        {0, 72, Attr::Normal, SystemName},
        {2, 1, Attr::Normal, line},
        {4, 1, Attr::Normal, "Type options, press Enter."},
        {5, 3, Attr::Normal, "2=Change   3=Hold   4=End   5=Work with   6=Release   7=Display message"},
        {7, 1, Attr::Bold, "Opt  Subsystem/Job  User        Type  CPU %  Function        Status"},
        {18, 72, Attr::Normal, page + 1 < ActiveJobsPages ? "More..." : "Bottom"},
        {19, 1, Attr::Normal, "Parameters or command"},
        {20, 1, Attr::Normal, "===>"},
        {FunctionKeyRow, 1, Attr::Normal, "F3=Exit   F5=Refresh   F12=Cancel"},
    };
    const int first = page * perPage;
    for (int i = first; i < static_cast<int>(jobs.size()) && i < first + perPage; ++i) {
        const Job& job = jobs[static_cast<size_t>(i)];
        const int row = 8 + i - first;
        const int cpu = (refreshes * 13 + i * 29) % 47;
        std::snprintf(line, sizeof line, "%-13s  %-10s  %-4s  %3d.%d  %-14s  %s", job.name, job.user,
                      job.type, cpu / 10, cpu % 10, job.function, job.status);
        s.labels.push_back({row, 6, Attr::Normal, line});
        s.fields.push_back({row, 2, 2});
    }
    s.fields.push_back({20, 6, 40});
    return s;
}

void drawScreen(const Screen& screen, VtWriter& out) {
    out.clearScreen();
    for (const Label& label : screen.labels) {
        out.moveTo(label.row, label.col);
        out.setAttr(label.attr);
        out.text(label.text);
    }
    for (const Field& field : screen.fields) {
        out.moveTo(field.row, field.col);
        out.setAttr(Attr::Underline);
        out.text(std::string(static_cast<size_t>(field.length), ' '));
    }
    if (!screen.message.empty()) {
        out.moveTo(MessageRow, 1);
        out.setAttr(Attr::Reverse);
        out.text(screen.message);
    }
    out.setAttr(Attr::Normal);
    if (screen.fields.empty())
        out.moveTo(0, 0);
    else
        out.moveTo(screen.fields.front().row, screen.fields.front().col);
}

void drawMessage(const std::string& message, VtWriter& out) {
    const int row = out.row();
    const int col = out.col();
    const Attr attr = out.attr();
    out.moveTo(MessageRow, 0);
    out.clearLine();
    if (!message.empty()) {
        out.moveTo(MessageRow, 1);
        out.setAttr(Attr::Reverse);
        out.text(message);
    }
    out.moveTo(row, col);
    out.setAttr(attr);
}

} // namespace demohost
