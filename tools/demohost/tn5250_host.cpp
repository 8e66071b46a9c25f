#include "tools/demohost/tn5250_host.h"

#include "tools/demohost/telnet_bytes.h"

#include <algorithm>

namespace demohost::tn5250 {

namespace {

// NEW-ENVIRON (RFC 1572 section 2).
constexpr unsigned char EnvIs = 0, EnvSend = 1, EnvInfo = 2;
constexpr unsigned char EnvVar = 0, EnvValue = 1, EnvEsc = 2, EnvUserVar = 3;
// TERMINAL-TYPE (RFC 1091).
constexpr unsigned char TypeIs = 0, TypeSend = 1;

// A client may send at most 1024 bytes of variables (RFC 4777 section 3); with the framing, the
// escapes and a substitute password a subnegotiation stays well below this.
constexpr size_t MaxSubnegotiation = 4096;

// The 5250 display types of RFC 1205 section 2; the printer types of RFC 4777 section 9 are not
// displays and get no session here.
bool isDisplayType(const std::string& name) {
    static const char* const types[] = {"IBM-5555-C01", "IBM-5555-B01", "IBM-3477-FC", "IBM-3477-FG",
                                        "IBM-3180-2",   "IBM-3179-2",   "IBM-3196-A1", "IBM-5292-2",
                                        "IBM-5291-1",   "IBM-5251-11"};
    for (const char* type : types)
        if (name == type)
            return true;
    return false;
}

// A name as the log shows it: printable ASCII as it is, anything else as \xHH.
std::string printable(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b < 0x7f && b != '\\') {
            out += ch;
        } else {
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out;
}

// Object names on IBM i: A-Z, 0-9, # $ _ @, up to 10 (RFC 4777 section 4).
bool isObjectName(const std::string& name) {
    if (name.empty() || name.size() > 10)
        return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '$' || c == '_' ||
              c == '@'))
            return false;
    return true;
}

} // namespace

std::string frame(unsigned char opcode, std::string_view data, unsigned char flags) {
    const size_t length = HeaderLength + data.size();
    std::string record;
    record.reserve(length);
    record += static_cast<char>((length >> 8) & 0xFF);
    record += static_cast<char>(length & 0xFF);
    record += "\x12\xA0";
    record += std::string(2, '\0');
    record += '\x04';
    record += static_cast<char>(flags);
    record += '\0';
    record += static_cast<char>(opcode);
    record += data;
    std::string out = telnetbytes::doubledIac(record);
    out += static_cast<char>(IAC);
    out += static_cast<char>(EOR);
    return out;
}

