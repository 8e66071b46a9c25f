// Fuzzes the 5250 data-stream interpreter with a series of host records.
//
// Input: one byte of flags (bit 0: the display may switch to 27 x 132), then records, each a
// two-byte big-endian length N and the next N bytes (fewer when the input ends first). After every
// record the display must be one a 5250 can be: a screen size of its own, the cursor, the home
// address and the error line on it, every field inside the screen with its attribute just before
// it, no two fields over one position; at most a few answers, each a whole record whose header
// states its length.
// The screen the window shows has the display's size after every record, with the cursor on it.
// At the end the saved screen must bring back exactly this display on another one.

#include "fuzz/fuzz_support.h"
#include "tests/unit/tn5250/sample_records.h"
#include "tn5250/data_stream.h"
#include "tn5250/gds_record.h"
#include "tn5250/screen_projection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace tn5250;

namespace {

void checkDisplay(const Display5250& d) {
    FUZZ_CHECK((d.rows() == Display5250::DefaultRows && d.cols() == Display5250::DefaultCols) ||
               (d.rows() == Display5250::WideRows && d.cols() == Display5250::WideCols));
    FUZZ_CHECK(d.valid(d.cursor));
    FUZZ_CHECK(d.valid(d.homeAddress));
    FUZZ_CHECK(d.errorRow >= 0 && d.errorRow < d.rows());
    std::vector<const Field*> sorted;
    for (const Field& f : d.fields) {
        FUZZ_CHECK(f.length >= 1);
        FUZZ_CHECK(f.start >= 0 && f.end() <= d.positions());
        FUZZ_CHECK(f.attributeAddress == f.start - 1);
        FUZZ_CHECK(f.formatWord == 0 || (f.formatWord & 0xC000) == ffw::Marker);
        FUZZ_CHECK(attr::isAttribute(f.attribute));
        sorted.push_back(&f);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const Field* a, const Field* b) { return a->start < b->start; });
    int previousEnd = -1;
    for (const Field* f : sorted) {
        FUZZ_CHECK(f->start - 1 >= previousEnd);
        previousEnd = f->end();
    }
}

void checkReplies(const std::vector<QByteArray>& replies) {
    // A few answers a record at most, however many it asks for.
    FUZZ_CHECK(replies.size() <= 8);
    for (const QByteArray& r : replies) {
        const auto header = gds::parseHeader(r);
        FUZZ_CHECK(header.has_value());
        FUZZ_CHECK(r.size() <= 0xFFFF && header->length == r.size());
    }
}

bool sameDisplay(const Display5250& a, const Display5250& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols() || a.cursor != b.cursor ||
        a.homeAddress != b.homeAddress || a.homeSet != b.homeSet || a.lock != b.lock ||
        a.insertMode != b.insertMode || a.pendingRead != b.pendingRead ||
        a.masterModified != b.masterModified || a.errorRow != b.errorRow ||
        a.inErrorState() != b.inErrorState() || a.errorCode != b.errorCode ||
        a.savedErrorLine() != b.savedErrorLine() || a.fields.size() != b.fields.size())
        return false;
    for (int p = 0; p < a.positions(); ++p)
        if (a.at(p) != b.at(p))
            return false;
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
        const Field& f = a.fields[i];
        const Field& g = b.fields[i];
        if (f.start != g.start || f.length != g.length || f.formatWord != g.formatWord ||
            f.attribute != g.attribute || f.controlWords != g.controlWords)
            return false;
    }
    return true;
}

// Builds an input in the layout above.
class Input {
public:
    explicit Input(bool wide) { data_.append(wide ? '\x01' : '\x00'); }
    Input& record(const QByteArray& r) {
        data_.append(static_cast<char>((r.size() >> 8) & 0xFF));
        data_.append(static_cast<char>(r.size() & 0xFF));
        data_.append(r);
        return *this;
    }
    operator QByteArray() const { return data_; }

private:
    QByteArray data_;
};

} // namespace

