// The configuration file is outside input: whatever its bytes, loading it must keep every value in
// the ranges the reader accepts, touch only slots of the key map and bind only non-empty actions
// of bytes 1 to 255; and what is then saved must load back to the same configuration.
#include "common/text_file.h"
#include "fuzz/fuzz_support.h"
#include "settings/config_file.h"

#include <QTemporaryDir>

#include <cstdint>

namespace {

bool sameMaps(const KeyMap& a, const KeyMap& b) {
    for (int m = 0; m < KeyMap::Modifiers; ++m)
        for (int k = 0; k < KeyMap::Keys; ++k)
            if (a.actionAt(m, k) != b.actionAt(m, k))
                return false;
    return true;
}

void checkEdge(const std::optional<int>& v) {
    // At most four characters of a number, and the missing marker is never applied.
    FUZZ_CHECK(!v || (*v >= -999 && *v < config::Missing));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const Config base = config::defaults(KeyMap{});
    Config c = base;
    config::applyLines(c, textfile::splitLines(content));

    FUZZ_CHECK(c.placement.maximized);
    checkEdge(c.placement.top);
    checkEdge(c.placement.left);
    checkEdge(c.placement.height);
    checkEdge(c.placement.width);
    FUZZ_CHECK(c.display.fontPointSize >= 1 && c.display.fontPointSize < 10000);
    FUZZ_CHECK(c.display.screenType.size() <= 2);
    for (char b : c.display.fontFace + c.display.screenType)
        FUZZ_CHECK(b != '\r' && b != '\n' && b != '\x1a');
    for (int m = 0; m < KeyMap::Modifiers; ++m)
        for (int k = 0; k < KeyMap::Keys; ++k) {
            const QByteArray action = c.keyMap.actionAt(m, k);
            if (action == base.keyMap.actionAt(m, k))
                continue;
            FUZZ_CHECK(!action.isEmpty());
            FUZZ_CHECK(!action.contains('\0'));
        }
    // Nothing lands outside the map's 8 x 223 slots.
    FUZZ_CHECK(c.keyMap.actionAt(KeyMap::Modifiers, 0).isEmpty());
    FUZZ_CHECK(c.keyMap.actionAt(0, KeyMap::Keys).isEmpty());
    FUZZ_CHECK(c.keyMap.actionAt(-1, 0).isEmpty());

    // Saved as a window that is not maximised, so the edges are written too, and loaded again.
    Config saved = c;
    saved.placement.maximized = false;
    saved.placement.top = c.placement.top.value_or(0);
    saved.placement.left = c.placement.left.value_or(0);
    saved.placement.height = c.placement.height.value_or(0);
    saved.placement.width = c.placement.width.value_or(0);
    const QString path = dir.filePath("CORVANE.CFG");
    FUZZ_CHECK(config::saveConfig(path, saved));
    const Config back = config::loadConfiguration(path, KeyMap{});
    FUZZ_CHECK(back.display == saved.display);
    FUZZ_CHECK(back.placement.top == saved.placement.top && back.placement.left == saved.placement.left &&
               back.placement.height == saved.placement.height &&
               back.placement.width == saved.placement.width);
    FUZZ_CHECK(sameMaps(back.keyMap, saved.keyMap));
    return 0;
}

std::vector<QByteArray> fuzzSeeds() {
    return {
        QByteArray(
            "FNAME=Lucida Console\r\nFSIZE=16\r\nMAXIMUM=YES\r\nSCREEN=S1\r\nMAPKEY=0112037027049\r\n"),
        QByteArray(
            "TOP=-8\r\nLEFT=$1F\r\nHEIGHT=0x10\r\nWIDTH=12345\r\nTOP=9999\r\nTOP=\r\ntop=10\r\nTOP:100\n"),
        QByteArray("FSIZE=0\r\nFSIZE=x\r\nSCREEN=s2\r\nSCREEN=S2X\r\nFNAME=\r\nFNAME=\xe9t\xff\r\n"),
        QByteArray("MAPKEY=3065064076111103111110\r\nMAPKEY=3065000\r\nMAPKEY=8065065\r\nMAPKEY=0223065\r\n"
                   "MAPKEY=0112\r\nMAPKEY=306565\r\nMAPxxxx7222255\r\nMAPKEY=0-01065\r\nMAPKEY=1009094\r\x1a"
                   "TOP=1"),
    };
}
