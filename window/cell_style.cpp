#include "window/cell_style.h"

#include "terminal/screen_buffer.h"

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

enum class Colour5250 : uint8_t { Green, White, Red, Turquoise, Yellow, Pink, Blue };

// The colours of a 5250 colour display: each attribute group of eight (20, 28, 30, 38) has a base
// colour, and bit 02 is its high-intensity partner (green-white, red-red, turquoise-yellow,
// pink-blue). The windows-screen scheme draws them in darker shades on its white background.
Rgb colourOf(Colour5250 c, ColorScheme scheme) {
    const bool light = scheme == ColorScheme::WindowsScreen;
    switch (c) {
    case Colour5250::Green:
        return light ? Rgb{0, 128, 0} : colors::green;
    case Colour5250::White:
        return light ? colors::black : colors::white;
    case Colour5250::Red:
        return light ? Rgb{192, 0, 0} : Rgb{255, 64, 64};
    case Colour5250::Turquoise:
        return light ? colors::teal : Rgb{64, 224, 208};
    case Colour5250::Yellow:
        return light ? Rgb{160, 128, 0} : Rgb{255, 255, 0};
    case Colour5250::Pink:
        return light ? Rgb{192, 0, 128} : Rgb{255, 128, 192};
    case Colour5250::Blue:
        return light ? colors::blue : Rgb{96, 128, 255};
    }
    return colors::green;
}

CellStyle style5250(uint8_t a, bool selected, bool cursorCell, ColorScheme scheme) {
    const bool high = a & 0x02;
    Colour5250 colour = Colour5250::Green;
    switch (a & 0x18) {
    case 0x00:
        colour = high ? Colour5250::White : Colour5250::Green;
        break;
    case 0x08:
        colour = Colour5250::Red;
        break;
    case 0x10:
        colour = high ? Colour5250::Yellow : Colour5250::Turquoise;
        break;
    default:
        colour = high ? Colour5250::Blue : Colour5250::Pink;
        break;
    }
    const bool nonDisplay = (a & 0x07) == 0x07;
    // Red's bit 02 is blink, not a colour: a blinking red field is drawn steady.
    const bool reverse = !nonDisplay && (a & 0x01);
    const bool underline = !nonDisplay && (a & 0x04);
    // Turquoise and yellow are the column-separator colours.
    const bool separators = !nonDisplay && (a & 0x18) == 0x10;
    const Rgb background = viewBackground(scheme);
    // Non-display positions are blanks on the screen already; their ink is the background too.
    const Rgb text = nonDisplay ? background : colourOf(colour, scheme);
    if (cursorCell)
        return scheme == ColorScheme::WindowsScreen
                   ? CellStyle{colors::silver, colors::black, underline, separators}
                   : CellStyle{colors::white, colors::green, underline, separators};
    if (selected)
        return {colors::grey, reverse ? background : text, underline, separators};
    if (reverse)
        return {text, background, underline, separators};
    return {background, text, underline, separators};
}

} // namespace

CellStyle cellStyle(int32_t attr, bool selected, bool cursorCell, ColorScheme scheme) {
    if (attr & ScreenBuffer::Attr5250)
        return style5250(static_cast<uint8_t>(attr & 0xFF), selected, cursorCell, scheme);
    const AttrFlags f = decodeAttr(attr);
    return scheme == ColorScheme::WindowsScreen ? windowsScreen(f, cursorCell)
                                                : greenScreen(f, selected, cursorCell);
}

CellStyle countdownStyle(ColorScheme scheme) {
    if (scheme == ColorScheme::WindowsScreen)
        return {colors::white, colors::teal, false};
    return {colors::black, colors::silver, false};
}
