#include "tools/demohost/five250_screens.h"

#include "tools/demohost/tn5250_host.h"

#include <algorithm>

namespace demohost::tn5250 {

namespace {

// CCSID 37 of the ASCII characters 20 to 7E, in order.
constexpr unsigned char AsciiToCcsid37[95] = {
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1};

// Commands (each after ESC 04) and orders of the 5250 data stream (5250-datastream.md sections 3-4).
constexpr char Esc = '\x04';
// Clear unit alternate (04 20, with its parameter 00) switches a display that can to 27 x 132.
constexpr char ClearUnitAlternate = '\x20';
constexpr char ClearUnit = '\x40', WriteToDisplay = '\x11', WriteErrorCode = '\x21', ReadMdtFields = '\x52',
               WriteStructuredField = '\xF3';
constexpr char OrderSba = '\x11', OrderIc = '\x13', OrderSf = '\x1D';

// Display attributes (section 5): green, white (high intensity), green underscore, non-display.
constexpr unsigned char AttrNormal = 0x20, AttrHigh = 0x22, AttrUnderscore = 0x24, AttrNonDisplay = 0x27;

// Field format words. 4000 is the marker every FFW carries; the other bits the panels use are
// still unconfirmed positions of the fact sheet (5250-datastream.md section 4): 0020 monocase and
// 0300 numeric only, chosen as that table has them.
constexpr uint16_t FfwInput = 0x4000, FfwMonocase = 0x0020, FfwNumericOnly = 0x0300;

// AID codes (section 6).
constexpr unsigned char AidEnter = 0xF1, AidF1 = 0x31, AidF3 = 0x33, AidF12 = 0x3C, AidRollDown = 0xF4,
                        AidRollUp = 0xF5, AidHelp = 0xF3, AidPrint = 0xF6, AidRecordBackspace = 0xF8,
                        AidClear = 0xBD, AidQueryReply = 0x88;

bool isKnownAid(unsigned char aid) {
    return (aid >= 0x31 && aid <= 0x3C) || (aid >= 0xB1 && aid <= 0xBC) || aid == AidEnter ||
           aid == AidHelp || aid == AidRollDown || aid == AidRollUp || aid == AidPrint ||
           aid == AidRecordBackspace || aid == AidClear || aid == 0x6C || aid == 0x6E || aid == 0x6B ||
           aid == 0x3F || aid == 0x50;
}

// The error line: the last row, IBM i's default message line (DDS MSGLOC). The panels send no
// SOH, whose order byte is still unconfirmed, so the terminal keeps its own default; that a
// device with no SOH uses the last row is the fact sheet's working assumption.
constexpr int ErrorLine = 24;
// Write error code shows at most 78 bytes of its message (ITE p.39): an attribute, the text, an attribute.
constexpr size_t MaxMessageText = 76;

const InputField SignOnFields[] = {
    {6, 53, 10, FfwInput | FfwMonocase, AttrUnderscore}, // User
    {7, 53, 10, FfwInput, AttrNonDisplay},               // Password
    {8, 53, 10, FfwInput | FfwMonocase, AttrUnderscore}, // Program/procedure
    {9, 53, 10, FfwInput | FfwMonocase, AttrUnderscore}, // Menu
    {10, 53, 10, FfwInput | FfwMonocase, AttrUnderscore} // Current library
};
enum SignOnField { User, Password, Program, Menu, Library };

const InputField MenuFields[] = {
    {18, 20, 2, FfwInput | FfwNumericOnly, AttrUnderscore}, // option
    {20, 7, 153, FfwInput, AttrUnderscore},                 // command line, to row 21 column 79
};
enum MenuField { Option, Command };

// A Write to display's orders and text.
class Writer {
public:
    Writer& at(int row, int col) {
        out_ += OrderSba;
        out_ += static_cast<char>(row);
        out_ += static_cast<char>(col);
        return *this;
    }
    Writer& text(std::string_view ascii) {
        out_ += toEbcdic(ascii);
        return *this;
    }
    // Bytes of the chosen code page as they are.
    Writer& ebcdic(std::string_view bytes) {
        out_ += bytes;
        return *this;
    }
    Writer& attribute(unsigned char a) {
        out_ += static_cast<char>(a);
        return *this;
    }
    // A title in white, its attributes in the columns before and after it, centred on a screen of
    // `cols` columns.
    Writer& title(int row, std::string_view ascii, int cols = Session::Cols) {
        const int col = (cols - static_cast<int>(ascii.size())) / 2 + 1;
        return at(row, col - 1).attribute(AttrHigh).text(ascii).attribute(AttrNormal);
    }
    // SBA to the attribute position, then SF: FFW, attribute, length.
    Writer& field(const InputField& f) {
        at(f.row, f.col - 1);
        out_ += OrderSf;
        out_ += static_cast<char>(f.ffw >> 8);
        out_ += static_cast<char>(f.ffw & 0xFF);
        out_ += static_cast<char>(f.attribute);
        out_ += static_cast<char>(f.length >> 8);
        out_ += static_cast<char>(f.length & 0xFF);
        return *this;
    }
    Writer& insertCursor(int row, int col) {
        out_ += OrderIc;
        out_ += static_cast<char>(row);
        out_ += static_cast<char>(col);
        return *this;
    }
    const std::string& bytes() const { return out_; }

private:
    std::string out_;
};

std::string command(char code) {
    return std::string{Esc, code};
}

// Write to display with CC1 00 (nothing reset) and CC2 08 (unlock the keyboard when it is done),
// the WTD IBM's DSM adds when a write needs the keyboard unlocked.
std::string writeToDisplay(const Writer& w, bool unlock = true) {
    return command(WriteToDisplay) + std::string{'\0', unlock ? '\x08' : '\0'} + w.bytes();
}

// Read MDT fields with both control characters 00, as RFC 1205 section 4.3 sends it.
std::string readMdtFields() {
    return command(ReadMdtFields) + std::string(2, '\0');
}

std::string trimmed(const std::string& s) {
    const size_t begin = s.find_first_not_of(' ');
    if (begin == std::string::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string twoDigits(unsigned char b) {
    return hex(std::string_view(reinterpret_cast<const char*>(&b), 1));
}

std::string listRow(int index) {
    // "DEMO0001    *FILE       Demo object 1", padded to the 78 columns from column 2 to 79.
    static const char* const types[] = {"*FILE", "*PGM", "*DTAARA", "*MSGQ", "*OUTQ"};
    std::string number = std::to_string(index);
    number.insert(0, 4 - number.size(), '0');
    std::string row = "DEMO" + number + "    ";
    row += types[(index - 1) % 5];
    row.resize(24, ' ');
    row += "Demo object " + std::to_string(index);
    row.resize(78, ' ');
    return row;
}

} // namespace

namespace {

int chosenCodePage = 37;

// The EBCDIC byte of a printable ASCII character in the chosen page. CCSID 285 and its euro
// variant 1146 differ from 37 in these four only (IBM's code page charts of 037 and 285).
unsigned char ebcdicOf(unsigned char ascii) {
    if (chosenCodePage == 285 || chosenCodePage == 1146) {
        switch (ascii) {
        case '$':
            return 0x4A;
        case '[':
            return 0xB1;
        case '^':
            return 0xBA;
        case '~':
            return 0xBC;
        default:
            break;
        }
    }
    return AsciiToCcsid37[ascii - 0x20];
}

} // namespace

bool setCodePage(int ccsid) {
    if (ccsid != 37 && ccsid != 285 && ccsid != 1146)
        return false;
    chosenCodePage = ccsid;
    return true;
}

int codePage() {
    return chosenCodePage;
}

std::string toEbcdic(std::string_view ascii) {
    std::string out;
    out.reserve(ascii.size());
    for (const char ch : ascii) {
        const auto b = static_cast<unsigned char>(ch);
        out += static_cast<char>(b >= 0x20 && b < 0x7F ? ebcdicOf(b) : 0x6F); // '?'
    }
    return out;
}

std::string fromEbcdic(std::string_view ebcdic) {
    std::string out;
    out.reserve(ebcdic.size());
    for (const char ch : ebcdic) {
        const auto b = static_cast<unsigned char>(ch);
        char ascii = '?';
        for (unsigned char a = 0x20; a < 0x7F; ++a)
            if (ebcdicOf(a) == b) {
                ascii = static_cast<char>(a);
                break;
            }
        out += ascii;
    }
    return out;
}

std::string Session::start() {
    // Write structured field, Query: length 0005, class D9, type 70, flag 00; with opcode put/get,
    // as RFC 1205 section 4.1 sends it. That an IBM i telnet server queries unasked, right after
    // the negotiation, is still unconfirmed (RFC 1205 only says it may): this host always does, so
    // a terminal's Query Reply is always exercised.
    return frame(OpPutGet, command(WriteStructuredField) + std::string("\x00\x05\xD9\x70\x00", 5));
}

Session::Reply Session::receive(std::string_view bytes) {
    Reply reply;
    if (panel_ == Panel::SignedOff)
        return reply;
    Record record;
    std::string problem;
    if (!parseRecord(bytes, record, problem)) {
        if (panel_ == Panel::Query)
            queryReplyNotValid(problem, reply);
        else
            malformed(problem, reply);
        return reply;
    }
    if (panel_ == Panel::Query) {
        queryReply(record.opcode, record.data, reply);
        return reply;
    }
    if (overlayRecord(record, reply))
        return reply;
    if (record.opcode == OpCancelInvite) {
        // Only an answer to a Cancel Invite the host sent, and it sends none.
        reply.notes.push_back("cancel invite from the terminal, unasked: ignored");
        return reply;
    }
    if (record.flags & FlagError) {
        reply.notes.push_back("the terminal reported an error in the host's output: " + hex(record.data));
        error("The terminal rejected the last output: code " + hex(record.data.substr(0, 4)) + ".", reply);
        return reply;
    }
    if (record.flags & FlagHelpInError) {
        // Help in the error state: the terminal still shows the error and waits for Error reset. No
        // help text is served; a lone read (opcode invite, as RFC 1205 section 4.3 sends one) keeps
        // it invited without a second error, which it would reject in that state.
        reply.notes.push_back("help in error state, code " + hex(record.data) + ": no help served");
        reply.bytes += frame(OpInvite, readMdtFields());
        return reply;
    }
    if (record.flags & (FlagAttention | FlagSystemRequest | FlagTestRequest)) {
        const char* what = (record.flags & FlagAttention)       ? "Attention"
                           : (record.flags & FlagSystemRequest) ? "System request"
                                                                : "Test request";
        reply.notes.push_back(std::string(what) + " from the terminal: not served here");
        error(std::string(what) + " is not available on this host.", reply);
        return reply;
    }
    if (record.opcode != OpNoOperation) {
        malformed("opcode " + twoDigits(record.opcode) + " in an input record, not 00", reply);
        return reply;
    }
    if (record.data.size() < 3) {
        malformed("input record of " + std::to_string(record.data.size()) + " data bytes, no cursor and AID",
                  reply);
        return reply;
    }
    const auto row = static_cast<unsigned char>(record.data[0]);
    const auto col = static_cast<unsigned char>(record.data[1]);
    const auto aidCode = static_cast<unsigned char>(record.data[2]);
    const bool wide = panel_ == Panel::WideList;
    if (row < 1 || row > (wide ? WideRows : Rows) || col < 1 || col > (wide ? WideCols : Cols)) {
        malformed("cursor at row " + std::to_string(row) + " column " + std::to_string(col) +
                      ", off the screen",
                  reply);
        return reply;
    }
    if (!isKnownAid(aidCode)) {
        malformed("AID " + twoDigits(aidCode) + " is no AID key", reply);
        return reply;
    }
    // Clear, Help, Print and Record Backspace send cursor and AID only (ITE p.31).
    const bool sendsFields =
        aidCode != AidClear && aidCode != AidHelp && aidCode != AidPrint && aidCode != AidRecordBackspace;
    problem = takeFields(std::string_view(record.data).substr(3), sendsFields);
    if (!problem.empty()) {
        malformed(problem, reply);
        return reply;
    }
    aid(aidCode, reply);
    return reply;
}

void Session::queryReply(unsigned char opcode, std::string_view d, Reply& reply) {
    // The shape of RFC 1205 section 5: cursor 0000, AID 88, a length counted from itself, D9 70 80,
    // the device type 01 at byte 29.
    std::string problem;
    const auto at = [&](size_t i) { return static_cast<unsigned char>(d[i]); };
    if (opcode != OpNoOperation)
        problem = "opcode " + twoDigits(opcode) + ", not 00";
    else if (d.size() < 3 || at(2) != AidQueryReply)
        problem = "no AID 88";
    else if (d.size() < 61)
        problem = std::to_string(d.size()) + " bytes, not the 61 of a 5250 display";
    else if (at(0) != 0 || at(1) != 0)
        problem = "cursor " + hex(d.substr(0, 2)) + ", not 0000";
    else if (((static_cast<size_t>(at(3)) << 8) | at(4)) != d.size() - 3)
        problem = "length field " + hex(d.substr(3, 2)) + " for " + std::to_string(d.size() - 3) + " bytes";
    else if (at(5) != 0xD9 || at(6) != 0x70 || at(7) != 0x80)
        problem = "class, type and flag " + hex(d.substr(5, 3)) + ", not D97080";
    else if (at(29) != 0x01)
        problem = "device type " + twoDigits(at(29)) + ", not 01 (5250 display)";
    if (!problem.empty())
        return queryReplyNotValid(problem, reply);
    reply.notes.push_back("query reply: device " + fromEbcdic(d.substr(30, 4)) + "-" +
                          fromEbcdic(d.substr(34, 3)) + ", controller " + hex(d.substr(8, 2)) +
                          ", capabilities " + hex(d.substr(49, 2)));
    showSignOn({}, reply);
}

void Session::queryReplyNotValid(const std::string& problem, Reply& reply) {
    reply.notes.push_back("query reply not valid: " + problem);
    // The sign-on panel still comes, with the reason on its error line, so an operator sees it.
    showSignOn("Query reply not valid: " + problem + ".", reply);
}

std::string Session::takeFields(std::string_view d, bool aidSendsFields) {
    if (!aidSendsFields && !d.empty())
        return "field data after an AID that sends none";
    size_t lastField = 0;
    bool any = false;
    size_t i = 0;
    while (i < d.size()) {
        if (d[i] != OrderSba)
            return "byte " + twoDigits(static_cast<unsigned char>(d[i])) + " where an SBA (11) was due";
        if (i + 3 > d.size())
            return "SBA without its row and column";
        const int row = static_cast<unsigned char>(d[i + 1]);
        const int col = static_cast<unsigned char>(d[i + 2]);
        const auto f = std::find_if(fields_.begin(), fields_.end(),
                                    [&](const InputField& x) { return x.row == row && x.col == col; });
        const std::string where = "row " + std::to_string(row) + " column " + std::to_string(col);
        if (f == fields_.end())
            return "no input field starts at " + where;
        const auto index = static_cast<size_t>(f - fields_.begin());
        if (any && index <= lastField)
            return "field at " + where + " out of format table order";
        any = true;
        lastField = index;
        i += 3;
        const size_t end = std::min(d.size(), d.find(OrderSba, i));
        const std::string_view data = d.substr(i, end - i);
        if (data.size() > static_cast<size_t>(f->length))
            return std::to_string(data.size()) + " bytes for the field at " + where + " of " +
                   std::to_string(f->length);
        if (data.find('\0') != std::string_view::npos)
            return "a null in the data of the field at " + where;
        values_[index] = fromEbcdic(data);
        i = end;
    }
    return {};
}

std::string Session::value(size_t field) const {
    return field < values_.size() ? trimmed(values_[field]) : std::string();
}

void Session::aid(unsigned char aidCode, Reply& reply) {
    if (aidCode == AidPrint && (panel_ == Panel::Menu || panel_ == Panel::List))
        return printed(reply);
    if ((aidCode == AidF1 || aidCode == AidHelp) && panel_ == Panel::Menu)
        return startOverlay(Overlay::HelpWindow, false, reply);
    switch (panel_) {
    case Panel::SignOn:
        if (aidCode == AidEnter)
            return signOnEnter(reply);
        break;
    case Panel::Menu:
        if (aidCode == AidEnter)
            return menuEnter(reply);
        if (aidCode == AidF3)
            return signOff(reply);
        break;
    case Panel::List:
        if (aidCode == AidF3 || aidCode == AidF12)
            return showMenu(reply);
        if (aidCode == AidEnter)
            return reinvite(reply);
        if (aidCode == AidRollUp || aidCode == AidRollDown) {
            const int next = page_ + (aidCode == AidRollUp ? 1 : -1);
            if (next < 0 || next * PageRows >= ListRows)
                return error("Roll up or down past the first or last record in file.", reply);
            page_ = next;
            return rewriteListPage(reply);
        }
        break;
    case Panel::WideList:
        if (aidCode == AidF3 || aidCode == AidF12)
            return showMenu(reply);
        if (aidCode == AidEnter)
            return reinvite(reply);
        break;
    case Panel::Query:
    case Panel::SignedOff:
        return;
    }
    error("Function key not allowed.", reply);
}

void Session::signOnEnter(Reply& reply) {
    const std::string user = value(User);
    if (user.empty())
        return error("User name required.", reply);
    if (value(Password).empty())
        return error("Password required.", reply);
    // Any user and password sign on: the demo host has no user profiles, and no password of its own.
    user_ = user;
    reply.notes.push_back("signed on as " + user_);
    showMenu(reply);
}

void Session::menuEnter(Reply& reply) {
    const std::string option = value(Option);
    const std::string cmd = upper(value(Command));
    if (!option.empty()) {
        const bool digits = option.find_first_not_of("0123456789") == std::string::npos;
        const int n = digits ? std::stoi(option) : -1;
        if (n == 1)
            return error("User tasks are not available on this host.", reply);
        if (n == 2)
            return error("Office tasks are not available on this host.", reply);
        if (n == 3)
            return showList(reply);
        if (n == 5 || n == 6)
            return menuMessage(n == 5, reply);
        if (n == 4 && wideScreen_)
            return showWideList(reply);
        if (n == 90)
            return signOff(reply);
        return error("Option " + option + " is not valid.", reply);
    }
    if (cmd.empty())
        return reinvite(reply);
    if (cmd == "SIGNOFF")
        return signOff(reply);
    const std::string name = cmd.substr(0, std::min<size_t>(10, cmd.find(' ')));
    error("Command " + name + " in library *LIBL not found.", reply);
}

void Session::showSignOn(const std::string& message, Reply& reply) {
    panel_ = Panel::SignOn;
    fields_.assign(std::begin(SignOnFields), std::end(SignOnFields));
    values_.assign(fields_.size(), {});
    Writer w;
    w.title(1, "Sign On");
    w.at(2, 48).text("System  . . . . . :").at(2, 70).text("CORVANE");
    w.at(3, 48).text("Subsystem . . . . :").at(3, 70).text("QINTER");
    w.at(4, 48).text("Display . . . . . :").at(4, 70).text(display_);
    const char* const labels[] = {"User  . . . . . . . . . . . . . .", "Password  . . . . . . . . . . . .",
                                  "Program/procedure . . . . . . . .", "Menu  . . . . . . . . . . . . . .",
                                  "Current library . . . . . . . . ."};
    for (size_t i = 0; i < fields_.size(); ++i)
        w.at(fields_[i].row, 17).text(labels[i]).field(fields_[i]);
    if (!message.empty())
        w.at(ErrorLine, 2).text(message.substr(0, Cols - 2));
    w.insertCursor(fields_[User].row, fields_[User].col);
    reply.bytes += frame(OpPutGet, command(ClearUnit) + writeToDisplay(w) + readMdtFields());
}

void Session::showMenu(Reply& reply) {
    const bool first = panel_ == Panel::SignOn;
    panel_ = Panel::Menu;
    fields_.assign(std::begin(MenuFields), std::end(MenuFields));
    values_.assign(fields_.size(), {});
    Writer w;
    w.at(1, 2).text("MAIN");
    w.title(1, "Demo Host Main Menu");
    w.at(2, 62).text("System:   CORVANE");
    w.at(3, 2).text("Select one of the following:");
    w.at(5, 6).text("1. User tasks");
    w.at(6, 6).text("2. Office tasks");
    w.at(7, 6).text("3. List of objects");
    if (wideScreen_)
        w.at(8, 6).text("4. Wide list");
    w.at(9, 5).text("90. Sign off");
    w.at(11, 6).text("5. Send a message");
    w.at(12, 6).text("6. Display messages");
    if (codePage() != 37) {
        // The signs beyond ASCII as this page's bytes, so a terminal shows them only if it
        // converts the page the host uses (the line reads "Currency signs . . : £ €" in 1146).
        w.at(14, 5).text("Currency signs . . :").at(14, 27).ebcdic("\x5B\x40\x9F");
        w.at(15, 5).text("CCSID  . . . . . . :").at(15, 27).text(std::to_string(codePage()));
    }
    w.at(18, 2).text("Option . . . . .").field(fields_[Option]);
    w.at(19, 2).text("Command");
    w.at(20, 2).text("===>").field(fields_[Command]);
    w.at(22, 2).text("F1=Help   F3=Exit");
    if (first)
        w.at(ErrorLine, 2).text("Signed on as " + user_ + ".");
    w.insertCursor(fields_[Option].row, fields_[Option].col);
    reply.bytes += frame(OpPutGet, command(ClearUnit) + writeToDisplay(w) + readMdtFields());
}

void Session::showList(Reply& reply) {
    panel_ = Panel::List;
    fields_.clear();
    values_.clear();
    page_ = 0;
    Writer w;
    w.title(1, "List of Objects");
    w.at(3, 2).text("Library . . . . . :   DEMOLIB");
    w.at(5, 2).text("Object      Type        Text");
    w.at(22, 2).text("F3=Exit   F12=Cancel");
    w.at(ErrorLine - 1, 2).text("Roll up or down to see more.");
    // One record: the panel's fixed text, then its first page with the unlock and the read.
    reply.bytes += frame(OpPutGet, command(ClearUnit) + writeToDisplay(w, false) + listPage());
}

void Session::showWideList(Reply& reply) {
    // Clear unit alternate first: the panel is 27 x 132, and the Clear unit of the next panel (the
    // menu, after F3 or F12) brings the display back to 24 x 80.
    panel_ = Panel::WideList;
    fields_.clear();
    values_.clear();
    Writer w;
    w.at(1, 2).text("WIDE");
    w.title(1, "Wide List of Objects", WideCols);
    // The last column of the first row and the last cell of the screen are written, so that a
    // terminal that shows only part of the wide screen shows it missing.
    w.at(1, WideCols - 5).text("COL132");
    w.at(3, 2).text("Library . . . . . :   DEMOLIB");
    w.at(5, 2).text("Object      Type        Text");
    w.at(5, 58).text("Size         Owner       Created     Changed     Used");
    for (int i = 0; i < 18; ++i) {
        std::string row = listRow(i + 1).substr(0, 56);
        row += std::to_string(4096 * (i + 1));
        row.resize(69, ' ');
        row += "QSECOFR     2026-12-01  2027-01-02  2027-01-03";
        w.at(6 + i, 2).text(row);
    }
    w.at(25, 2).text("F3=Exit   F12=Cancel");
    w.at(WideRows, 2).text("Wide screen: 27 rows of 132 columns.");
    w.at(WideRows, WideCols - 10).text("ROW27COL132");
    w.insertCursor(WideRows, 2);
    reply.bytes += frame(OpPutGet, command(ClearUnitAlternate) + std::string(1, '\0') + writeToDisplay(w) +
                                       readMdtFields());
}

void Session::rewriteListPage(Reply& reply) {
    reply.bytes += frame(OpPutGet, listPage());
}

std::string Session::listPage() const {
    // A page is rewritten in place, as a host rewrites a subfile page: no Clear unit, the rows and
    // the More.../Bottom mark written over what was there.
    Writer w;
    for (int i = 0; i < PageRows; ++i)
        w.at(6 + i, 2).text(listRow(page_ * PageRows + i + 1));
    const bool last = (page_ + 1) * PageRows >= ListRows;
    w.at(21, 73).text(last ? " Bottom" : "More...");
    w.insertCursor(6, 2);
    return writeToDisplay(w) + readMdtFields();
}

void Session::signOff(Reply& reply) {
    panel_ = Panel::SignedOff;
    reply.notes.push_back("signed off");
    Writer w;
    w.title(1, "Sign Off");
    w.at(3, 2).text("Job ended for user " + user_ + " on display " + display_ + ".");
    w.at(4, 2).text("The host closes the connection.");
    // Output only: no read, the keyboard stays locked, and the connection ends after it.
    reply.bytes += frame(OpOutputOnly, command(ClearUnit) + writeToDisplay(w, false));
    reply.close = true;
}

void Session::error(const std::string& message, Reply& reply) {
    // Write error code and a read in one record: the terminal rejects a Write to display while it is
    // in the error state, so the host waits for the operator's next AID (fact sheet section 8).
    // Error reset is taken to send nothing (still unconfirmed in so many words): the host sees
    // nothing until that AID. The message is framed by attributes, white and then normal, as any
    // display data may hold them.
    const std::string text = message.substr(0, MaxMessageText);
    reply.bytes += frame(OpPutGet, command(WriteErrorCode) + static_cast<char>(AttrHigh) + toEbcdic(text) +
                                       static_cast<char>(AttrNormal) + readMdtFields());
}

void Session::reinvite(Reply& reply) {
    // The AID locked the keyboard: unlock it and read again, the panel as it is.
    reply.bytes += frame(OpPutGet, writeToDisplay(Writer()) + readMdtFields());
}

void Session::malformed(const std::string& reason, Reply& reply) {
    reply.notes.push_back("record not valid: " + reason);
    error("Record not valid: " + reason + ".", reply);
}

namespace {

// The opcodes of the pop-up flows (RFC 1205 sections 3 and 4.3) and their commands.
constexpr unsigned char OpSaveScreen = 0x04, OpRestoreScreen = 0x05, OpMessageLightOn = 0x0B,
                        OpMessageLightOff = 0x0C;
constexpr char SaveScreen = '\x02', RestoreScreen = '\x12', ClearFormatTable = '\x50';

// Write to display structured field, create window: the layout the terminal is written to read,
// UNCONFIRMED as its code says (no reachable document prints these bytes): order 15, a length
// that counts itself, class D9, type 51, flags, two reserved bytes, the rows and columns inside;
// then a border minor structure (01: flags, monochrome and colour attribute, the eight border
// characters) and a title one (10: flags, the two attributes, a reserved byte, the text).
std::string createWindow(int depth, int width, std::string_view title) {
    std::string border{'\x0D', '\x01', '\x00', static_cast<char>(AttrNormal), '\x3A'};
    // Upper left, top, upper right, left, right, lower left, bottom, lower right.
    border += toEbcdic("...:::.:");
    std::string titled{static_cast<char>(6 + title.size()), '\x10', '\x00',
                       static_cast<char>(AttrNormal),       '\x22', '\x00'};
    titled += toEbcdic(title);
    std::string body{
        '\xD9', '\x51', '\x00', '\x00', '\x00', static_cast<char>(depth), static_cast<char>(width)};
    body += border + titled;
    const size_t length = body.size() + 2;
    return std::string{'\x15', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + body;
}

// The System request line's input field: the last row, after the prompt.
const InputField SystemRequestField = {24, 18, 40, FfwInput | FfwMonocase, AttrUnderscore};

} // namespace

bool Session::overlayRecord(const Record& record, Reply& reply) {
    if (await_ == Await::CancelInvite) {
        if (record.opcode != OpCancelInvite) {
            reply.notes.push_back("record " + hex(record.data.substr(0, 3)) +
                                  " while the host waits for the answer to its Cancel invite: ignored");
            return true;
        }
        // The terminal took the read back (RFC 1205 section 4.2): now its screen is saved.
        await_ = Await::SavedScreen;
        reply.bytes += frame(OpSaveScreen, command(SaveScreen));
        return true;
    }
    if (await_ == Await::SavedScreen) {
        if (record.opcode != OpSaveScreen || record.data.size() < 2 || record.data[0] != Esc ||
            record.data[1] != RestoreScreen) {
            reply.notes.push_back("record with opcode " + twoDigits(record.opcode) +
                                  " while the host waits for the saved screen: ignored");
            return true;
        }
        await_ = Await::Nothing;
        savedScreen_ = record.data;
        reply.notes.push_back("screen saved, " + std::to_string(savedScreen_.size()) + " bytes");
        showOverlay(reply);
        return true;
    }
    const bool onPanel = panel_ == Panel::Menu || panel_ == Panel::List;
    if ((record.flags & (FlagSystemRequest | FlagAttention)) && onPanel) {
        const bool systemRequest = record.flags & FlagSystemRequest;
        if (overlay_ != Overlay::None) {
            reply.notes.push_back(std::string(systemRequest ? "System request" : "Attention") +
                                  " while a pop-up shows: ignored");
            return true;
        }
        // System request as RFC 1205 section 4.3 shows it: Cancel invite, Save screen, the line.
        // Attention takes the same way here: how IBM i surrounds the attention program is
        // UNCONFIRMED (the fact sheet's section 7), and this way leaves the screen whole.
        reply.notes.push_back(systemRequest ? "system request" : "attention");
        startOverlay(systemRequest ? Overlay::SystemRequestLine : Overlay::AttentionWindow, true, reply);
        return true;
    }
    if (overlay_ == Overlay::None || record.flags != 0 || record.opcode != OpNoOperation ||
        record.data.size() < 3)
        return false;
    const auto aidCode = static_cast<unsigned char>(record.data[2]);
    if (!isKnownAid(aidCode))
        return false;
    const bool sendsFields =
        aidCode != AidClear && aidCode != AidHelp && aidCode != AidPrint && aidCode != AidRecordBackspace;
    const std::string problem = takeFields(std::string_view(record.data).substr(3), sendsFields);
    if (!problem.empty()) {
        malformed(problem, reply);
        return true;
    }
    overlayAid(aidCode, reply);
    return true;
}

void Session::startOverlay(Overlay overlay, bool cancelInviteFirst, Reply& reply) {
    pendingOverlay_ = overlay;
    if (cancelInviteFirst) {
        await_ = Await::CancelInvite;
        reply.bytes += frame(OpCancelInvite, {});
    } else {
        // After an AID the read is answered already: the screen is saved at once.
        await_ = Await::SavedScreen;
        reply.bytes += frame(OpSaveScreen, command(SaveScreen));
    }
}

void Session::showOverlay(Reply& reply) {
    overlay_ = pendingOverlay_;
    savedFields_ = fields_;
    savedValues_ = values_;
    if (overlay_ == Overlay::SystemRequestLine) {
        fields_.assign(1, SystemRequestField);
        values_.assign(1, {});
        // The panel's fields go, its text stays: the line's own field is the only one.
        Writer w;
        w.at(23, 1).text(std::string(Cols - 1, ' '));
        w.at(23, 2).text("2=End request  3=Display current job  90=Sign off  Enter=Return");
        w.at(24, 1).text(std::string(Cols - 1, ' '));
        w.at(24, 2).text("System Request").field(SystemRequestField);
        w.insertCursor(SystemRequestField.row, SystemRequestField.col);
        reply.bytes += frame(OpPutGet, command(ClearFormatTable) + writeToDisplay(w) + readMdtFields());
        return;
    }
    fields_.clear();
    values_.clear();
    const bool help = overlay_ == Overlay::HelpWindow;
    static const char* const helpLines[] = {"Demo Host Main Menu",
                                            "",
                                            "Type an option number, then press",
                                            "Enter. 3 lists objects, 5 sends a",
                                            "message, 6 displays it, 90 signs off.",
                                            "",
                                            "Enter=Close   F12=Cancel"};
    static const char* const attentionLines[] = {
        "Operational Assistant",      "", "No attention program is set up for",
        "this job on the demo host.", "", "",
        "Enter=Close   F12=Cancel"};
    const char* const* lines = help ? helpLines : attentionLines;
    // The window's border starts at row 4, column 20: its inside is rows 5 to 11, columns 22 to 61.
    Writer at;
    at.at(4, 20);
    Writer inside;
    for (int i = 0; i < 7; ++i)
        if (*lines[i])
            inside.at(5 + i, 22).attribute(i == 0 ? AttrHigh : AttrNormal).text(lines[i]);
    inside.insertCursor(11, 23);
    reply.bytes += frame(OpPutGet, command(WriteToDisplay) + std::string{'\0', '\x08'} + at.bytes() +
                                       createWindow(7, 40, help ? "Help" : "Attention") + inside.bytes() +
                                       readMdtFields());
}

void Session::overlayAid(unsigned char aidCode, Reply& reply) {
    if (overlay_ == Overlay::SystemRequestLine) {
        if (aidCode == AidEnter)
            return systemRequestOption(reply);
        if (aidCode == AidF3 || aidCode == AidF12)
            return endOverlay({}, reply);
        return error("Function key not allowed on the System Request line.", reply);
    }
    if (aidCode == AidEnter || aidCode == AidF12 || aidCode == AidF3)
        return endOverlay({}, reply);
    error("Press Enter or F12 to close the window.", reply);
}

void Session::systemRequestOption(Reply& reply) {
    const std::string option = value(0);
    reply.notes.push_back("system request option " + (option.empty() ? std::string("(none)") : option));
    if (option.empty())
        return endOverlay({}, reply);
    if (option == "2")
        return endOverlay("Previous request ended.", reply);
    if (option == "3")
        return endOverlay("Job " + display_ + "/" + user_ + " is active in subsystem QINTER.", reply);
    if (option == "90") {
        overlay_ = Overlay::None;
        return signOff(reply);
    }
    error("Option " + option + " is not valid on the System Request line.", reply);
}

void Session::endOverlay(const std::string& message, Reply& reply) {
    overlay_ = Overlay::None;
    fields_ = savedFields_;
    values_ = savedValues_;
    // The saved screen goes back as the terminal sent it (opcode 05, no answer), then a read.
    reply.bytes += frame(OpRestoreScreen, savedScreen_);
    Writer w;
    if (!message.empty())
        w.at(ErrorLine, 2).text(message.substr(0, Cols - 2));
    reply.bytes += frame(OpPutGet, writeToDisplay(w) + readMdtFields());
}

void Session::menuMessage(bool lightOn, Reply& reply) {
    // The message-waiting light, as its own record (RFC 1205 section 3, opcodes 0B and 0C).
    reply.notes.push_back(lightOn ? "message light on" : "message light off");
    reply.bytes += frame(lightOn ? OpMessageLightOn : OpMessageLightOff, {});
    Writer w;
    std::string text =
        lightOn ? "A message was sent to your message queue." : "Message: Hello from the demo host.";
    text.resize(Cols - 2, ' ');
    w.at(ErrorLine, 2).text(text);
    reply.bytes += frame(OpPutGet, writeToDisplay(w) + readMdtFields());
}

void Session::printed(Reply& reply) {
    reply.notes.push_back("print");
    Writer w;
    std::string text = "Print key: the screen was printed on PRT01.";
    text.resize(Cols - 2, ' ');
    w.at(ErrorLine, 2).text(text);
    reply.bytes += frame(OpPutGet, writeToDisplay(w) + readMdtFields());
}

} // namespace demohost::tn5250
