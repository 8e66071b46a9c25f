#include "keyboard/key_map_dialog_rules.h"

#include <array>

namespace keymapdialog {

namespace {

struct KeyName {
    int code;
    const char* name;
};

// The keys the dialog can bind. There is no entry for the 0 key, the space bar or Scroll Lock.
constexpr KeyName kKeyNames[] = {
    {8, "Backspace"},
    {9, "Tab/Backtab"},
    {13, "Enter"},
    {27, "ESC"},
    {33, "PageUp"},
    {34, "PageDown"},
    {35, "End"},
    {36, "Home"},
    {37, "Left"},
    {38, "Up"},
    {39, "Right"},
    {40, "Down"},
    {44, "SysRq/PrintScrn"},
    {45, "Insert"},
    {46, "Delete"},
    {49, "1"},
    {50, "2"},
    {51, "3"},
    {52, "4"},
    {53, "5"},
    {54, "6"},
    {55, "7"},
    {56, "8"},
    {57, "9"},
    {65, "A"},
    {66, "B"},
    {67, "C"},
    {68, "D"},
    {69, "E"},
    {70, "F"},
    {71, "G"},
    {72, "H"},
    {73, "I"},
    {74, "J"},
    {75, "K"},
    {76, "L"},
    {77, "M"},
    {78, "N"},
    {79, "O"},
    {80, "P"},
    {81, "Q"},
    {82, "R"},
    {83, "S"},
    {84, "T"},
    {85, "U"},
    {86, "V"},
    {87, "W"},
    {88, "X"},
    {89, "Y"},
    {90, "Z"},
    {107, "Field/+"},
    {109, "Field/-"},
    {112, "F1"},
    {113, "F2"},
    {114, "F3"},
    {115, "F4"},
    {116, "F5"},
    {117, "F6"},
    {118, "F7"},
    {119, "F8"},
    {120, "F9"},
    {121, "F10"},
    {122, "F11"},
    {123, "F12"},
    {186, ";:"},
    {187, "=+"},
    {188, ",<"},
    {189, "-_"},
    {190, ".>"},
    {191, "/?"},
    {192, "`~"},
    {219, "[{"},
    {220, "|"},
    {221, "]}"},
    {222, "'"},
};

struct HostFunction {
    const char* name;
    const char* stored;
};

// Ids 301 to 353 and 401 to 453. "#nnn" is the byte nnn, so control bytes stay readable.
constexpr HostFunction kFunctions[] = {
    {"Attn", "#001"},
    {"Backspace", "#008"},
    {"Clear screen", "#027C"},
    {"Cursor up", "#027#091#065"},
    {"Cursor down", "#027#091#066"},
    {"Cursor left", "#027#091#068"},
    {"2X Cursor left", "#027#091#068#027#091#068"},
    {"Cursor right", "#027#091#067"},
    {"2X Cursor right", "#027#091#067#027#091#067"},
    {"Delete", "#127"},
    {"Delete left", "#027#091#068#127"},
    {"Duplicate", "#027D"},
    {"End of Field", "#255"},
    {"Enter", "%#013"},
    {"Erase input", "#005"},
    {"Error reset", "#027R"},
    {"Field backspace", "#027#009"},
    {"Field exit", "#011"},
    {"Field minus", "#027M"},
    {"Help", "%#031"},
    {"Home", "%#015"},
    {"Insert", "#027I"},
    {"New line", "#027#010"},
    {"Page down", "%#004"},
    {"Page up", "%#002"},
    {"Print", "%#027P"},
    {"System request", "%#027S"},
    {"Tab", "#009"},
    {"Test Request", "#020"},
    {"F1", "%#0271"},
    {"F2", "%#0272"},
    {"F3", "%#0273"},
    {"F4", "%#0274"},
    {"F5", "%#0275"},
    {"F6", "%#0276"},
    {"F7", "%#0277"},
    {"F8", "%#0278"},
    {"F9", "%#0279"},
    {"F10", "%#0270"},
    {"F11", "%#027-"},
    {"F12", "%#027="},
    {"F13", "%#027!"},
    {"F14", "%#027@"},
    {"F15", "%#027#035"},
    {"F16", "%#027$"},
    {"F17", "%#027%"},
    {"F18", "%#027^"},
    {"F19", "%#027&"},
    {"F20", "%#027*"},
    {"F21", "%#027("},
    {"F22", "%#027)"},
    {"F23", "%#027_"},
    {"F24", "%#027+"},
};
constexpr int kFunctionCount = static_cast<int>(std::size(kFunctions));

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

QByteArray stringTable(int id) {
    if (id >= FirstKeyId && id <= LastKeyId) {
        for (const KeyName& k : kKeyNames)
            if (k.code == id)
                return k.name;
        return {};
    }
    if (id >= FirstFunctionId && id < FirstFunctionId + kFunctionCount)
        return kFunctions[id - FirstFunctionId].name;
    const int actionBase = FirstFunctionId + ActionIdOffset;
    if (id >= actionBase && id < actionBase + kFunctionCount)
        return kFunctions[id - actionBase].stored;
    return {};
}

QByteArray decodeStoredText(const QByteArray& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '#' && i + 3 < text.size() && isDigit(text[i + 1]) && isDigit(text[i + 2]) &&
            isDigit(text[i + 3])) {
            const int v = (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
            out.append(static_cast<char>(v & 0xFF));
            i += 3;
            continue;
        }
        out.append(text[i]);
    }
    return out;
}

int modifierIndex(bool shift, bool alt, bool ctrl) {
    ShiftFlags flags = 0;
    if (shift)
        flags |= ssShift;
    if (alt)
        flags |= ssAlt;
    if (ctrl)
        flags |= ssCtrl;
    return keyMapRow(flags);
}

void MappingLists::rebuild(const QList<QByteArray>& macroNames) {
    keyNames_ = {NoneEntry};
    KeyListCodes = {0};
    functionNames_ = {NoneEntry};
    FunctionActions = {QByteArray(1, KeyMap::NoAction)};
    for (int code = FirstKeyId; code <= LastKeyId; ++code) {
        const QByteArray name = stringTable(code);
        if (name.isEmpty())
            continue;
        keyNames_.append(name);
        KeyListCodes.append(code);
    }
    for (int id = FirstFunctionId; id <= LastFunctionId; ++id) {
        const QByteArray name = stringTable(id);
        if (name.isEmpty())
            continue;
        functionNames_.append(name);
        FunctionActions.append(decodeStoredText(stringTable(id + ActionIdOffset)));
    }
    for (const QByteArray& macro : macroNames)
        functionNames_.append(MacroPrefix + macro);
}

int MappingLists::keyCode(int keyEntry) const {
    if (keyEntry < 0 || keyEntry >= KeyListCodes.size())
        return 0;
    return KeyListCodes[keyEntry];
}

int MappingLists::entryFor(const QByteArray& action) const {
    if (action.isEmpty())
        return 0;
    if (action.front() == KeyMap::MacroKey) {
        const QByteArray entry = MacroPrefix + action.mid(1);
        for (int i = lastFunctionEntry() + 1; i < functionNames_.size(); ++i)
            if (functionNames_[i] == entry)
                return i;
        return 0;
    }
    for (int i = 0; i <= lastFunctionEntry(); ++i)
        if (FunctionActions[i] == action)
            return i;
    return 0;
}

QByteArray MappingLists::actionFor(int functionEntry) const {
    if (functionEntry > lastFunctionEntry() && functionEntry < functionNames_.size())
        return KeyMap::MacroKey + functionNames_[functionEntry].mid(MacroPrefix.size());
    if (functionEntry >= 0 && functionEntry <= lastFunctionEntry())
        return FunctionActions[functionEntry];
    return QByteArray(1, KeyMap::NoAction);
}

} // namespace keymapdialog
