#pragma once

#include "tools/demohost/screens.h"
#include "tools/demohost/vt_writer.h"

#include <string>
#include <string_view>
#include <vector>

namespace demohost {

// One terminal session of the demo host: the panel shown, what the user typed into its fields and
// where the terminal's cursor is. It turns the bytes the terminal sends into the bytes to send
// back, like an AS/400 in VT100 full-screen mode:
//
// - the terminal's greeting "X" ESC [ D blank ESC [ D is taken and not answered as keys;
// - the panel is drawn only after the CAN (18 hex) that opens the terminal's start gate;
// - printable bytes typed into a field are echoed at the cursor (a password field moves the cursor
//   instead); typed anywhere else they ring the bell, as on a protected cell;
// - cursor keys move the host cursor, which is sent back as a position so the terminal's follows;
// - an attention key (CR for Enter, ESC and a character for F1 to F24, EOT and STX for the page keys)
//   answers with the next panel, a message or the bell; the ESC [ A ESC [ B that the terminal sends
//   after each attention key is nothing but two cursor keys.
class HostSession {
public:
    struct Reply {
        std::string bytes;
        // The user signed off: send the bytes, then close the connection in an orderly way.
        bool signOff = false;
    };

    // What goes to the terminal as soon as the connection is accepted: telnet-looking noise, which
    // the terminal ignores before its gate opens.
    std::string accepted();
    // A telnet session (TelnetHost negotiates around it): the terminal's gate opens with the
    // terminal type, so there is no noise to send and no CAN before the first panel.
    void setTelnet(bool telnet) { telnet_ = telnet; }
    Reply receive(std::string_view bytes);

    // The session as a test or a log sees it.
    enum class Panel { Greeting, SignOn, Menu, Task, ActiveJobs, SignedOff };
    Panel panel() const { return panel_; }
    int cursorRow() const { return out_.row(); }
    int cursorCol() const { return out_.col(); }

    static constexpr std::string_view Greeting = "X\x1b[D \x1b[D";
    static constexpr std::string_view Noise = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x01";

private:
    enum class Key {
        Char,
        Enter,
        Function,
        Up,
        Down,
        Right,
        Left,
        Tab,
        BackTab,
        Backspace,
        PageUp,
        PageDown,
        Reset,
        Other,
    };

    void byte(char ch);
    void greetingByte(char ch);
    void key(Key key, char ch = 0, int function = 0);

    void show(Panel panel, int option = 0);
    void enter();
    void functionKey(int n);
    void typed(char ch);
    void backspace();
    void tab(int direction);
    void page(int direction);
    void menuChoice(const std::string& choice);
    void signOff();
    void reject(const std::string& message = {});

    // The field under the cursor (-1 for none); `pastEnd` also takes the cell right after a field.
    int fieldAt(int row, int col, bool pastEnd = false) const;
    std::string fieldText(size_t index) const;

    enum class Parse { Ground, Escape, Csi };

    VtWriter out_;
    Panel panel_ = Panel::Greeting;
    size_t greetingSeen_ = 0;
    Parse parse_ = Parse::Ground;
    Screen screen_;
    std::vector<std::string> values_; // one per field of screen_, blank-padded
    std::string user_;
    int option_ = 0;
    int refreshes_ = 0;
    int page_ = 0;
    bool signOff_ = false;
    bool telnet_ = false;
};

} // namespace demohost