bool parseRecord(std::string_view record, Record& out, std::string& error) {
    if (record.size() < HeaderLength) {
        error = "record of " + std::to_string(record.size()) + " bytes, shorter than its header";
        return false;
    }
    const auto at = [&](size_t i) { return static_cast<unsigned char>(record[i]); };
    const size_t length = (static_cast<size_t>(at(0)) << 8) | at(1);
    if (length != record.size()) {
        error = "length field " + std::to_string(length) + ", record of " + std::to_string(record.size()) +
                " bytes";
        return false;
    }
    if (at(2) != 0x12 || at(3) != 0xA0) {
        error = "record type " + hex(record.substr(2, 2)) + ", not 12A0";
        return false;
    }
    if (at(6) != 0x04) {
        error = "variable header length " + hex(record.substr(6, 1)) + ", not 04";
        return false;
    }
    out.flags = at(7);
    out.opcode = at(9);
    out.data = std::string(record.substr(HeaderLength));
    return true;
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Negotiation::Negotiation(std::string seed) : seed_(std::move(seed)) {
    // Both requests are outstanding from the opening on.
    options_[OptNewEnviron].him = Q::WantYes;
    options_[OptTerminalType].him = Q::WantYes;
}

std::string Negotiation::opening() const {
    // Bundled in one send, NEW-ENVIRON first, as RFC 4777 section 3 shows it.
    return telnetbytes::command(DO, OptNewEnviron) + telnetbytes::command(DO, OptTerminalType);
}

bool Negotiation::acceptsHim(unsigned char option) {
    return option == OptBinary || option == OptSuppressGoAhead || option == OptTerminalType ||
           option == OptEndOfRecord || option == OptNewEnviron;
}

bool Negotiation::acceptsUs(unsigned char option) {
    return option == OptBinary || option == OptSuppressGoAhead || option == OptEndOfRecord;
}

bool Negotiation::required(unsigned char option) {
    return option == OptBinary || option == OptEndOfRecord;
}

Negotiation::Input Negotiation::receive(std::string_view bytes) {
    Input in;
    for (const char ch : bytes) {
        if (refused_)
            break;
        const auto b = static_cast<unsigned char>(ch);
        switch (state_) {
        case State::Data:
            if (b == IAC)
                state_ = State::Iac;
            else
                recordByte(ch, in);
            break;
        case State::Iac:
            state_ = State::Data;
            if (b == IAC) {
                recordByte(ch, in);
            } else if (b >= WILL) {
                verb_ = b;
                state_ = State::Verb;
            } else if (b == SB) {
                sub_.clear();
                subTooLong_ = false;
                state_ = State::Sub;
            } else if (b == EOR) {
                endOfRecord(in);
            }
            // Other commands (NOP, GA, AYT, ...) mean nothing to a 5250 session.
            break;
        case State::Verb:
            state_ = State::Data;
            command(verb_, b, in);
            break;
        case State::Sub:
            if (b == IAC)
                state_ = State::SubIac;
            else if (sub_.size() < MaxSubnegotiation)
                sub_ += ch;
            else
                subTooLong_ = true;
            break;
        case State::SubIac:
            if (b == SE) {
                state_ = State::Data;
                if (subTooLong_)
                    in.notes.push_back("subnegotiation longer than " + std::to_string(MaxSubnegotiation) +
                                       " bytes ignored");
                else
                    subnegotiation(in);
            } else {
                if (b == IAC && sub_.size() < MaxSubnegotiation)
                    sub_ += ch;
                state_ = State::Sub;
            }
            break;
        }
    }
    return in;
}

void Negotiation::command(unsigned char verb, unsigned char option, Input& in) {
    Option& o = options_[option];
    const bool about_him = verb == WILL || verb == WONT;
    Q& q = about_him ? o.him : o.us;
    const bool yes = verb == WILL || verb == DO;
    const unsigned char agree = about_him ? DO : WILL;
    const unsigned char decline = about_him ? DONT : WONT;
    const Q before = q;
    if (yes) {
        switch (q) {
        case Q::No:
            if (about_him ? acceptsHim(option) : acceptsUs(option)) {
                q = Q::Yes;
                in.replies += telnetbytes::command(agree, option);
            } else {
                in.replies += telnetbytes::command(decline, option);
            }
            break;
        case Q::Yes:
            break;
        case Q::WantNo: // a DONT answered by WILL: an error of the client's, the option stays off
            q = Q::No;
            break;
        case Q::WantYes:
            q = Q::Yes;
            break;
        }
    } else {
        switch (q) {
        case Q::No:
            break;
        case Q::Yes:
            q = Q::No;
            in.replies += telnetbytes::command(decline, option);
            break;
        case Q::WantNo:
        case Q::WantYes:
            q = Q::No;
            break;
        }
    }
    if (q == before)
        return;
    const std::string side = about_him ? (yes ? "WILL" : "WONT") : (yes ? "DO" : "DONT");
    if (option == OptNewEnviron && about_him) {
        in.notes.push_back("new-environ " + side);
        if (q == Q::Yes) {
            // Everything the client has (VAR and USERVAR with no name), and the server seed the way
            // an IBM i asks for it (RFC 4777 sections 5 and 10.3): the seed's bytes that are NEW-ENVIRON
            // codes go escaped.
            std::string body{static_cast<char>(OptNewEnviron), static_cast<char>(EnvSend),
                             static_cast<char>(EnvUserVar)};
            body += "IBMRSEED";
            for (const char s : seed_) {
                if (static_cast<unsigned char>(s) <= EnvUserVar)
                    body += static_cast<char>(EnvEsc);
                body += s;
            }
            body += static_cast<char>(EnvVar);
            body += static_cast<char>(EnvUserVar);
            in.replies += telnetbytes::subnegotiation(OptNewEnviron, body.substr(1));
        }
    } else if (option == OptTerminalType && about_him) {
        if (q == Q::Yes && !terminalTypeAsked_) {
            terminalTypeAsked_ = true;
            in.replies +=
                telnetbytes::subnegotiation(OptTerminalType, std::string(1, static_cast<char>(TypeSend)));
        } else if (q == Q::No) {
            refuse("The terminal refused to send its terminal type.", in);
            return;
        }
    }
    if (required(option) && q == Q::No && (optionsRequested_ || before == Q::Yes)) {
        const std::string name = option == OptBinary ? "BINARY" : "END-OF-RECORD";
        refuse("The terminal refused " + name + ", which a 5250 session needs both ways.", in);
        return;
    }
    checkReady(in);
}

void Negotiation::subnegotiation(Input& in) {
    if (sub_.size() < 2)
        return;
    const auto option = static_cast<unsigned char>(sub_[0]);
    const auto kind = static_cast<unsigned char>(sub_[1]);
    if (option == OptTerminalType && kind == TypeIs)
        terminalTypeIs(sub_.substr(2), in);
    else if (option == OptNewEnviron && (kind == EnvIs || kind == EnvInfo))
        environment(std::string_view(sub_).substr(2), in);
}

void Negotiation::environment(std::string_view sub, Input& in) {
    // A list of VAR or USERVAR, a name, and optionally VALUE and a value; after ESC the next byte
    // goes into the name or value as it is (RFC 1572 section 2).
    struct Variable {
        unsigned char type = 0;
        std::string name, value;
        bool hasValue = false;
    };
    std::vector<Variable> variables;
    bool inValue = false;
    for (size_t i = 0; i < sub.size(); ++i) {
        auto b = static_cast<unsigned char>(sub[i]);
        if (b == EnvVar || b == EnvUserVar) {
            variables.push_back(Variable{b, {}, {}, false});
            inValue = false;
            continue;
        }
        if (variables.empty()) {
            in.notes.push_back("new-environ IS without a variable first: ignored");
            return;
        }
        if (b == EnvValue) {
            variables.back().hasValue = true;
            inValue = true;
            continue;
        }
        if (b == EnvEsc) {
            if (++i == sub.size())
                break;
            b = static_cast<unsigned char>(sub[i]);
        }
        (inValue ? variables.back().value : variables.back().name) += static_cast<char>(b);
    }
    for (const Variable& v : variables) {
        const std::string type = v.type == EnvVar ? "VAR" : "USERVAR";
        // Values may be a password (IBMSUBSPW) or a seed: only names are logged, and DEVNAME's value.
        if (v.type == EnvUserVar && v.name == "DEVNAME") {
            in.notes.push_back("devname " + printable(v.value));
            const bool again = deviceRetryPending_ && v.value == lastDeviceAsked_;
            lastDeviceAsked_ = v.value;
            if (ready_) {
                in.notes.push_back("devname came after the device was made: no effect");
            } else if (again) {
                refuse("The terminal asked for device " + printable(v.value) + " twice in a row.", in);
                return;
            } else if (std::find(devicesInUse_.begin(), devicesInUse_.end(), v.value) !=
                       devicesInUse_.end()) {
                // RFC 4777 section 7: the name is taken, so the client is asked for DEVNAME alone.
                in.notes.push_back("devname " + printable(v.value) + " in use: asking for another");
                deviceRetryPending_ = true;
                std::string body{static_cast<char>(EnvSend), static_cast<char>(EnvUserVar)};
                body += "DEVNAME";
                in.replies += telnetbytes::subnegotiation(OptNewEnviron, body);
            } else if (isObjectName(v.value)) {
                deviceName_ = v.value;
                deviceRetryPending_ = false;
            } else {
                in.notes.push_back("devname not an IBM i name (A-Z 0-9 # $ _ @, up to 10): not used");
                deviceRetryPending_ = false;
            }
        } else if (v.type == EnvUserVar &&
                   (v.name == "KBDTYPE" || v.name == "CODEPAGE" || v.name == "CHARSET")) {
            // What the device is to be made with (RFC 4777 section 4): no secret, logged whole.
            std::string name = v.name;
            for (char& c : name)
                c = static_cast<char>(c - 'A' + 'a');
            in.notes.push_back(name + " " + printable(v.value));
        } else {
            in.notes.push_back("new-environ " + type + " " + printable(v.name) +
                               (v.hasValue ? " with a value" : ""));
        }
    }
    checkReady(in);
}

void Negotiation::terminalTypeIs(const std::string& name, Input& in) {
    in.notes.push_back("terminal-type " + printable(name));
    if (terminalTypeAccepted_)
        return;
    if (!isDisplayType(name)) {
        refuse("Terminal type " + printable(name) +
                   " is not a 5250 display. This host serves 5250 displays such as IBM-3179-2.",
               in);
        return;
    }
    terminalType_ = name;
    terminalTypeAccepted_ = true;
    requestOptions(in);
    checkReady(in);
}

void Negotiation::requestOptions(Input& in) {
    // As RFC 1205 section 2 orders them; an option the client already agreed to is not asked again.
    optionsRequested_ = true;
    for (const unsigned char option : {OptEndOfRecord, OptBinary}) {
        Option& o = options_[option];
        if (o.him == Q::No) {
            o.him = Q::WantYes;
            in.replies += telnetbytes::command(DO, option);
        }
        if (o.us == Q::No) {
            o.us = Q::WantYes;
            in.replies += telnetbytes::command(WILL, option);
        }
    }
}

void Negotiation::checkReady(Input& in) {
    if (ready_ || refused_ || !terminalTypeAccepted_ || deviceRetryPending_)
        return;
    for (const unsigned char option : {OptEndOfRecord, OptBinary})
        if (options_[option].him != Q::Yes || options_[option].us != Q::Yes)
            return;
    ready_ = true;
    in.started = true;
}

void Negotiation::refuse(const std::string& reason, Input& in) {
    if (refused_)
        return;
    refused_ = true;
    in.notes.push_back("refused: " + reason);
    in.refusal = reason + "\r\n";
}

void Negotiation::recordByte(char ch, Input& in) {
    if (!ready_)
        return; // nothing but negotiation is taken before the session
    if (record_.size() <= MaxRecordLength)
        record_ += ch;
    else if (!recordTooLong_) {
        recordTooLong_ = true;
        in.notes.push_back("record longer than " + std::to_string(MaxRecordLength) + " bytes: cut there");
    }
}

void Negotiation::endOfRecord(Input& in) {
    if (!ready_)
        return;
    in.records.push_back(std::move(record_));
    record_.clear();
    recordTooLong_ = false;
}

} // namespace demohost::tn5250
