/*
 * Turns the terminal's byte stream into screen output through a small state machine. receive()
 * feeds each byte to byte(), which matches the greeting first, then decodes escape sequences into
 * keys; key() hands these to the editing, paging and panel methods. All of them write to out_,
 * whose cursor position also decides which field a key acts on, and receive() returns what has
 * gathered there. show() is the one way to a new panel and resets values_ to match the fields of
 * screen_.
 */
#include "tools/demohost/host_session.h"

#include <cctype>

namespace demohost {

namespace {

// ESC followed by one of these is F1 to F24, in order: the 5250 function keys of the VT100 mode.
constexpr std::string_view FunctionKeyFinals = "1234567890-=!@#$%^&*()_+";

// Field values arrive padded with blanks: "  signoff   " becomes "SIGNOFF", and a field left blank
// becomes the empty string.
std::string trimmedUpper(const std::string& s) {
    const size_t begin = s.find_first_not_of(' ');
    if (begin == std::string::npos)
        return {};
    const size_t end = s.find_last_not_of(' ');
    std::string t = s.substr(begin, end - begin + 1);
    for (char& c : t)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
}

// The limit of four digits keeps the std::stoi in menuChoice() within int, so it cannot throw for
// a long number.
bool allDigits(const std::string& s) {
    if (s.empty() || s.size() > 4)
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

std::string HostSession::accepted() {
    if (!telnet_)
        out_.raw(Noise);
    return out_.take();
}

HostSession::Reply HostSession::receive(std::string_view bytes) {
    for (const char ch : bytes)
        byte(ch);
    // The sign-off flag is handed over once, with the bytes that end the session, and then
    // cleared.
    Reply reply{out_.take(), signOff_};
    signOff_ = false;
    return reply;
}

void HostSession::byte(char ch) {
    // Drops whatever follows a sign-off, even in the same chunk, such as the cursor keys the
    // terminal sends after each attention key.
    if (panel_ == Panel::SignedOff)
        return;
    if (panel_ == Panel::Greeting) {
        greetingByte(ch);
        return;
    }
    // char may be signed; as unsigned, a byte such as E9 hex compares as 233 and passes the test
    // for letters below.
    const auto u = static_cast<unsigned char>(ch);
    // parse_ outlives the call, so a sequence split over two reads still decodes: ESC at the end
    // of one and 3 at the start of the next make F3.
    switch (parse_) {
    case Parse::Escape:
        // Set first, so that every branch except the one for [ ends the sequence here.
        parse_ = Parse::Ground;
        if (ch == '[') {
            parse_ = Parse::Csi;
        } else if (const size_t f = FunctionKeyFinals.find(ch); f != std::string_view::npos) {
            // The position in the list plus one is the key number: = is at index 11 and gives F12,
            // ! at index 12 gives F13.
            key(Key::Function, 0, static_cast<int>(f) + 1);
        } else if (ch == '\t') {
            key(Key::BackTab);
        } else if (ch == 'R') {
            key(Key::Reset);
        } else {
            key(Key::Other); // insert, duplicate, field minus, print, system request, ...
        }
        return;
    case Parse::Csi:
        // A single byte after ESC [ ends the sequence, whatever it is; only A to D are cursor
        // keys.
        parse_ = Parse::Ground;
        key(ch == 'A'   ? Key::Up
            : ch == 'B' ? Key::Down
            : ch == 'C' ? Key::Right
            : ch == 'D' ? Key::Left
                        : Key::Other);
        return;
    case Parse::Ground:
        break;
    }
    switch (ch) {
    case '\x1b':
        parse_ = Parse::Escape;
        return;
    case '\r':
        key(Key::Enter);
        return;
    case '\t':
        key(Key::Tab);
        return;
    case '\b':
        key(Key::Backspace);
        return;
    case '\x02':
        key(Key::PageUp);
        return;
    case '\x04':
        key(Key::PageDown);
        return;
    default:
        // Printable ASCII and the Windows-1252 letters; the rest (Attn, Field exit, Delete, ...)
        // is not served here.
        key((u >= 0x20 && u < 0x7f) || u >= 0xa0 ? Key::Char : Key::Other, ch);
    }
}

void HostSession::greetingByte(char ch) {
    // The index stays in range because the last matching byte shows the sign-on panel, after which
    // byte() no longer comes here.
    if (ch == Greeting[greetingSeen_]) {
        if (++greetingSeen_ < Greeting.size())
            return;
        show(Panel::SignOn);
        return;
    }
    // Not the greeting after all: open the session and take what was held back as keys.
    const std::string_view held = Greeting.substr(0, greetingSeen_);
    // Must come before the replay: while panel_ is still Greeting, byte() would lead straight back
    // here. After X ESC [ D and then a 7, the four held bytes are replayed as keys, followed by
    // the 7.
    show(Panel::SignOn);
    for (const char h : held)
        byte(h);
    byte(ch);
}

void HostSession::key(Key key, char ch, int function) {
    switch (key) {
    case Key::Char:
        typed(ch);
        break;
    case Key::Enter:
        enter();
        break;
    case Key::Function:
        functionKey(function);
        break;
    case Key::Up:
        out_.moveBy(-1, 0);
        break;
    case Key::Down:
        out_.moveBy(1, 0);
        break;
    case Key::Right:
        out_.moveBy(0, 1);
        break;
    case Key::Left:
        out_.moveBy(0, -1);
        break;
    case Key::Tab:
        tab(+1);
        break;
    case Key::BackTab:
        tab(-1);
        break;
    case Key::Backspace:
        backspace();
        break;
    case Key::PageUp:
        page(-1);
        break;
    case Key::PageDown:
        page(+1);
        break;
    case Key::Reset:
        break; // nothing is ever inhibited here, so there is nothing to reset
    case Key::Other:
        reject();
        break;
    }
}

void HostSession::show(Panel panel, int option) {
    // Tested before panel_ changes, so the CAN goes out once per session and ahead of the first
    // panel's drawing.
    if (panel_ == Panel::Greeting && !telnet_)
        out_.raw("\x18"); // opens the terminal's start gate
    panel_ = panel;
    switch (panel) {
    case Panel::SignOn:
        screen_ = signOnScreen();
        break;
    case Panel::Menu:
        screen_ = mainMenuScreen(user_);
        break;
    case Panel::Task:
        option_ = option;
        screen_ = taskScreen(option);
        break;
    case Panel::ActiveJobs:
        screen_ = activeJobsScreen(refreshes_, page_);
        break;
    case Panel::Greeting:
    case Panel::SignedOff:
        screen_ = Screen{};
        break;
    }
    // One blank string per field, as long as the field. Whatever was typed is lost here, so
    // callers read fieldText() before they call show().
    values_.clear();
    for (const Field& f : screen_.fields)
        values_.emplace_back(static_cast<size_t>(f.length), ' ');
    drawScreen(screen_, out_);
}

void HostSession::enter() {
    switch (panel_) {
    case Panel::SignOn:
        user_ = trimmedUpper(fieldText(0));
        show(Panel::Menu);
        break;
    case Panel::Menu:
        menuChoice(trimmedUpper(fieldText(0)));
        break;
    case Panel::Task:
        show(Panel::Menu);
        break;
    case Panel::ActiveJobs:
        show(Panel::ActiveJobs); // the options column is for show: nothing is processed
        break;
    case Panel::Greeting:
    case Panel::SignedOff:
        break;
    }
}

void HostSession::menuChoice(const std::string& choice) {
    if (choice.empty()) {
        drawMessage({}, out_);
        return;
    }
    if (choice == "WRKACTJOB") {
        // Entering from the menu starts at the first page, whereas Enter and F5 on the panel
        // itself keep page_.
        page_ = 0;
        show(Panel::ActiveJobs);
        return;
    }
    if (choice == "SIGNOFF") {
        signOff();
        return;
    }
    // "07" gives 7, while "12345" and "ABC" give -1 and go through the same tests as a number.
    const int option = allDigits(choice) ? std::stoi(choice) : -1;
    if (option == ActiveJobsOption) {
        page_ = 0;
        show(Panel::ActiveJobs);
    } else if (option == SignOffOption) {
        signOff();
    } else if (!taskTitle(option).empty()) {
        show(Panel::Task, option);
    } else {
        // Cut to 20 characters to bound the length of the message.
        reject("Selection or command " + choice.substr(0, 20) + " is not valid.");
    }
}

void HostSession::functionKey(int n) {
    switch (panel_) {
    case Panel::SignOn:
        if (n == 3)
            signOff();
        else if (n == 12)
            show(Panel::SignOn);
        else
            reject();
        break;
    case Panel::Menu:
        if (n == 3)
            signOff();
        else
            reject();
        break;
    case Panel::Task:
        if (n == 3 || n == 12)
            show(Panel::Menu);
        else
            reject();
        break;
    case Panel::ActiveJobs:
        if (n == 3 || n == 12) {
            show(Panel::Menu);
        } else if (n == 5) {
            // Counted up before the redraw, because activeJobsScreen() takes the count; Enter
            // redraws with the old one.
            ++refreshes_;
            show(Panel::ActiveJobs);
        } else {
            reject();
        }
        break;
    case Panel::Greeting:
    case Panel::SignedOff:
        break;
    }
}

void HostSession::typed(char ch) {
    const int f = fieldAt(out_.row(), out_.col());
    if (f < 0) {
        reject();
        return;
    }
    const Field& field = screen_.fields[static_cast<size_t>(f)];
    // Stored before the output moves the cursor, since the index comes from it. In a field at
    // column 20 with length 10, column 23 is index 3, and column 30 is already outside and was
    // rejected above.
    values_[static_cast<size_t>(f)][static_cast<size_t>(out_.col() - field.col)] = ch;
    if (field.hidden) {
        out_.moveBy(0, 1);
        return;
    }
    out_.setAttr(Attr::Underline);
    out_.text(std::string_view(&ch, 1));
}

void HostSession::backspace() {
    // A filled field leaves the cursor just past its last cell, so that cell counts too: with
    // column 20 and length 10, backspace at column 30 moves to 29 and blanks index 9. At column 20
    // there is nothing to the left to erase.
    const int f = fieldAt(out_.row(), out_.col(), true);
    const Field* field = f < 0 ? nullptr : &screen_.fields[static_cast<size_t>(f)];
    if (!field || out_.col() == field->col) {
        reject();
        return;
    }
    out_.moveBy(0, -1);
    values_[static_cast<size_t>(f)][static_cast<size_t>(out_.col() - field->col)] = ' ';
    if (field->hidden)
        return;
    out_.setAttr(Attr::Underline);
    out_.text(" ");
    // Writing the blank moved the cursor on, so it is taken back to the erased cell.
    out_.moveBy(0, -1);
}

void HostSession::tab(int direction) {
    // Fields are listed in reading order: Tab goes to the next field that starts after the cursor,
    // Field backspace to the last one that starts before it, both wrapping around the panel.
    const std::vector<Field>& fields = screen_.fields;
    if (fields.empty()) {
        reject();
        return;
    }
    const int here = out_.row() * Cols + out_.col();
    const auto start = [&](size_t i) { return fields[i].row * Cols + fields[i].col; };
    // Starts as the wrap-around target and is kept when no field lies in the direction asked for.
    // With fields at (5,30) and (6,30), Tab from (6,30) goes to (5,30); Field backspace from
    // (5,33) goes to the start of the same field.
    size_t next = direction > 0 ? 0 : fields.size() - 1;
    if (direction > 0) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (start(i) > here) {
                next = i;
                break;
            }
        }
    } else {
        for (size_t i = fields.size(); i-- > 0;) {
            if (start(i) < here) {
                next = i;
                break;
            }
        }
    }
    out_.moveTo(fields[next].row, fields[next].col);
}

void HostSession::page(int direction) {
    // page_ changes only once the target is known to exist, so a rejected key leaves the panel as
    // it was.
    const int target = page_ + direction;
    if (panel_ != Panel::ActiveJobs || target < 0 || target >= ActiveJobsPages) {
        reject();
        return;
    }
    page_ = target;
    show(Panel::ActiveJobs);
}

void HostSession::signOff() {
    // screen_ and values_ keep their old content, which no key can reach any more once byte() sees
    // this state.
    panel_ = Panel::SignedOff;
    out_.clearScreen();
    out_.moveTo(0, 0);
    out_.text("Signed off.");
    signOff_ = true;
}

void HostSession::reject(const std::string& message) {
    out_.bell();
    if (!message.empty())
        drawMessage(message, out_);
}

int HostSession::fieldAt(int row, int col, bool pastEnd) const {
    for (size_t i = 0; i < screen_.fields.size(); ++i) {
        const Field& f = screen_.fields[i];
        // The range is half open: column 20 and length 10 cover 20 to 29, and 30 only with
        // pastEnd.
        if (f.row == row && col >= f.col && col < f.col + f.length + (pastEnd ? 1 : 0))
            return static_cast<int>(i);
    }
    return -1;
}

std::string HostSession::fieldText(size_t index) const {
    // A panel without fields yields an empty string, which the callers treat like a blank field.
    return index < values_.size() ? values_[index] : std::string();
}

} // namespace demohost
