#include "transport/telnet_protocol.h"

#include "common/bytes.h"

#include <QStringList>

bool TelnetProtocol::weAgree(uint8_t option) {
    return option == OptTerminalType || option == OptSuppressGoAhead;
}

bool TelnetProtocol::hostMay(uint8_t option) {
    return option == OptEcho || option == OptSuppressGoAhead;
}

void TelnetProtocol::reply(QByteArray& replies, uint8_t verb, uint8_t option) {
    replies.append(static_cast<char>(IAC));
    replies.append(static_cast<char>(verb));
    replies.append(static_cast<char>(option));
}

void TelnetProtocol::receive(const char* bytes, int count, QByteArray& data, QByteArray& replies) {
    heard_ = heard_ || count > 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        switch (state_) {
        case State::Data:
            if (b == IAC)
                state_ = State::Iac;
            else
                dataByte(b, data);
            break;
        case State::Iac:
            afterIac(b, data);
            break;
        case State::Will:
        case State::Wont:
        case State::Do:
        case State::Dont:
            optionOf(b, replies);
            break;
        case State::Sub:
            if (b == IAC)
                state_ = State::SubIac;
            else
                keepSubnegotiation(b);
            break;
        case State::SubIac:
            // A byte that does not end the sub-negotiation is read again as the command it is.
            if (!afterSubIac(b, replies))
                --i;
            break;
        }
    }
}

void TelnetProtocol::afterIac(uint8_t b, QByteArray& data) {
    switch (b) {
    case IAC:
        dataByte(IAC, data);
        state_ = State::Data;
        return;
    case WILL:
        state_ = State::Will;
        return;
    case WONT:
        state_ = State::Wont;
        return;
    case DO:
        state_ = State::Do;
        return;
    case DONT:
        state_ = State::Dont;
        return;
    case SB:
        sub_.clear();
        subLength_ = 0;
        state_ = State::Sub;
        return;
    default:
        // NOP, GA, DM, AYT and the rest carry nothing for a screen; a byte that is no command at
        // all is dropped with its IAC rather than shown.
        state_ = State::Data;
        return;
    }
}

void TelnetProtocol::optionOf(uint8_t option, QByteArray& replies) {
    const uint8_t verb = state_ == State::Will   ? WILL
                         : state_ == State::Wont ? WONT
                         : state_ == State::Do   ? DO
                                                 : DONT;
    state_ = State::Data;
    command(verb, option, replies);
}

void TelnetProtocol::keepSubnegotiation(uint8_t b) {
    if (sub_.size() < MaxSubnegotiation)
        sub_.append(static_cast<char>(b));
    ++subLength_;
}

bool TelnetProtocol::afterSubIac(uint8_t b, QByteArray& replies) {
    if (b == IAC) {
        keepSubnegotiation(IAC);
        state_ = State::Sub;
        return true;
    }
    if (b == SE) {
        state_ = State::Data;
        subnegotiation(replies);
        return true;
    }
    // A command inside a sub-negotiation: the sub-negotiation was never ended. Drop it and take
    // the byte as the command it is.
    state_ = State::Iac;
    return false;
}

void TelnetProtocol::dataByte(uint8_t b, QByteArray& data) {
    // RFC 854: a CR on its own travels as CR NUL; the NUL is no part of the data.
    const bool padding = afterCr_ && b == 0;
    afterCr_ = b == '\r';
    if (padding)
        return;
    if (dataOpen())
        data.append(static_cast<char>(b));
    else
        keepEarly(b);
}

void TelnetProtocol::keepEarly(uint8_t b) {
    if (b == '\r' || b == '\n') {
        earlyLineOpen_ = false;
        return;
    }
    const bool printable = (b >= 0x20 && b < 0x7f) || b >= 0xa0;
    if (!printable)
        return;
    if (!earlyLineOpen_) {
        if (early_.count('\n') + (early_.isEmpty() ? 0 : 1) >= MaxEarlyLines)
            return;
        if (b == ' ')
            return; // a line starts at its first visible byte
        if (!early_.isEmpty())
            early_.append('\n');
        earlyLineOpen_ = true;
    }
    const qsizetype lineStart = early_.lastIndexOf('\n') + 1;
    if (early_.size() - lineStart < MaxEarlyLineLength)
        early_.append(static_cast<char>(b));
}

