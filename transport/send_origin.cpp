#include "transport/send_origin.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<SendOrigin, const char*>, 15> kNames{{
    {SendOrigin::Program, "program"},
    {SendOrigin::Key, "key"},
    {SendOrigin::Typed, "typed"},
    {SendOrigin::Keypad, "keypad"},
    {SendOrigin::Hotspot, "hotspot"},
    {SendOrigin::Paste, "paste"},
    {SendOrigin::MacroKey, "macro-key"},
    {SendOrigin::MacroText, "macro-text"},
    {SendOrigin::Input, "input"},
    {SendOrigin::Refresh, "refresh"},
    {SendOrigin::Greeting, "greeting"},
    {SendOrigin::TelnetReply, "telnet"},
    {SendOrigin::CursorMove, "cursor-move"},
    {SendOrigin::Redraw, "redraw"},
    {SendOrigin::FieldData, "field-data"},
}};

} // namespace

const char* sendOriginName(SendOrigin origin) {
    for (const auto& [o, name] : kNames)
        if (o == origin)
            return name;
    return "program";
}

std::optional<SendOrigin> sendOriginFromName(const QByteArray& name) {
    for (const auto& [o, n] : kNames)
        if (name == n)
            return o;
    return std::nullopt;
}

bool isUserText(SendOrigin origin) {
    return origin == SendOrigin::Typed || origin == SendOrigin::Paste || origin == SendOrigin::Input ||
           origin == SendOrigin::MacroText || origin == SendOrigin::FieldData;
}
