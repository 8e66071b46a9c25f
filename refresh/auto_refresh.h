#pragma once

#include "common/clock.h"
#include "common/event_pump.h"
#include "common/macro_runner.h"
#include "session/host_port.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <optional>

// Where the countdown shows: the grid of the main window. The text is painted over the grid's
// top-left corner after the cells and is not part of the screen, so the next repaint of those cells
// removes it.
class CountdownView {
public:
    virtual ~CountdownView() = default;
    // Repaints the whole grid, then paints `text` over its top-left corner.
    virtual void showCountdown(const QByteArray& text) = 0;
    // Repaints the whole grid, which takes the countdown away.
    virtual void clearCountdown() = 0;
};

// The settings text that the main window and the refresh dialog pass through `parmvar`: the
// interval as three decimal digits, then the action (a key sequence, or "@" and a macro name).
// "*" alone is the dialog's answer for "cancelled".
namespace refresh_settings {

inline constexpr int DefaultInterval = 10;
inline constexpr int MaxInterval = 999;
inline const QByteArray DefaultAction("\x1b"
                                      "5"); // F5
inline const QByteArray Cancelled("*");
inline constexpr char MacroMark = '@';

// The interval written as three digits with leading zeros (10 gives 010). The field that feeds it
// takes 0 to 999 only; anything outside is brought into that range so the text stays three digits.
QByteArray intervalDigits(int interval);
// The whole settings text: the three digits followed by the action.
QByteArray text(int interval, const QByteArray& action);
// The interval of a settings text: its first three characters converted, 10 when they do not.
int interval(const QByteArray& settings);
// The action of a settings text: everything after the first three characters.
QByteArray action(const QByteArray& settings);

} // namespace refresh_settings

// One choice of the dialog's radio group: its caption and the action it selects. The last one,
// "Macro", selects "*": the macro chosen in the dialog's list is taken when the dialog is confirmed.
struct RefreshChoice {
    const char* caption;
    QByteArray action;
};
inline constexpr int RefreshChoiceCount = 26;
inline constexpr int RefreshChoiceF5 = 5;
inline constexpr int RefreshChoiceMacro = 25;
// Enter, F1 to F24, Macro; the keys are the function-key name table's sequences of the same names.
const std::array<RefreshChoice, RefreshChoiceCount>& RefreshChoices();

// What the refresh dialog shows each time it opens, from the settings text handed in and the
// names of the macro menu (the menu's items after "Reload macros").
struct RefreshDialogState {
    int interval = refresh_settings::DefaultInterval; // 0 to 999, the up-down control's position
    QByteArray selectedAction;                        // "*" when the list's selection is the action
    int macroIndex = -1;                              // the list entry selected, -1 for none
};
RefreshDialogState refreshDialogState(const QByteArray& parmvar, const QList<QByteArray>& macroNames);

// The settings text the dialog hands back on Okay: from the interval field's text (empty means 10),
// the pending action and the list's selected macro, if any. "*" when "Macro" is the choice but no
// macro is selected.
QByteArray refreshDialogResult(const QByteArray& intervalText, const QByteArray& selectedAction,
                               const std::optional<QByteArray>& selectedMacro);

// Auto refresh: presses a key or runs a macro every RefreshInterval seconds, with the seconds left
// shown in the grid's corner. It owns its one-second tick, a timer on the event pump; the dialog is
// the main window's.
//
// A refresh runs inside a tick, and both SendString and RunMacro let pending events run, so further
// ticks (and a stop, or even a new start) can arrive before it returns. Those ticks take the count
// below 0 (-1, -2, ...), which never reaches 0 again, so no second refresh starts; when the refresh
// returns the count goes back to the interval, unless auto refresh was stopped or restarted in the
// meantime.
class AutoRefresh {
public:
    static constexpr int64_t TickMs = 1000;

    AutoRefresh(HostPort& host, MacroRunner& macros, CountdownView& view, EventPump& pump,
                const Clock& clock = SteadyClock::instance());

    bool RefreshActive = false;
    int RefreshInterval = refresh_settings::DefaultInterval;
    QByteArray RefreshAction = refresh_settings::DefaultAction;
    int RefreshCountdown = 0;

    // The current settings as the dialog takes them.
    QByteArray settingsText() const { return refresh_settings::text(RefreshInterval, RefreshAction); }

    // Takes the dialog's answer. "*" changes nothing. Otherwise the settings are taken and auto
    // refresh starts, counting down from the interval, unless the interval is 0 (or less): that
    // means no refresh, so the settings are kept and auto refresh stays off. Returns whether it
    // started (the tick then runs every TickMs); the caller changes the menu caption.
    bool start(const QByteArray& settings);
    // Turns auto refresh off, stops the tick and takes the countdown off the grid.
    void stop();
    // Whether the tick is scheduled.
    bool ticking() const { return tickTimer_.isActive(); }

    // One tick of the count, as the timer makes it every TickMs while auto refresh is on.
    void tick();
    // Paints the count (or "R" at 0) in the grid's corner.
    void ShowCountDown();

    // "R" at 0, otherwise the count in decimal, with a minus sign below 0.
    static QByteArray countdownText(int countdown);

private:
    // The timer's call: the next tick is due a whole interval after this one, and is scheduled
    // before the refresh runs, so ticks keep coming while a refresh macro waits.
    void tickDue();

    HostPort& host_;
    MacroRunner& macros_;
    CountdownView& view_;
    const Clock& clock_;
    PumpTimer tickTimer_;
    // Counts the starts, so a refresh that returns after a stop or a new start can tell.
    quint64 run_ = 0;
};
