#pragma once

#include <QString>

class KeyDispatch;
class MacroRecorder;
class MouseRouting;
class TerminalSession;
class TerminalView;

// Where the macro recorder hears what the user does: the keyboard's dispatch, and the mouse's
// clicks and wheel pages. The keypad, Paste and the Macro menu tell it in their commands.
void connectRecorder(MacroRecorder& recorder, KeyDispatch& dispatch, MouseRouting& mouse,
                     const TerminalSession& session);

// "REC" where the caption's status shows no mark, and the red dot over the grid. The caption
// (`caption`, the one the window shows) changes now only when it shows the status line, so that
// no other caption is replaced.
void showRecording(bool on, TerminalSession& session, TerminalView& view, const QString& caption);
