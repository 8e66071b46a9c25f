#pragma once

#include <string>
#include <string_view>

namespace demohost {

// The server side of telnet negotiation as a current IBM i telnet server does it for a VT100
// full-screen session: it asks for the terminal type first (DO TERMINAL-TYPE, then SEND once the
// client agrees), offers WILL ECHO, WILL SUPPRESS-GO-AHEAD and DO SUPPRESS-GO-AHEAD, and asks for
// one option a VT100 client should refuse (DO NEW-ENVIRON). The session starts only after IS
// "VT100". Data bytes FF are doubled on the way out and undoubled on the way in; a CR goes out as
// CR NUL unless LF follows, and the NUL or LF after a client's CR is taken as part of its Enter.
class TelnetHost {
public:
    static constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                                   SE = 240;
    static constexpr unsigned char OptEcho = 1, OptSuppressGoAhead = 3, OptTerminalType = 24,
                                   OptNewEnviron = 39;

    // What goes to the client as soon as the connection is accepted.
    std::string opening() const;

    struct Input {
        std::string data;     // the client's data bytes, for the session (empty before IS "VT100")
        std::string replies;  // negotiation to send back
        bool started = false; // IS "VT100" arrived in these bytes: the session begins now
    };
    Input receive(std::string_view bytes);

    bool ready() const { return ready_; }
    // The terminal type the client sent, as sent.
    const std::string& terminalType() const { return terminalType_; }
    // What the client answered to DO NEW-ENVIRON: 0 nothing yet, WILL or WONT.
    unsigned char newEnvironAnswer() const { return newEnviron_; }

    static std::string escape(std::string_view data);

private:
    enum class State { Data, Iac, Verb, Sub, SubIac };
    void command(unsigned char verb, unsigned char option, Input& in);
    void dataByte(char ch, Input& in);
    void subnegotiation(Input& in);

    State state_ = State::Data;
    unsigned char verb_ = 0;
    std::string sub_;
    bool sendAsked_ = false;
    bool ready_ = false;
    std::string terminalType_;
    unsigned char newEnviron_ = 0;
    bool afterCr_ = false;
};

} // namespace demohost