void TelnetProtocol::command(uint8_t verb, uint8_t option, QByteArray& replies) {
    if (!asked_.contains(static_cast<char>(option)))
        asked_.append(static_cast<char>(option));
    switch (verb) {
    case DO:
        if (us_[option] == Side::Enabled)
            return;
        if (weAgree(option)) {
            us_[option] = Side::Enabled;
            reply(replies, WILL, option);
        } else if (usRefused_[option] < MaxRefusals) {
            ++usRefused_[option];
            reply(replies, WONT, option);
        }
        return;
    case DONT:
        if (us_[option] == Side::Enabled) {
            us_[option] = Side::Disabled;
            reply(replies, WONT, option);
        }
        return;
    case WILL:
        if (him_[option] == Side::Enabled)
            return;
        if (hostMay(option)) {
            him_[option] = Side::Enabled;
            reply(replies, DO, option);
        } else if (himRefused_[option] < MaxRefusals) {
            ++himRefused_[option];
            reply(replies, DONT, option);
        }
        return;
    case WONT:
        if (him_[option] == Side::Enabled) {
            him_[option] = Side::Disabled;
            reply(replies, DONT, option);
        }
        return;
    default:
        return;
    }
}

void TelnetProtocol::subnegotiation(QByteArray& replies) {
    const bool send = subLength_ == 2 && static_cast<uint8_t>(sub_[0]) == OptTerminalType &&
                      static_cast<uint8_t>(sub_[1]) == TtypeSend;
    typeAsked_ = typeAsked_ || send;
    if (!send || us_[OptTerminalType] != Side::Enabled || terminalTypeReplies_ >= MaxTerminalTypeReplies)
        return;
    ++terminalTypeReplies_;
    replies.append(static_cast<char>(IAC));
    replies.append(static_cast<char>(SB));
    replies.append(static_cast<char>(OptTerminalType));
    replies.append(static_cast<char>(TtypeIs));
    replies.append(TerminalType);
    replies.append(static_cast<char>(IAC));
    replies.append(static_cast<char>(SE));
}

QByteArray TelnetProtocol::escape(const QByteArray& out) {
    if (!out.contains(static_cast<char>(IAC)) && !out.contains('\r'))
        return out;
    QByteArray escaped;
    escaped.reserve(out.size() + 8);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char c = out[i];
        escaped.append(c);
        if (static_cast<uint8_t>(c) == IAC)
            escaped.append(c);
        else if (c == '\r' && (i + 1 == out.size() || out[i + 1] != '\n'))
            escaped.append('\0');
    }
    return escaped;
}

QByteArray TelnetProtocol::optionName(uint8_t option) {
    switch (option) {
    case 0:
        return "BINARY";
    case OptEcho:
        return "ECHO";
    case OptSuppressGoAhead:
        return "SUPPRESS-GO-AHEAD";
    case 5:
        return "STATUS";
    case 6:
        return "TIMING-MARK";
    case OptTerminalType:
        return "TERMINAL-TYPE";
    case 25:
        return "END-OF-RECORD";
    case 31:
        return "WINDOW-SIZE";
    case 32:
        return "TERMINAL-SPEED";
    case 33:
        return "REMOTE-FLOW-CONTROL";
    case 34:
        return "LINEMODE";
    case 35:
        return "X-DISPLAY-LOCATION";
    case 36:
        return "ENVIRON";
    case 37:
        return "AUTHENTICATION";
    case 38:
        return "ENCRYPT";
    case 39:
        return "NEW-ENVIRON";
    default:
        return "option " + QByteArray::number(option);
    }
}

QString TelnetProtocol::waitingText() const {
    if (terminalTypeSent())
        return {};
    QString text;
    if (typeAsked_)
        text = QStringLiteral("The host asked for the terminal type before Corvane had agreed to send it, "
                              "and not again since");
    else if (weDo(OptTerminalType))
        text =
            QStringLiteral("The host agreed that Corvane sends its terminal type, but has not asked for it");
    else
        text = QStringLiteral("The host has not asked for the terminal type");
    text += QStringLiteral(", and a VT100 full-screen session starts only after it. ");
    if (!asked_.isEmpty()) {
        QStringList names;
        for (const char option : asked_)
            names << QString::fromLatin1(optionName(static_cast<uint8_t>(option)));
        text += QStringLiteral("It negotiated %1 only.").arg(names.join(QStringLiteral(", ")));
    } else if (heard_) {
        text += QStringLiteral("It has sent no telnet request at all.");
    } else {
        text += QStringLiteral("It has sent nothing at all.");
    }
    if (!early_.isEmpty())
        text += QStringLiteral(" It said: ") +
                bytes::fromAnsi(early_).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}
