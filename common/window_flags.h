#pragma once

#include <Qt>

namespace windowflags {

// Every dialog and message box of the program: a fixed-size dialog with a title and a close box
// only. Without the customize hint Qt asks the window manager for minimise and maximise buttons;
// the fixed size (each dialog's own) keeps it from being resized or maximised.
inline constexpr Qt::WindowFlags FixedDialog = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                               Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// The keypad: a floating tool window with a title and a close box only.
inline constexpr Qt::WindowFlags ToolWindow =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

} // namespace windowflags
