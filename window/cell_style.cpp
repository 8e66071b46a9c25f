#include "window/cell_style.h"

ColorScheme schemeForScreenType(const QByteArray& screenType) {
    return screenType == "S2" ? ColorScheme::WindowsScreen : ColorScheme::GreenScreen;
}

Rgb viewBackground(ColorScheme scheme) {
    return scheme == ColorScheme::WindowsScreen ? colors::white : colors::black;
}

AttrFlags decodeAttr(int32_t attr) {
    // Each test runs once, largest contribution first, so a rendition sent twice before a reset
    // is not taken apart: a doubled underline (8) reads as reverse and highlight, and whatever a
    // code past 27 leaves over reads as highlight.
    AttrFlags f;
    int32_t a = attr;
    if (a > 14) {
        f.highlight = true;
        a -= 15;
    }
    if (a > 6) {
        f.reverse = true;
        a -= 7;
    }
    if (a > 3) {
        f.underline = true;
        a -= 4;
    }
    if (a > 0)
        f.highlight = true;
    return f;
}

namespace {

CellStyle greenScreen(const AttrFlags& f, bool selected, bool cursorCell) {
    using namespace colors;
    if (cursorCell)
        return {white, green, f.underline};
    if (f.reverse && selected)
        return {grey, black, f.underline};
    if (f.reverse)
        return {white, black, f.underline};
    if (selected && f.highlight)
        return {grey, white, f.underline};
    if (selected)
        return {grey, green, f.underline};
    if (f.highlight)
        return {black, white, f.underline};
    return {black, green, f.underline};
}

// The windows-screen scheme gives selected cells no colour of their own.
CellStyle windowsScreen(const AttrFlags& f, bool cursorCell) {
    using namespace colors;
    if (cursorCell)
        return {silver, black, f.underline};
    if (f.reverse)
        return {black, white, f.underline};
    if (f.highlight)
        return {white, blue, f.underline};
    return {white, black, f.underline};
}

} // namespace

CellStyle cellStyle(int32_t attr, bool selected, bool cursorCell, ColorScheme scheme) {
    const AttrFlags f = decodeAttr(attr);
    return scheme == ColorScheme::WindowsScreen ? windowsScreen(f, cursorCell)
                                                : greenScreen(f, selected, cursorCell);
}

CellStyle countdownStyle(ColorScheme scheme) {
    if (scheme == ColorScheme::WindowsScreen)
        return {colors::white, colors::teal, false};
    return {colors::black, colors::silver, false};
}
