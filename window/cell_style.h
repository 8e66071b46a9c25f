#pragma once

#include <QByteArray>

#include <cstdint>

// How one screen cell looks: its attribute code, selection mark and cursor position turned into
// colours and underline. Pure rules, no drawing, so the painter and the tests share them.

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

namespace colors {
inline constexpr Rgb black{0, 0, 0};
inline constexpr Rgb white{255, 255, 255};
inline constexpr Rgb green{40, 213, 51};
inline constexpr Rgb grey{71, 71, 71};
inline constexpr Rgb silver{192, 192, 192};
inline constexpr Rgb blue{0, 0, 255};
inline constexpr Rgb teal{0, 128, 128};
} // namespace colors

enum class ColorScheme { GreenScreen, WindowsScreen };

// "S2" is the windows-screen scheme; every other screen type, the empty one included, is green.
ColorScheme schemeForScreenType(const QByteArray& screenType);

// The view's own background, seen in the strip right of column 79 and below row 23.
Rgb viewBackground(ColorScheme scheme);

struct AttrFlags {
    bool highlight = false;
    bool reverse = false;
    bool underline = false;
    friend bool operator==(const AttrFlags&, const AttrFlags&) = default;
};

// Reads an attribute code as the sum of rendition contributions (bold 1, underline 4, reverse 7,
// blink 15): bold and blink both read as highlight.
AttrFlags decodeAttr(int32_t attr);

struct CellStyle {
    Rgb background;
    Rgb text;
    bool underline = false;
    // A 5250 column separator: a thin bar at the cell's left and right edges.
    bool columnSeparator = false;
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// A VT code, or a 5250 cell's display attribute (ScreenBuffer::Attr5250): its colour (green, white,
// red, turquoise, yellow, pink, blue) in the scheme's shade, reverse, underline, column separators.
CellStyle cellStyle(int32_t attr, bool selected, bool cursorCell, ColorScheme scheme);

// The auto refresh countdown painted over the grid's corner: silver on the green screen, teal on
// the windows screen, each on the scheme's own background so it reads over any cell, the cursor
// and reverse cells included.
CellStyle countdownStyle(ColorScheme scheme);