std::vector<QByteArray> fuzzSeeds() {
    using namespace tn5250::samples;
    const QByteArray save = hex("000C12A0000004000004"
                                "0402");
    return {
        Input(false).record(signOn()).record(errorMessage(6, 53, "CPF1120 User not valid.")).record(save),
        Input(false).record(hex("001112A000000400000304F30005D97000")).record(mainMenu()),
        Input(true)
            .record(record(gds::opcode::PutGet, hex("042000") + writeUnlocked + at(27, 130) + encode("W")))
            .record(listPage(1))
            .record(save),
        Input(false)
            .record(hex("000E12A000000400000104520000"))
            .record(hex("000A12A000000400000A"))
            .record(hex("000A12A000000400000B"))
            .record(record(gds::opcode::ReadImmediate, hex("0472")))
            .record(record(gds::opcode::PutGet, hex("0483"
                                                    "0462"))),
        Input(false).record(
            record(gds::opcode::PutGet, clearUnit + writeUnlocked + hex("010700000016000000") + at(5, 10) +
                                            hex("1D4000840080058006240003") + hex("110100") +
                                            field(0x4000, 0x24, 5) + hex("02025060") + hex("100004C104C21D") +
                                            hex("150006D9510000") + hex("140A14") +
                                            hex("0423020205"
                                                "0423810205"
                                                "0450"
                                                "04118008"))),
        // Windows: a pop-up over a saved menu (a border of its own, a title and a footer), the
        // default border, remove window and remove all, an error in a window on the error line SOH
        // named, the message light, Restore screen.
        Input(false)
            .record(mainMenu())
            .record(save)
            .record(
                record(gds::opcode::PutGet, writeUnlocked + at(4, 10) +
                                                hex("15002AD95180000006280D0100202A4E604E4F4F4E604E0A10002022"
                                                    "00C8859397"
                                                    "0A10A0202200C6F1F2") +
                                                encode("Help text") + readModified))
            .record(record(gds::opcode::RestoreScreen, hex("0412")))
            .record(hex("000A12A000000400000B"))
            .record(hex("000A12A000000400000C")),
        Input(false).record(record(gds::opcode::PutGet, clearUnit + writeUnlocked +
                                                            hex("0107000000070000"
                                                                "00") +
                                                            at(3, 3) + hex("150009D951000000040A") +
                                                            hex("150004D959") + hex("150004D95F") +
                                                            hex("150009D8510000000314") + hex("04220515") +
                                                            encode("Bad.") + readModified)),
        Input(true).record(record(gds::opcode::PutGet, hex("042000") + writeUnlocked + at(20, 120) +
                                                           hex("150009D951000000051E") + at(1, 1) +
                                                           hex("15000BD951000000030A0901"))),
        Input(false)
            .record(record(gds::opcode::RestoreScreen, hex("0412C3")))
            .record(record(gds::opcode::PutGet, at(24, 70) + field(0x4000, 0x24, 0x0100))),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Display5250 display;
    DataStream stream(display);
    const auto page = CodePage::forCcsid(CodePage::DefaultCcsid);
    ScreenBuffer screen;
    stream.setWideScreenAllowed((data[0] & 1) != 0);
    std::vector<QByteArray> replies;
    size_t pos = 1;
    while (pos + 2 <= size) {
        const size_t wanted = (size_t(data[pos]) << 8) | data[pos + 1];
        pos += 2;
        const size_t n = std::min(wanted, size - pos);
        const QByteArray record(reinterpret_cast<const char*>(data + pos), static_cast<qsizetype>(n));
        pos += n;
        replies.clear();
        stream.receiveRecord(record, replies);
        checkDisplay(display);
        checkReplies(replies);
        projectDisplay(display, *page, screen);
        FUZZ_CHECK(screen.rows() == display.rows() && screen.cols() == display.cols());
        FUZZ_CHECK(screen.contains(screen.CursorCol, screen.CursorRow));
    }
    // The saved screen is a record's data (at most 64 KB with its header) and brings the display back.
    const QByteArray image = stream.saveImage();
    FUZZ_CHECK(image.size() + gds::HeaderSize <= 0xFFFF);
    Display5250 copy;
    DataStream copyStream(copy);
    std::vector<QByteArray> none;
    copyStream.receiveRecord(gds::makeRecord(gds::opcode::RestoreScreen, 0, image), none);
    FUZZ_CHECK(none.empty());
    FUZZ_CHECK(copyStream.rejectedCount() == 0);
    FUZZ_CHECK(sameDisplay(display, copy));
    return 0;
}
