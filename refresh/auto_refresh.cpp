#include "refresh/auto_refresh.h"

#include "common/bytes.h"
#include "terminal/function_keys.h"

#include <algorithm>

namespace refresh_settings {

QByteArray intervalDigits(int interval) {
    return bytes::zeroFill(std::clamp(interval, 0, MaxInterval), 3);
}

QByteArray text(int interval, const QByteArray& action) {
    return intervalDigits(interval) + action;
}

int interval(const QByteArray& settings) {
    return bytes::toIntDef(settings.left(3), DefaultInterval);
}

QByteArray action(const QByteArray& settings) {
    return settings.mid(3);
}

} // namespace refresh_settings

const std::array<RefreshChoice, RefreshChoiceCount>& RefreshChoices() {
    static const std::array<RefreshChoice, RefreshChoiceCount> choices = [] {
        static constexpr std::array<const char*, RefreshChoiceCount> captions{
            "Enter", "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
            "F13",   "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24", "Macro"};
        std::array<RefreshChoice, RefreshChoiceCount> c;
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = {captions[i], bytes::asciiUpper(QByteArray(captions[i]))};
        for (size_t i = 0; i + 1 < c.size(); ++i)
            c[i].action = functionKeyBytes(c[i].action);
        c.back().action = refresh_settings::Cancelled;
        return c;
    }();
    return choices;
}

RefreshDialogState refreshDialogState(const QByteArray& parmvar, const QList<QByteArray>& macroNames) {
    const QByteArray settings = parmvar.isEmpty() ? refresh_settings::text(refresh_settings::DefaultInterval,
                                                                           refresh_settings::DefaultAction)
                                                  : parmvar;
    RefreshDialogState state;
    // The up-down control holds its position inside its range.
    state.interval = std::clamp(refresh_settings::interval(settings), 0, refresh_settings::MaxInterval);
    state.selectedAction = refresh_settings::action(settings);
    int match = -1;
    if (state.selectedAction.startsWith(refresh_settings::MacroMark)) {
        const QByteArray current = state.selectedAction.mid(1);
        for (qsizetype i = 0; i < macroNames.size(); ++i)
            if (macroNames[i] == current)
                match = static_cast<int>(i); // the last one of that name
    }
    state.macroIndex = macroNames.isEmpty() ? -1 : 0;
    if (match >= 0) {
        state.macroIndex = match;
        state.selectedAction = refresh_settings::Cancelled;
    }
    return state;
}

QByteArray refreshDialogResult(const QByteArray& intervalText, const QByteArray& selectedAction,
                               const std::optional<QByteArray>& selectedMacro) {
    QByteArray action = selectedAction;
    if (action == refresh_settings::Cancelled && selectedMacro)
        action = refresh_settings::MacroMark + *selectedMacro;
    if (action == refresh_settings::Cancelled)
        return refresh_settings::Cancelled;
    // An empty field converts to nothing: the default interval.
    return refresh_settings::text(bytes::toIntDef(intervalText, refresh_settings::DefaultInterval), action);
}

AutoRefresh::AutoRefresh(HostPort& host, MacroRunner& macros, CountdownView& view, EventPump& pump,
                         const Clock& clock)
    : host_(host), macros_(macros), view_(view), clock_(clock), tickTimer_(pump) {}

bool AutoRefresh::start(const QByteArray& settings) {
    if (settings == refresh_settings::Cancelled)
        return false;
    RefreshInterval = refresh_settings::interval(settings);
    RefreshAction = refresh_settings::action(settings);
    // A count that starts at 0 or below never comes down to 0 again: no refresh would ever be made,
    // while the corner would show counts that look like a refresh macro running. An interval of 0
    // therefore means no auto refresh at all (the dialog says so).
    if (RefreshInterval <= 0)
        return false;
    ++run_;
    RefreshActive = true;
    RefreshCountdown = RefreshInterval;
    ShowCountDown();
    tickTimer_.startAt(clock_.nowMs() + TickMs, [this] { tickDue(); });
    return true;
}

void AutoRefresh::stop() {
    if (!RefreshActive)
        return;
    ++run_;
    RefreshActive = false;
    tickTimer_.stop();
    view_.clearCountdown();
}

void AutoRefresh::tickDue() {
    // Late (nothing ran the event loop for a while): the ticks missed are not made up.
    int64_t next = tickTimer_.dueMs() + TickMs;
    if (next <= clock_.nowMs())
        next = clock_.nowMs() + TickMs;
    tickTimer_.startAt(next, [this] { tickDue(); });
    tick();
}

void AutoRefresh::tick() {
    // A tick that was already on its way when auto refresh stopped.
    if (!RefreshActive)
        return;
    --RefreshCountdown;
    if (RefreshCountdown == 0) {
        ShowCountDown();
        const quint64 run = run_;
        // Copied: the action may change while the refresh lets events run.
        const QByteArray action = RefreshAction;
        if (action.startsWith(refresh_settings::MacroMark))
            macros_.RunMacro(action.mid(1));
        else
            host_.sendFrom(SendOrigin::Refresh, action);
        // Stopped, or stopped and started again, while the refresh ran: the count is no longer this
        // refresh's to set, and a stopped refresh must leave nothing in the corner.
        if (run != run_ || !RefreshActive)
            return;
        RefreshCountdown = RefreshInterval;
    }
    ShowCountDown();
}

void AutoRefresh::ShowCountDown() {
    view_.showCountdown(countdownText(RefreshCountdown));
}

QByteArray AutoRefresh::countdownText(int countdown) {
    return countdown == 0 ? QByteArray("R") : bytes::decimal(countdown);
}
