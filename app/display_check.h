#pragma once

#include <QString>

#include <optional>

// Whether the window has a display to open, asked before the toolkit starts: without one the
// toolkit aborts (exit 134) with advice about reinstalling, which helps nobody in an ssh session
// without X forwarding. Nothing is asked when a platform is chosen (QT_QPA_PLATFORM, -platform) or
// a Wayland display is named: the toolkit then decides. The one-line message otherwise.
std::optional<QString> displayProblem(int argc, char** argv);
