#pragma once

#include "tools/demohost/vt_writer.h"

#include <string>
#include <vector>

namespace demohost {

// An input field: underlined cells the user types into. A hidden field (a password) takes the
// typed bytes without showing them.
struct Field {
    int row = 0;
    int col = 0;
    int length = 0;
    bool hidden = false;
};

// Protected text at a position.
struct Label {
    int row = 0;
    int col = 0;
    Attr attr = Attr::Normal;
    std::string text;
};

// One host panel: what it shows, where the user may type, and the reverse-video message of the
// last row. The cursor starts in the first field, or at the top left of a panel without one.
struct Screen {
    std::vector<Label> labels;
    std::vector<Field> fields;
    std::string message;
};

// The rows every panel keeps for the same things, 0-based.
constexpr int FunctionKeyRow = Rows - 2;
constexpr int MessageRow = Rows - 1;

// Main menu options with a panel of their own besides the task panels: the active jobs and the
// sign-off.
constexpr int ActiveJobsOption = 6;
constexpr int SignOffOption = 90;

// The panels of the demo host.
Screen signOnScreen();
Screen mainMenuScreen(const std::string& user);
// The panel of a main menu option 1 to 8 other than the active jobs; empty for any other number.
std::string taskTitle(int option);
Screen taskScreen(int option);
// Work with Active Jobs: the figures change with every refresh; page 0 or 1 of the job list.
Screen activeJobsScreen(int refreshes, int page);
constexpr int ActiveJobsPages = 2;

// Clears the terminal and draws the whole panel; the cursor ends in the first field.
void drawScreen(const Screen& screen, VtWriter& out);
// Rewrites the message row, leaving cursor and rendition as they were found.
void drawMessage(const std::string& message, VtWriter& out);

} // namespace demohost
