#include "transport/host_text.h"

#include "common/bytes.h"
#include "transport/telnet_protocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

bool isIpv6Literal(const QByteArray& text) {
    if (text.isEmpty() || text.contains('\0'))
        return false;
    // A zone ("fe80::1%eth0") is for the lookup to understand; the address itself must parse.
    const qsizetype zone = text.indexOf('%');
    if (zone == 0 || zone == text.size() - 1)
        return false;
    if (zone > 0)
        for (const char c : text.mid(zone + 1))
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                  c == '_' || c == '.'))
                return false;
    const QByteArray address = zone < 0 ? text : text.left(zone);
    in6_addr a{};
    return ::inet_pton(AF_INET6, address.constData(), &a) == 1;
}

bool isIpv4Literal(const QByteArray& text) {
    if (text.isEmpty() || text.contains('\0'))
        return false;
    in_addr a{};
    return ::inet_pton(AF_INET, text.constData(), &a) == 1;
}

// Decimal digits only, 1 to 65535: a sign, blanks or hexadecimal have no place in a host text.
bool parsePort(const QByteArray& text, uint16_t* port) {
    if (text.isEmpty() || text.size() > 5)
        return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

} // namespace

uint16_t HostTarget::portFor(int callerPort) const {
    if (port != 0)
        return port;
    if (callerPort > 0 && callerPort <= 65535)
        return static_cast<uint16_t>(callerPort);
    return tls ? TlsPort : PlainPort;
}

HostTarget parseHostText(const QByteArray& text) {
    HostTarget t;
    // No name server can be asked for a name with a NUL in it.
    if (text.contains('\0'))
        return t;
    // The prefixes in any letter case.
    const QByteArray upper = bytes::asciiUpper(text);
    QByteArray rest = text;
    if (upper.startsWith("TN5250S:")) {
        t.tls = true;
        t.telnet = true;
        t.tn5250 = true;
        rest = rest.mid(8);
    } else if (upper.startsWith("TN5250:")) {
        t.telnet = true;
        t.tn5250 = true;
        rest = rest.mid(7);
    } else if (upper.startsWith("TLS:")) {
        t.tls = true;
        rest = rest.mid(4);
    } else if (upper.startsWith("TELNETS:")) {
        t.tls = true;
        t.telnet = true;
        rest = rest.mid(8);
    } else if (upper.startsWith("TELNET:")) {
        t.telnet = true;
        rest = rest.mid(7);
    }
    t.extended = rest.size() != text.size();
    if (rest.isEmpty())
        return t;
    if (t.tn5250) {
        // ";OPTION" after the host: no host name, address or port holds a ";".
        const qsizetype semicolon = rest.indexOf(';');
        if (semicolon >= 0) {
            for (const QByteArray& option : rest.mid(semicolon + 1).split(';')) {
                const QByteArray lower = option.toLower();
                if (lower == "wide") {
                    t.wideScreen = true;
                } else if (lower.startsWith("ccsid=")) {
                    uint16_t ccsid = 0;
                    if (!parsePort(lower.mid(6), &ccsid))
                        return t;
                    t.ccsid = ccsid;
                } else {
                    return t;
                }
            }
            rest = rest.left(semicolon);
        }
        // "tn5250:DEVICE[,DEVICE...]@HOST": the display devices to ask the host for, in turn. No
        // host name holds an "@", so the last one ends the names (an IBM i name may hold one).
        const qsizetype at = rest.lastIndexOf('@');
        if (at >= 0) {
            for (const QByteArray& device : rest.left(at).split(',')) {
                if (device.isEmpty() || !TelnetProtocol::deviceNameProblem(device).isEmpty())
                    return t;
                t.deviceNames.append(bytes::asciiUpper(device));
            }
            rest = rest.mid(at + 1);
        }
        if (rest.isEmpty())
            return t;
    }

    if (rest.startsWith('[')) {
        t.extended = true;
        const qsizetype close = rest.indexOf(']');
        if (close < 0)
            return t;
        const QByteArray inside = rest.mid(1, close - 1);
        // An IPv6 address, or a name (which never has a colon); a dotted address never needs them.
        const bool ipv6 = isIpv6Literal(inside);
        // A "[" inside would not read back: the name written plainly starts with one.
        if (inside.isEmpty() ||
            (!ipv6 && (inside.contains(':') || inside.contains('[') || isIpv4Literal(inside))))
            return t;
        const QByteArray after = rest.mid(close + 1);
        if (!after.isEmpty() && (!after.startsWith(':') || !parsePort(after.mid(1), &t.port)))
            return t;
        t.name = inside;
        t.isAddress = ipv6;
        t.valid = true;
        return t;
    }

    const qsizetype colons = rest.count(':');
    if (colons >= 2) {
        // Two colons or more can only be an IPv6 address, which cannot take a port unbracketed.
        t.extended = true;
        if (!isIpv6Literal(rest))
            return t;
        t.name = rest;
        t.isAddress = true;
        t.valid = true;
        return t;
    }
    if (colons == 1) {
        t.extended = true;
        const qsizetype colon = rest.indexOf(':');
        const QByteArray name = rest.left(colon);
        if (name.isEmpty() || !parsePort(rest.mid(colon + 1), &t.port))
            return t;
        rest = name;
    }
    t.name = rest;
    t.isAddress = isIpv4Literal(rest);
    t.valid = true;
    return t;
}

QByteArray hostText(const HostTarget& target) {
    QByteArray text = target.tn5250 && target.tls   ? "tn5250s:"
                      : target.tn5250               ? "tn5250:"
                      : target.tls && target.telnet ? "telnets:"
                      : target.tls                  ? "tls:"
                      : target.telnet               ? "telnet:"
                                                    : "";
    if (target.tn5250 && !target.deviceNames.isEmpty())
        text += target.deviceNames.join(',') + '@';
    const QByteArray upper = bytes::asciiUpper(target.name);
    // Without a prefix of its own, "tls:23" would read as the prefix: such a name is bracketed.
    const bool readsAsPrefix = text.isEmpty() && target.port != 0 &&
                               (upper == "TLS" || upper == "TELNET" || upper == "TELNETS" ||
                                upper == "TN5250" || upper == "TN5250S");
    if (target.name.contains(':') || readsAsPrefix)
        text += '[' + target.name + ']';
    else
        text += target.name;
    if (target.port != 0)
        text += ':' + QByteArray::number(target.port);
    if (target.tn5250 && target.ccsid != 0)
        text += ";ccsid=" + QByteArray::number(target.ccsid);
    if (target.tn5250 && target.wideScreen)
        text += ";wide";
    return text;
}

QByteArray telnetHostText(const HostTarget& target, uint16_t port) {
    const QByteArray name = target.name.contains(':') ? '[' + target.name + ']' : target.name;
    const uint16_t usual = target.tls ? TlsPort : PlainPort;
    return (target.tls ? "telnets:" : "telnet:") + name +
           (port == usual ? QByteArray() : ':' + QByteArray::number(port));
}
