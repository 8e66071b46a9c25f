#include "tn5250/data_stream.h"

#include "tn5250/gds_record.h"
#include "tn5250/inbound_record.h"

#include <algorithm>

namespace tn5250 {

namespace {

constexpr uint8_t Escape = 0x04;

namespace command {
constexpr uint8_t ClearUnit = 0x40;
constexpr uint8_t ClearUnitAlternate = 0x20;
constexpr uint8_t ClearFormatTable = 0x50;
constexpr uint8_t WriteToDisplay = 0x11;
constexpr uint8_t WriteErrorCode = 0x21;
constexpr uint8_t WriteErrorCodeToWindow = 0x22; // UNCONFIRMED byte value and format
constexpr uint8_t ReadInputFields = 0x42;
constexpr uint8_t ReadModifiedFields = 0x52;
constexpr uint8_t ReadModifiedAlternate = 0x82;
constexpr uint8_t ReadImmediate = 0x72;
constexpr uint8_t ReadModifiedImmediateAlternate = 0x83;
constexpr uint8_t ReadScreen = 0x62;
constexpr uint8_t SaveScreen = 0x02;
constexpr uint8_t RestoreScreen = 0x12;
constexpr uint8_t Roll = 0x23;
constexpr uint8_t WriteStructuredField = 0xF3;
} // namespace command

// The orders of a Write to display. SOH, RA, EA, WEA and WDSF have no byte value in any document
// at hand that could be read; the values used are the working ones of the fact sheet, to be checked
// against a trace of a real host.
namespace order {
constexpr uint8_t StartOfHeader = 0x01;   // UNCONFIRMED byte value
constexpr uint8_t RepeatToAddress = 0x02; // UNCONFIRMED byte value
constexpr uint8_t EraseToAddress = 0x03;  // UNCONFIRMED byte value and format
constexpr uint8_t TransparentData = 0x10;
constexpr uint8_t SetBufferAddress = 0x11;
constexpr uint8_t WriteExtendedAttribute = 0x12; // UNCONFIRMED byte value and format
constexpr uint8_t InsertCursor = 0x13;
constexpr uint8_t MoveCursor = 0x14;
constexpr uint8_t WriteDisplayStructuredField = 0x15; // UNCONFIRMED byte value and format
constexpr uint8_t StartOfField = 0x1D;
} // namespace order

// The control characters of a Write to display (and of the reads, which carry the same two).
namespace cc2 {
constexpr uint8_t LeaveCursor = 0x40; // do not move the cursor when the keyboard unlocks
constexpr uint8_t Unlock = 0x08;      // unlock the keyboard, reset pending AIDs
constexpr uint8_t Alarm = 0x04;
constexpr uint8_t MessageOff = 0x02;
constexpr uint8_t MessageOn = 0x01;
} // namespace cc2

// SOH's data length: out of this range is a parameter error. The upper bound is the one the
// vendor manual prints (UNCONFIRMED; it may be a misprint of a smaller number, but no header a
// host sends is refused by taking the larger one).
constexpr int SohMaxLength = 54;
// The byte of the SOH data (1-based) that names the error line.
constexpr int SohErrorRowByte = 4;

// Only the first field control word of each type counts; more than a few types on one field is
// nothing a host means, and keeping them bounded keeps a saved screen inside one record.
constexpr std::size_t MaxControlWords = 4;

// The answers one record may ask for: a host asks for one (a Query Reply, a saved screen, an
// immediate read) or two; the bound keeps a record of repeated requests from growing without end.
constexpr int MaxAnswersPerRecord = 8;

// The first two bytes of the saved-screen image after 04 12: this program's own layout, version 1.
constexpr uint8_t ImageMagic = 0xC3; // 'C' in EBCDIC
constexpr uint8_t ImageVersion = 0x01;

bool isText(uint8_t b) {
    // Text bytes are 00, 1C and everything above 1F (attribute bytes 20-3F included); the rest are orders.
    return b >= 0x20 || b == ebcdic::Null || b == ebcdic::Dup;
}

QByteArray negativeResponse(uint32_t code) {
    QByteArray data;
    for (int shift = 24; shift >= 0; shift -= 8)
        data.append(static_cast<char>((code >> shift) & 0xFF));
    // No document gives the opcode of a negative response; the input records' 00 is used.
    return gds::makeRecord(gds::opcode::NoOperation, gds::flag::Error, data);
}

// The opcode an answer sent at once carries. R1205 shows the answer to Save screen (opcode 04) with
// 04, and the Query Reply to a Put/Get with 00. That the answers of the read immediate (06) and
// read screen (08) operations carry their request's opcode in the same way is UNCONFIRMED; it is
// the one precedent there is. Commands sent under any other opcode are answered with 00, as input.
uint8_t answerOpcode(uint8_t requestOpcode) {
    switch (requestOpcode) {
    case gds::opcode::SaveScreen:
    case gds::opcode::ReadImmediate:
    case gds::opcode::ReadScreen:
        return requestOpcode;
    default:
        return gds::opcode::NoOperation;
    }
}

void appendWord(QByteArray& out, int value) {
    out.append(static_cast<char>((value >> 8) & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

} // namespace

// A bounded view of a record's data: nothing is read past its end.
class DataStream::Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return pos_ >= size_; }
    bool has(std::size_t n) const { return size_ - pos_ >= n; }
    uint8_t peek() const { return data_[pos_]; }
    uint8_t next() { return data_[pos_++]; }
    int word() {
        const int high = next();
        return (high << 8) | next();
    }
    const uint8_t* here() const { return data_ + pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    void skip(std::size_t n) { pos_ += std::min(n, remaining()); }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

DataStream::DataStream(Display5250& display) : display_(display) {}

void DataStream::receiveRecord(const QByteArray& record, std::vector<QByteArray>& replies) {
    const auto header = gds::parseHeader(record);
    if (!header) {
        ++rejectedCount_;
        return;
    }
    // The data goes as far as the record and the stated length both go: bytes past a shorter
    // stated length are not the host's record, and a longer one cannot be read.
    std::size_t end = static_cast<std::size_t>(record.size());
    if (header->length >= header->dataOffset && static_cast<std::size_t>(header->length) < end)
        end = static_cast<std::size_t>(header->length);
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.constData());
    const auto offset = static_cast<std::size_t>(header->dataOffset);
    Reader in(bytes + offset, end - offset);

    switch (header->opcode) {
    case gds::opcode::CancelInvite:
        // The host takes back its read: answered with Cancel Invite, and no input goes out until
        // a read invites the display again (R1205 s.4.2).
        display_.pendingRead = PendingRead::None;
        replies.push_back(gds::makeRecord(gds::opcode::CancelInvite, 0));
        return;
    case gds::opcode::MessageLightOn:
        display_.messageWaiting = true;
        return;
    case gds::opcode::MessageLightOff:
        display_.messageWaiting = false;
        return;
    case gds::opcode::NoOperation:
    case gds::opcode::Invite:
    case gds::opcode::OutputOnly:
    case gds::opcode::PutGet:
    case gds::opcode::SaveScreen:
    case gds::opcode::RestoreScreen:
    case gds::opcode::ReadImmediate:
    case gds::opcode::ReadScreen:
        break;
    default:
        ++rejectedCount_;
        return;
    }
    answersLeft_ = MaxAnswersPerRecord;
    while (!in.atEnd())
        if (command(in, header->opcode, replies) == Outcome::StopRecord)
            return;
}

DataStream::Outcome DataStream::answer(std::vector<QByteArray>& replies, QByteArray record) {
    // A record of a few bytes can ask for a saved screen of kilobytes; a record full of such
    // requests is refused past a few answers rather than made into megabytes to send.
    if (answersLeft_ <= 0) {
        ++rejectedCount_;
        return Outcome::StopRecord;
    }
    --answersLeft_;
    replies.push_back(std::move(record));
    return Outcome::Continue;
}

DataStream::Outcome DataStream::command(Reader& in, uint8_t opcode, std::vector<QByteArray>& replies) {
    if (in.next() != Escape || in.atEnd()) {
        ++rejectedCount_;
        return Outcome::StopRecord;
    }
    const uint8_t code = in.next();
    switch (code) {
    case command::ClearUnit:
        clearUnit(Display5250::DefaultRows, Display5250::DefaultCols);
        return Outcome::Continue;
    case command::ClearUnitAlternate: {
        if (in.atEnd()) {
            ++rejectedCount_;
            return Outcome::StopRecord;
        }
        const uint8_t parameter = in.next();
        if (parameter != 0x00 || !wideScreenAllowed_) {
            ++rejectedCount_;
            answer(replies, negativeResponse(parameter != 0x00 ? negative::InvalidParameter
                                                               : negative::WideScreenNotSupported));
            return Outcome::StopRecord;
        }
        clearUnit(Display5250::WideRows, Display5250::WideCols);
        return Outcome::Continue;
    }
    case command::ClearFormatTable:
        // The field definitions go, the text stays. Whether it locks the keyboard is not stated
        // (UNCONFIRMED): it is locked as for every other change of the format table, which the
        // write that defines the new fields unlocks.
        display_.clearFormatTable();
        lockKeyboard();
        return Outcome::Continue;
    case command::WriteToDisplay:
        return writeToDisplay(in);
    case command::WriteErrorCode:
        return writeErrorCode(in);
    case command::WriteErrorCodeToWindow:
        return writeErrorCodeToWindow(in);
    case command::ReadInputFields:
    case command::ReadModifiedFields:
    case command::ReadModifiedAlternate: {
        if (!in.has(2)) {
            ++rejectedCount_;
            return Outcome::StopRecord;
        }
        const uint8_t first = in.next();
        const uint8_t second = in.next();
        controlCharacter1(first);
        display_.pendingRead = code == command::ReadInputFields      ? PendingRead::InputFields
                               : code == command::ReadModifiedFields ? PendingRead::ModifiedFields
                                                                     : PendingRead::ModifiedAlternate;
        controlCharacter2(second, false, false, 0);
        return Outcome::Continue;
    }
    case command::ReadImmediate:
        // Answered at once with AID 00; a read the host is waiting for stays pending.
        return answer(replies,
                      gds::makeRecord(answerOpcode(opcode), 0,
                                      readAnswerData(display_, aid::Immediate, PendingRead::InputFields)));
    case command::ReadModifiedImmediateAlternate:
        return answer(replies, gds::makeRecord(
                                   answerOpcode(opcode), 0,
                                   readAnswerData(display_, aid::Immediate, PendingRead::ModifiedAlternate)));
    case command::ReadScreen: {
        // Refused in an error state (ITE p.32): the screen is not the host's then.
        if (display_.inErrorState()) {
            ++rejectedCount_;
            return Outcome::StopRecord;
        }
        QByteArray image;
        image.reserve(display_.positions());
        for (int a = 0; a < display_.positions(); ++a)
            image.append(static_cast<char>(display_.at(a)));
        return answer(replies, gds::makeRecord(answerOpcode(opcode), 0, image));
    }
    case command::SaveScreen:
        return answer(replies, gds::makeRecord(answerOpcode(opcode), 0, saveImage()));
    case command::RestoreScreen: {
        // The image is the rest of the record, whatever bytes it holds.
        const std::size_t size = in.remaining();
        const uint8_t* image = in.here();
        in.skip(size);
        if (!restoreImage(image, size))
            ++rejectedCount_;
        return Outcome::StopRecord;
    }
    case command::Roll:
        return roll(in);
    case command::WriteStructuredField:
        return structuredFields(in, replies);
    default:
        ++rejectedCount_;
        return Outcome::StopRecord;
    }
}

DataStream::Outcome DataStream::writeToDisplay(Reader& in) {
    if (!in.has(2)) {
        ++rejectedCount_;
        return Outcome::StopRecord;
    }
    const uint8_t first = in.next();
    const uint8_t second = in.next();
    // A display in the error state refuses a write (ITE p.40): the host sends Write error code
    // with a read and waits for the operator's Error reset and next AID.
    if (display_.inErrorState()) {
        ++rejectedCount_;
        return Outcome::StopRecord;
    }
    controlCharacter1(first);

    const int positions = display_.positions();
    // The write address; -1 is row 1 column 0, the place before the first position where an SF
    // defines a row 1/column 1 field (R1205 s.5.2). Every write starts at row 1 column 1.
    int address = 0;
    // Where an SF that follows another SF with nothing moving the write address between them puts
    // its attribute: the previous field's end + 1 (TE p.314); -2 when text, SBA, RA or TD moved it.
    int afterField = -2;
    bool cursorOrder = false;
    bool cursorIsMove = false;
    int cursorOrderAddress = 0;
    bool failed = false;

    const auto writeByte = [&](uint8_t b) {
        const int a = std::max(address, 0);
        display_.set(a, b);
        address = a + 1 >= positions ? 0 : a + 1;
    };
    // The address of a row and column of an order, or -1: both must be on the screen.
    const auto orderAddress = [&](int row, int col) { return display_.addressOf(row, col); };

    while (!failed && !in.atEnd()) {
        const uint8_t b = in.peek();
        if (b == Escape)
            break; // the next command
        in.next();
        if (isText(b)) {
            writeByte(b);
            afterField = -2;
            continue;
        }
        switch (b) {
        case order::SetBufferAddress: {
            if (!in.has(2)) {
                failed = true;
                break;
            }
            const int row = in.next();
            const int col = in.next();
            if (row == 1 && col == 0) {
                address = -1;
                break;
            }
            // Column 0 is taken as column 1 (ITE p.44).
            const int a = orderAddress(row, col == 0 ? 1 : col);
            if (a < 0)
                failed = true;
            else
                address = a;
            break;
        }
        case order::InsertCursor:
        case order::MoveCursor: {
            if (!in.has(2)) {
                failed = true;
                break;
            }
            const int row = in.next();
            const int col = in.next();
            const int a = orderAddress(row, col);
            if (a < 0) {
                failed = true;
                break;
            }
            // The last IC or MC of the write wins; only IC sets the home address.
            cursorOrder = true;
            cursorIsMove = b == order::MoveCursor;
            cursorOrderAddress = a;
            if (!cursorIsMove) {
                display_.homeAddress = a;
                display_.homeSet = true;
            }
            break;
        }
        case order::RepeatToAddress: {
            if (!in.has(3)) {
                failed = true;
                break;
            }
            const int row = in.next();
            const int col = in.next();
            const uint8_t fill = in.next();
            const int last = orderAddress(row, col);
            const int from = std::max(address, 0);
            if (last < 0 || last < from) {
                failed = true;
                break;
            }
            for (int a = from; a <= last; ++a)
                display_.set(a, fill);
            address = last + 1 >= positions ? 0 : last + 1;
            break;
        }
        case order::TransparentData: {
            if (!in.has(2)) {
                failed = true;
                break;
            }
            const int length = in.word();
            const int from = std::max(address, 0);
            // Every byte as it is, but never more than the record holds or past the screen's end.
            if (!in.has(static_cast<std::size_t>(length)) || from + length > positions) {
                failed = true;
                break;
            }
            for (int i = 0; i < length; ++i)
                display_.set(from + i, in.next());
            address = from + length >= positions ? 0 : from + length;
            break;
        }
        case order::StartOfHeader: {
            if (in.atEnd()) {
                failed = true;
                break;
            }
            const int length = in.next();
            if (length < 1 || length > SohMaxLength || !in.has(static_cast<std::size_t>(length))) {
                failed = true;
                break;
            }
            const uint8_t* data = in.here();
            in.skip(static_cast<std::size_t>(length));
            display_.clearFormatTable();
            lockKeyboard();
            if (length >= SohErrorRowByte) {
                // A row off the screen (MSGLOC's line below it, on a device without one) is the
                // last row, as the 24-row displays do.
                const int row = data[SohErrorRowByte - 1];
                display_.errorRow = row >= 1 && row <= display_.rows() ? row - 1 : display_.rows() - 1;
            }
            break;
        }
        case order::StartOfField:
            if (!startOfField(in, address, afterField))
                failed = true;
            break;
        case order::WriteDisplayStructuredField: {
            // The order is taken to carry a length that counts its own two bytes, as the structured
            // fields of Write structured field do (UNCONFIRMED). Windows are drawn; what else it may
            // carry (selection fields, scroll bars) is skipped whole when the record holds it.
            if (!in.has(2)) {
                failed = true;
                break;
            }
            const int length = in.word();
            if (length < 2 || !in.has(static_cast<std::size_t>(length - 2))) {
                failed = true;
                break;
            }
            const uint8_t* body = in.here();
            in.skip(static_cast<std::size_t>(length - 2));
            if (const int inside =
                    displayStructuredField(body, static_cast<std::size_t>(length - 2), std::max(address, 0));
                inside >= 0) {
                address = inside;
                afterField = -2;
            }
            break;
        }
        case order::EraseToAddress:
        case order::WriteExtendedAttribute:
        default:
            // No format is known, so nothing after it can be read with any confidence.
            failed = true;
            break;
        }
        if (b == order::SetBufferAddress || b == order::RepeatToAddress || b == order::TransparentData)
            afterField = -2;
    }
    if (failed)
        ++rejectedCount_;
    // CC2 acts after everything else. On a write cut short by a bad order it still does, so that a
    // keyboard CC1 locked is unlocked as the host asked and the session never freezes on it.
    controlCharacter2(second, cursorOrder, cursorIsMove, cursorOrderAddress);
    return failed ? Outcome::StopRecord : Outcome::Continue;
}

bool DataStream::startOfField(Reader& in, int& address, int& afterField) {
    // 1D [FFW(2) [FCW(2)]...] attribute length(2): the first byte tells them apart, FFW 40-7F,
    // FCW 80-BF, attribute 20-3F (ITE p.44, p.47).
    uint16_t formatWord = 0;
    std::vector<uint16_t> controlWords;
    if (!in.atEnd() && in.peek() >= 0x40 && in.peek() <= 0x7F) {
        if (!in.has(2))
            return false;
        formatWord = static_cast<uint16_t>(in.word());
        while (!in.atEnd() && in.peek() >= 0x80 && in.peek() <= 0xBF) {
            if (!in.has(2))
                return false;
            const auto word = static_cast<uint16_t>(in.word());
            const bool typeSeen = std::any_of(controlWords.begin(), controlWords.end(),
                                              [&](uint16_t w) { return (w >> 8) == (word >> 8); });
            if (!typeSeen && controlWords.size() < MaxControlWords)
                controlWords.push_back(word);
        }
    }
    if (!in.has(3))
        return false;
    const uint8_t attribute = in.next();
    int length = in.word();
    if (!attr::isAttribute(attribute) || length == 0)
        return false;

    const int positions = display_.positions();
    const int attributeAddress = afterField >= -1 ? afterField : address;
    const bool rowOneColumnOne = attributeAddress == -1;
    // A row 1/column 1 input field may not be non-display (R1205 s.5.2); its attribute is not written.
    if (rowOneColumnOne && formatWord != 0 && attr::isNonDisplay(attribute))
        return false;
    const int start = attributeAddress + 1;
    if (start >= positions)
        return false;
    // A field longer than the screen is clipped at its end.
    length = std::min(length, positions - start);
    const int end = start + length;

    std::vector<Field>& fields = display_.fields;
    const auto same =
        std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.start == start; });
    if (same != fields.end() && same->isInput() && formatWord != 0) {
        // An SF at the start of an input field only replaces its FFW and attribute: the length,
        // the FCWs and the text stay (ITE p.44, p.49).
        same->formatWord = formatWord;
        same->attribute = attribute;
        if (!rowOneColumnOne)
            display_.set(attributeAddress, attribute);
        if (formatWord & ffw::Modified)
            display_.masterModified = true;
        lockKeyboard();
        address = start;
        afterField = same->end();
        return true;
    }
    // A new field replaces every field it overlaps, its attribute position included, so that the
    // table never holds two fields over one position.
    std::erase_if(fields, [&](const Field& f) { return f.start - 1 < end && start - 1 < f.end(); });
    Field field;
    field.attributeAddress = attributeAddress;
    field.start = start;
    field.length = length;
    field.formatWord = formatWord;
    field.attribute = attribute;
    field.controlWords = std::move(controlWords);
    fields.push_back(std::move(field));
    if (!rowOneColumnOne)
        display_.set(attributeAddress, attribute);
    // The ending attribute, unless it would overwrite the attribute of the field that follows.
    const bool nextFieldsAttribute =
        std::any_of(fields.begin(), fields.end(), [&](const Field& f) { return f.attributeAddress == end; });
    if (end < positions && !nextFieldsAttribute)
        display_.set(end, attr::FieldEnd);
    if (formatWord & ffw::Modified)
        display_.masterModified = true;
    if (formatWord != 0)
        lockKeyboard();
    // The field's text may follow: it starts at the field's first position.
    address = start;
    afterField = end;
    return true;
}

DataStream::Outcome DataStream::writeErrorCode(Reader& in, int firstCol, int lastCol) {
    // A second Write error code in the error state is refused (TE p.300).
    if (display_.inErrorState()) {
        ++rejectedCount_;
        return Outcome::StopRecord;
    }
    int cursorTo = -1;
    if (!in.atEnd() && in.peek() == order::InsertCursor) {
        in.next();
        if (!in.has(2)) {
            ++rejectedCount_;
            return Outcome::StopRecord;
        }
        const int row = in.next();
        const int col = in.next();
        cursorTo = display_.addressOf(row, col);
        if (cursorTo < 0) {
            ++rejectedCount_;
            return Outcome::StopRecord;
        }
    }
    // The message runs to the next command; it is clipped to the error line, and an order byte in it
    // shows as a null rather than as a control.
    QByteArray message;
    while (!in.atEnd() && in.peek() != Escape) {
        const uint8_t b = in.next();
        if (message.size() < display_.cols())
            message.append(static_cast<char>(isText(b) ? b : ebcdic::Null));
    }
    display_.enterErrorState(message, 0, firstCol, lastCol);
    // The IC of a Write error code moves the cursor at once and leaves the home address alone.
    if (cursorTo >= 0)
        display_.cursor = cursorTo;
    return Outcome::Continue;
}

DataStream::Outcome DataStream::roll(Reader& in) {
    if (!in.has(3)) {
        ++rejectedCount_;
        return Outcome::StopRecord;
    }
    const uint8_t direction = in.next();
    const int top = in.next();
    const int bottom = in.next();
    // Refused in the error state (TE p.298), and with rows that are not on the screen or in order.
    if (display_.inErrorState() || top == 0 || bottom == 0 || bottom > display_.rows() || top >= bottom) {
        ++rejectedCount_;
        return Outcome::StopRecord;
    }
    const int lines = direction & 0x7F;
    const bool down = direction & 0x80;
    const int cols = display_.cols();
    const auto copyRow = [&](int to, int from) {
        for (int c = 0; c < cols; ++c)
            display_.set(to * cols + c, from < 0 ? ebcdic::Null : display_.at(from * cols + c));
    };
    const int first = top - 1;
    const int last = bottom - 1;
    if (lines == 0)
        return Outcome::Continue;
    if (down) {
        for (int r = last; r >= first; --r)
            copyRow(r, r - lines >= first ? r - lines : -1);
    } else {
        for (int r = first; r <= last; ++r)
            copyRow(r, r + lines <= last ? r + lines : -1);
    }
    return Outcome::Continue;
}

DataStream::Outcome DataStream::structuredFields(Reader& in, std::vector<QByteArray>& replies) {
    // One or more structured fields, each its length (counting its own two bytes), class, type
    // and data. Only the Query (class D9, type 70) is answered; the others are skipped whole.
    do {
        if (!in.has(2)) {
            ++rejectedCount_;
            return Outcome::StopRecord;
        }
        const int length = in.word();
        if (length < 2 || !in.has(static_cast<std::size_t>(length - 2))) {
            ++rejectedCount_;
            return Outcome::StopRecord;
        }
        const uint8_t* body = in.here();
        // Flag bit 0 set would be a Query Reply, which a display never receives.
        const bool query =
            length >= 4 && body[0] == 0xD9 && body[1] == 0x70 && !(length >= 5 && (body[2] & 0x80));
        in.skip(static_cast<std::size_t>(length - 2));
        if (query && answer(replies, gds::makeRecord(gds::opcode::NoOperation, 0, queryReplyData())) ==
                         Outcome::StopRecord)
            return Outcome::StopRecord;
    } while (!in.atEnd() && in.peek() != Escape);
    return Outcome::Continue;
}

void DataStream::controlCharacter1(uint8_t cc1) {
    // Only bits 0-2 are used. Any of them locks the keyboard and resets pending AIDs; which of the
    // MDT actions 40-E0 add is UNCONFIRMED, and the working guess of the fact sheet is used:
    //   40 reset MDT in non-bypass fields   60 reset MDT in all fields
    //   80 null non-bypass fields with MDT  A0 reset MDT non-bypass, null all non-bypass
    //   C0 reset MDT non-bypass, null MDT   E0 reset MDT all, null all non-bypass
    const uint8_t bits = cc1 & 0xE0;
    if (bits == 0)
        return;
    lockKeyboard();
    const bool resetNonBypass = bits == 0x40 || bits == 0xA0 || bits == 0xC0;
    const bool resetAll = bits == 0x60 || bits == 0xE0;
    const bool nullModified = bits == 0x80 || bits == 0xC0;
    const bool nullAll = bits == 0xA0 || bits == 0xE0;
    for (Field& f : display_.fields) {
        if (f.bypass())
            continue;
        if (nullAll || (nullModified && f.modified()))
            for (int a = f.start; a < f.end(); ++a)
                display_.set(a, ebcdic::Null);
    }
    if (resetNonBypass || resetAll) {
        for (Field& f : display_.fields)
            if (resetAll || !f.bypass())
                f.formatWord &= static_cast<uint16_t>(~ffw::Modified);
        display_.masterModified = false;
    }
}

void DataStream::controlCharacter2(uint8_t cc2, bool cursorOrder, bool cursorIsMove, int cursorOrderAddress) {
    const bool wasLocked = display_.lock == KeyboardLock::Host;
    // An unlock never ends an error: only Error reset does.
    if ((cc2 & cc2::Unlock) && wasLocked) {
        display_.lock = KeyboardLock::None;
        display_.awaitingHost = false;
    }
    const bool leaveCursor = cc2 & cc2::LeaveCursor;
    if (cursorOrder && (cursorIsMove || !leaveCursor)) {
        // MC moves the cursor whatever the control characters say (R1205 s.5.3); IC unless told not to.
        display_.cursor = cursorOrderAddress;
    } else if ((cc2 & cc2::Unlock) && wasLocked && !leaveCursor) {
        // On the lock-to-unlock transition the cursor goes to the IC address (R1205 s.5.2).
        const int home = display_.homeSet ? display_.homeAddress : firstInputPosition();
        if (display_.valid(home))
            display_.cursor = home;
    }
    if (cc2 & cc2::Alarm)
        ++alarmCount_;
    if (cc2 & cc2::MessageOff)
        display_.messageWaiting = false;
    if (cc2 & cc2::MessageOn)
        display_.messageWaiting = true;
}

void DataStream::clearUnit(int rows, int cols) {
    display_.clearUnit(rows, cols);
    // Clear unit leaves the cursor at row 1 column 2 (ITE p.36).
    display_.cursor = display_.addressOf(1, 2);
}

void DataStream::lockKeyboard() {
    if (display_.lock != KeyboardLock::Error)
        display_.lock = KeyboardLock::Host;
}

int DataStream::firstInputPosition() const {
    // With no IC ever given, the home address is the first input field's first position, in the
    // order the host defined the fields; -1 (the cursor stays) when there is none.
    for (const Field& f : display_.fields)
        if (!f.bypass())
            return f.start;
    return -1;
}

QByteArray DataStream::queryReplyData() const {
    // R1205 s.5.3: a 3179 model 2 (the terminal type this display announces), colour, standard
    // keyboard, from an emulator ("other WSF", 0600). A display that allows wide screens announces
    // IBM-3477-FC but still names 3179-002 here: how a 3477 model FC writes its model in these
    // digit bytes is found in no document (UNCONFIRMED), and byte 50 is what tells the host that
    // 27 x 132 can be shown.
    QByteArray d(61, '\0');
    const auto put = [&](int at, std::initializer_list<uint8_t> bytes) {
        for (const uint8_t b : bytes)
            d[at++] = static_cast<char>(b);
    };
    put(0, {0x00, 0x00, aid::QueryReply, 0x00, 0x3A, 0xD9, 0x70, 0x80});
    put(8, {0x06, 0x00});                                // controller hardware class
    put(10, {0x01, 0x03, 0x00});                         // code level
    put(29, {0x01});                                     // a 5250 display
    put(30, {0xF3, 0xF1, 0xF7, 0xF9, 0xF0, 0xF0, 0xF2}); // 3179, model 002
    put(37, {0x02});                                     // standard keyboard
    put(44, {0x01, 0x00});                               // 256 input fields
    // Row 1/column 1 fields (01), Read MDT alternate, Move cursor, Read MDT immediate alternate;
    // no PA keys or cursor select are claimed.
    put(49, {0x40 | 0x20 | 0x02 | 0x01});
    // 0001: 24 x 80; 0011: 27 x 132 as well; colour (01 in bits 6-7).
    put(50, {static_cast<uint8_t>(wideScreenAllowed_ ? 0x31 : 0x11)});
    return d;
}

QByteArray DataStream::saveImage() const {
    // The layout is this program's own (the host keeps the image and sends it back as it is):
    //   04 12, C3 01 (magic, version), rows, cols, cursor(2), home(2), flags, lock, pending read,
    //   error row, error code(2), the buffer, the saved error line (its length, then its bytes),
    //   the number of fields(2), and per field: attribute address(2, FFFF for a row 1/column 1
    //   field), start(2), length(2), FFW(2), attribute, the number of FCWs, the FCWs(2 each).
    const Display5250& d = display_;
    QByteArray out;
    out.reserve(32 + d.positions() + d.cols() + static_cast<int>(d.fields.size()) * 18);
    out.append(static_cast<char>(Escape));
    out.append(static_cast<char>(command::RestoreScreen));
    out.append(static_cast<char>(ImageMagic));
    out.append(static_cast<char>(ImageVersion));
    out.append(static_cast<char>(d.rows()));
    out.append(static_cast<char>(d.cols()));
    appendWord(out, d.valid(d.cursor) ? d.cursor : 0);
    appendWord(out, d.valid(d.homeAddress) ? d.homeAddress : 0);
    out.append(static_cast<char>((d.homeSet ? 0x01 : 0) | (d.insertMode ? 0x02 : 0) |
                                 (d.masterModified ? 0x04 : 0) | (d.inErrorState() ? 0x08 : 0)));
    out.append(static_cast<char>(d.lock));
    out.append(static_cast<char>(d.pendingRead));
    out.append(static_cast<char>(d.errorRow));
    appendWord(out, d.errorCode);
    for (int a = 0; a < d.positions(); ++a)
        out.append(static_cast<char>(d.at(a)));
    const QByteArray& line = d.savedErrorLine();
    const int lineLength = static_cast<int>(std::min<qsizetype>(line.size(), d.cols()));
    out.append(static_cast<char>(lineLength));
    out.append(line.left(lineLength));
    appendWord(out, static_cast<int>(d.fields.size()));
    for (const Field& f : d.fields) {
        appendWord(out, f.attributeAddress < 0 ? 0xFFFF : f.attributeAddress);
        appendWord(out, f.start);
        appendWord(out, f.length);
        appendWord(out, f.formatWord);
        out.append(static_cast<char>(f.attribute));
        const std::size_t words = std::min(f.controlWords.size(), MaxControlWords);
        out.append(static_cast<char>(words));
        for (std::size_t i = 0; i < words; ++i)
            appendWord(out, f.controlWords[i]);
    }
    return out;
}

bool DataStream::restoreImage(const uint8_t* image, std::size_t size) {
    // Everything is read and checked before anything changes; an image that is short, too long,
    // of another layout or describes an impossible display is a parameter error, after which the
    // display does a Clear unit (ITE p.37).
    Reader in(image, size);
    const auto invalid = [&] {
        clearUnit(Display5250::DefaultRows, Display5250::DefaultCols);
        return false;
    };
    if (!in.has(14) || in.next() != ImageMagic || in.next() != ImageVersion)
        return invalid();
    const int rows = in.next();
    const int cols = in.next();
    if (!((rows == Display5250::DefaultRows && cols == Display5250::DefaultCols) ||
          (rows == Display5250::WideRows && cols == Display5250::WideCols)))
        return invalid();
    const int positions = rows * cols;
    const int cursor = in.word();
    const int home = in.word();
    const uint8_t flags = in.next();
    const uint8_t lock = in.next();
    const uint8_t pendingRead = in.next();
    const int errorRow = in.next();
    const auto errorCode = static_cast<uint16_t>(in.word());
    if (cursor >= positions || home >= positions || (flags & ~0x0F) ||
        lock > static_cast<uint8_t>(KeyboardLock::Error) ||
        pendingRead > static_cast<uint8_t>(PendingRead::ModifiedAlternate) || errorRow >= rows)
        return invalid();
    if (!in.has(static_cast<std::size_t>(positions) + 1))
        return invalid();
    const uint8_t* buffer = in.here();
    in.skip(static_cast<std::size_t>(positions));
    const int lineLength = in.next();
    if (lineLength > cols || !in.has(static_cast<std::size_t>(lineLength) + 2))
        return invalid();
    const QByteArray line(reinterpret_cast<const char*>(in.here()), lineLength);
    in.skip(static_cast<std::size_t>(lineLength));
    const int count = in.word();
    std::vector<Field> fields;
    int previousEnd = -1; // fields are kept in definition order; overlaps are checked on a sorted copy
    for (int i = 0; i < count; ++i) {
        if (!in.has(10))
            return invalid();
        Field f;
        const int attributeWord = in.word();
        f.attributeAddress = attributeWord == 0xFFFF ? -1 : attributeWord;
        f.start = in.word();
        f.length = in.word();
        f.formatWord = static_cast<uint16_t>(in.word());
        f.attribute = in.next();
        const int words = in.next();
        if (f.attributeAddress != f.start - 1 || f.length < 1 || f.end() > positions ||
            !attr::isAttribute(f.attribute) ||
            (f.formatWord != 0 && (f.formatWord & 0xC000) != ffw::Marker) ||
            words > static_cast<int>(MaxControlWords) || !in.has(static_cast<std::size_t>(words) * 2))
            return invalid();
        for (int w = 0; w < words; ++w)
            f.controlWords.push_back(static_cast<uint16_t>(in.word()));
        fields.push_back(std::move(f));
    }
    if (!in.atEnd())
        return invalid();
    std::vector<Field> sorted = fields;
    std::sort(sorted.begin(), sorted.end(), [](const Field& a, const Field& b) { return a.start < b.start; });
    for (const Field& f : sorted) {
        if (f.start - 1 < previousEnd)
            return invalid();
        previousEnd = f.end();
    }

    Display5250& d = display_;
    d.clearUnit(rows, cols);
    for (int a = 0; a < positions; ++a)
        d.set(a, buffer[a]);
    d.fields = std::move(fields);
    d.cursor = cursor;
    d.homeAddress = home;
    d.homeSet = flags & 0x01;
    d.insertMode = flags & 0x02;
    d.masterModified = flags & 0x04;
    d.errorRow = errorRow;
    if (flags & 0x08)
        d.restoreErrorState(line, errorCode);
    d.lock = static_cast<KeyboardLock>(lock);
    d.pendingRead = static_cast<PendingRead>(pendingRead);
    return true;
}

// Write to display structured fields (the WDSF order) and the window commands.
//
// No document at hand that could be read prints their bytes; the layout below is the working one,
// UNCONFIRMED throughout, to be checked against a trace of a real host:
//   WDSF body (after the order's length): class D9, type, then the type's data.
//   Create window (type 51): flags (80 cursor restricted to the window, 40 pull-down menu bar),
//     two reserved bytes, the depth (rows inside) and width (columns inside), then minor
//     structures, each its length (counting itself), its type and its data:
//       01 border presentation: flags, monochrome attribute, colour attribute, and the eight
//          border characters: upper left, top, upper right, left, right, lower left, bottom,
//          lower right (a 00 takes the default)
//       10 title or footer: flags (20 footer, on the bottom border; 40 at the left, 80 at the
//          right, neither centred), monochrome attribute, colour attribute, a reserved byte, text.
//   Remove window (type 59) and remove all GUI constructs (type 5F): no data this display reads.
namespace {
namespace wdsf {
constexpr uint8_t Class = 0xD9;
constexpr uint8_t CreateWindow = 0x51;
constexpr uint8_t RemoveWindow = 0x59;
constexpr uint8_t RemoveAllConstructs = 0x5F;
constexpr uint8_t BorderPresentation = 0x01;
constexpr uint8_t TitleOrFooter = 0x10;
constexpr uint8_t TitleFooter = 0x20;
constexpr uint8_t TitleLeft = 0x40;
constexpr uint8_t TitleRight = 0x80;
constexpr std::size_t CreateWindowFixed = 7; // class, type, flags, 2 reserved, depth, width
} // namespace wdsf

// IBM i draws a window's border on a character display with dots and colons in blue: the border a
// window gets when the host names no characters or attribute of its own.
constexpr uint8_t DefaultBorderAttribute = 0x3A; // blue
constexpr uint8_t BorderDot = 0x4B;              // '.' in every EBCDIC code page
constexpr uint8_t BorderColon = 0x7A;            // ':'
} // namespace

int DataStream::displayStructuredField(const uint8_t* body, std::size_t size, int address) {
    // A structured field this display does not know (another class or type, or one too short to
    // be what its type says) is skipped whole, as the one safe reading of it: the rest of the
    // write goes on. -1: the write address stays where it was.
    if (size < 2 || body[0] != wdsf::Class)
        return -1;
    switch (body[1]) {
    case wdsf::CreateWindow: {
        int inside = -1;
        if (!createWindow(body, size, address, inside)) {
            ++rejectedCount_;
            return -1;
        }
        return inside;
    }
    case wdsf::RemoveWindow:
    case wdsf::RemoveAllConstructs:
        // A character display keeps no window apart from the buffer it was drawn into: the host
        // brings back what lay under it (Restore screen, or a write of its own).
        return -1;
    default:
        return -1;
    }
}

bool DataStream::createWindow(const uint8_t* body, std::size_t size, int address, int& inside) {
    if (size < wdsf::CreateWindowFixed)
        return true; // too short to be a window: skipped, as a structured field not understood
    const int depth = body[5];
    const int width = body[6];
    uint8_t attribute = DefaultBorderAttribute;
    // Upper left, top, upper right, left, right, lower left, bottom, lower right: dots along the
    // top and the bottom, colons down the sides and in the lower corners.
    uint8_t chars[8] = {BorderDot,   BorderDot,   BorderDot, BorderColon,
                        BorderColon, BorderColon, BorderDot, BorderColon};
    QByteArray title, footer;
    uint8_t titleFlags = 0, footerFlags = 0;
    std::size_t at = wdsf::CreateWindowFixed;
    while (at < size) {
        const std::size_t length = body[at];
        if (length < 2 || length > size - at)
            return false; // a minor structure that runs past its field: nothing of it is trusted
        const uint8_t type = body[at + 1];
        const uint8_t* minor = body + at + 2;
        const std::size_t data = length - 2;
        if (type == wdsf::BorderPresentation && data >= 3) {
            // The colour attribute on this colour display; the monochrome one when that is none.
            if (attr::isAttribute(minor[2]))
                attribute = minor[2];
            else if (attr::isAttribute(minor[1]))
                attribute = minor[1];
            for (std::size_t i = 0; i < 8 && 3 + i < data; ++i) {
                const uint8_t c = minor[3 + i];
                // A border character must show: no null, attribute or order byte takes a corner.
                if (c >= 0x40 && c != 0xFF)
                    chars[i] = c;
            }
        } else if (type == wdsf::TitleOrFooter && data >= 4) {
            QByteArray& text = (minor[0] & wdsf::TitleFooter) ? footer : title;
            ((minor[0] & wdsf::TitleFooter) ? footerFlags : titleFlags) = minor[0];
            text.clear();
            for (std::size_t i = 4; i < data; ++i)
                text.append(
                    static_cast<char>(minor[i] >= 0x40 && minor[i] != 0xFF ? minor[i] : ebcdic::Space));
        }
        // Other minor structures (scroll bars, colours of a GUI display) mean nothing here.
        at += length;
    }

    // On the buffer, each side of the border is an attribute and a character: the attribute gives
    // the border its colour and takes the position before the character, and a normal attribute
    // after the right side ends the colour. The write address is the first attribute's position;
    // the inside begins after the left side, depth rows of width positions:
    //   col c: attribute, c+1: left side, c+2 .. c+width+1: inside, c+width+2: attribute,
    //   c+width+3: right side, c+width+4: normal attribute (when the row has room for it).
    // This is this display's own way of drawing a border into a buffer of characters
    // (UNCONFIRMED: no document says where a character display puts the border's attributes).
    const int rows = display_.rows();
    const int cols = display_.cols();
    const int top = display_.rowOf(address);
    const int left = display_.colOf(address);
    if (depth < 1 || width < 1 || top + depth + 1 >= rows || left + width + 3 >= cols)
        return false; // a window that does not fit on the screen is not drawn
    const int bottom = top + depth + 1;
    const int right = left + width + 3; // the right side's character
    const auto put = [&](int row, int col, uint8_t b) { display_.set(row * cols + col, b); };
    for (int r = top; r <= bottom; ++r) {
        const bool edge = r == top || r == bottom;
        put(r, left, attribute);
        put(r, left + 1, r == top ? chars[0] : r == bottom ? chars[5] : chars[3]);
        for (int c = left + 2; c <= left + width + 1; ++c)
            put(r, c, r == top ? chars[1] : r == bottom ? chars[6] : ebcdic::Null);
        put(r, left + width + 2, edge ? (r == top ? chars[1] : chars[6]) : attribute);
        put(r, right, r == top ? chars[2] : r == bottom ? chars[7] : chars[4]);
        if (right + 1 < cols)
            put(r, right + 1, attr::Normal);
    }
    const auto writeTitle = [&](const QByteArray& text, uint8_t flags, int row) {
        const int room = width + 1; // the border's line between the corners
        const int length = static_cast<int>(std::min<qsizetype>(text.size(), room));
        if (length == 0)
            return;
        int from = left + 2 + (room - length) / 2;
        if (flags & wdsf::TitleLeft)
            from = left + 2;
        else if (flags & wdsf::TitleRight)
            from = left + 2 + room - length;
        for (int i = 0; i < length; ++i)
            put(row, from + i, static_cast<uint8_t>(text[i]));
    };
    writeTitle(title, titleFlags, top);
    writeTitle(footer, footerFlags, bottom);
    // The fields under the window, its border included, can no longer be reached: they go.
    std::erase_if(display_.fields, [&](const Field& f) {
        for (int a = f.start - 1; a < f.end(); ++a) {
            const int r = display_.rowOf(a), c = display_.colOf(a);
            if (r >= top && r <= bottom && c >= left && c <= std::min(right + 1, cols - 1))
                return true;
        }
        return false;
    });
    inside = (top + 1) * cols + left + 2;
    return true;
}

DataStream::Outcome DataStream::writeErrorCodeToWindow(Reader& in) {
    // Write error code to window: the window's first and last column (1-based) on the error line,
    // then what a Write error code holds (UNCONFIRMED format). The message stays inside them, so
    // the border the window drew on that row is left as it is.
    if (!in.has(2)) {
        ++rejectedCount_;
        return Outcome::StopRecord;
    }
    const int first = in.next();
    const int last = in.next();
    if (first < 1 || last < first || last > display_.cols()) {
        ++rejectedCount_;
        return Outcome::StopRecord;
    }
    return writeErrorCode(in, first - 1, last - 1);
}

} // namespace tn5250
