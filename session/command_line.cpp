#include "session/command_line.h"

#include "common/bytes.h"

namespace {

bool isNone(const QString& parameter) {
    return bytes::asciiUpper(bytes::toAnsi(parameter)) == "*NONE";
}

} // namespace

CommandLine parseCommandLine(const QStringList& p) {
    CommandLine line;
    if (p.size() >= 3) {
        const QByteArray port = bytes::trimmed(bytes::toAnsi(p[2]));
        if (!port.isEmpty()) {
            bool digitsOnly = true;
            for (char c : port)
                digitsOnly = digitsOnly && c >= '0' && c <= '9';
            // Leading zeros do not change the number; past them, nine digits at most, so the
            // value cannot overflow before it is compared.
            qsizetype first = 0;
            while (first + 1 < port.size() && port[first] == '0')
                ++first;
            digitsOnly = digitsOnly && port.size() - first <= 9;
            const int value = digitsOnly ? port.mid(first).toInt() : -1;
            if (!digitsOnly || value > 65535) {
                line.error = "Invalid port number: " + bytes::fromAnsi(port) +
                             "\nThe port must be a decimal number from 0 to 65535.";
                return line;
            }
            line.port = value;
        }
    }
    if (!p.isEmpty() && !isNone(p[0]))
        line.host = bytes::trimmed(bytes::toAnsi(p[0]));
    if (p.size() >= 2 && !isNone(p[1]))
        line.macro = bytes::toAnsi(p[1]);
    return line;
}
