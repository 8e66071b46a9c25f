#include "tools/demohost/telnet_host.h"

#include "tools/demohost/telnet_bytes.h"

namespace demohost {

std::string TelnetHost::opening() const {
    return telnetbytes::command(DO, OptTerminalType) + telnetbytes::command(WILL, OptEcho) +
           telnetbytes::command(WILL, OptSuppressGoAhead) + telnetbytes::command(DO, OptSuppressGoAhead) +
           telnetbytes::command(DO, OptNewEnviron);
}

TelnetHost::Input TelnetHost::receive(std::string_view bytes) {
    Input in;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (state_) {
        case State::Data:
            if (b == IAC)
                state_ = State::Iac;
            else
                dataByte(ch, in);
            break;
        case State::Iac:
            if (b == IAC) {
                dataByte(ch, in);
                state_ = State::Data;
            } else if (b >= WILL && b <= DONT) {
                verb_ = b;
                state_ = State::Verb;
            } else if (b == SB) {
                sub_.clear();
                state_ = State::Sub;
            } else {
                state_ = State::Data;
            }
            break;
        case State::Verb:
            state_ = State::Data;
            command(verb_, b, in);
            break;
        case State::Sub:
            if (b == IAC)
                state_ = State::SubIac;
            else if (sub_.size() < 256)
                sub_ += ch;
            break;
        case State::SubIac:
            if (b == SE) {
                state_ = State::Data;
                subnegotiation(in);
            } else {
                if (b == IAC && sub_.size() < 256)
                    sub_ += ch;
                state_ = State::Sub;
            }
            break;
        }
    }
    return in;
}

void TelnetHost::dataByte(char ch, Input& in) {
    // A client's Enter is CR NUL or CR LF (RFC 854): the byte after the CR is no key of its own.
    const bool afterCr = afterCr_;
    afterCr_ = ch == '\r';
    if (afterCr && (ch == '\0' || ch == '\n'))
        return;
    if (ready_)
        in.data += ch;
}

void TelnetHost::command(unsigned char verb, unsigned char option, Input& in) {
    if (option == OptTerminalType && verb == WILL && !sendAsked_) {
        sendAsked_ = true;
        in.replies += telnetbytes::subnegotiation(OptTerminalType, "\x01"); // SEND
    }
    if (option == OptNewEnviron && (verb == WILL || verb == WONT))
        newEnviron_ = verb;
}

void TelnetHost::subnegotiation(Input& in) {
    if (sub_.size() < 2 || static_cast<unsigned char>(sub_[0]) != OptTerminalType || sub_[1] != '\0')
        return;
    terminalType_ = sub_.substr(2);
    if (terminalType_ == "VT100" && !ready_) {
        ready_ = true;
        in.started = true;
    }
}

std::string TelnetHost::escape(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        const char ch = data[i];
        out += ch;
        if (static_cast<unsigned char>(ch) == IAC)
            out += ch;
        else if (ch == '\r' && (i + 1 == data.size() || data[i + 1] != '\n'))
            out += '\0';
    }
    return out;
}

} // namespace demohost
