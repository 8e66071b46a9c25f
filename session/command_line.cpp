#include "session/command_line.h"

#include "common/bytes.h"
#include "session/session_trace.h"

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

std::optional<QString> takeTraceOptions(QStringList& p, TraceOptions& options) {
    bool traced = false;
    bool keys = false;
    for (qsizetype i = 0; i < p.size() && p[i].startsWith(QLatin1String("--"));) {
        const QString& option = p[i];
        if (option == QLatin1String("--"))
            break;
        if (option == QLatin1String("--trace-keys")) {
            keys = true;
            p.removeAt(i);
        } else if (option == QLatin1String("--trace")) {
            if (i + 1 >= p.size() || p[i + 1].isEmpty())
                return QStringLiteral("The option --trace needs the name of the trace file.");
            options.file = p[i + 1];
            traced = true;
            p.remove(i, 2);
        } else if (option.startsWith(QLatin1String("--trace="))) {
            options.file = option.mid(8);
            if (options.file.isEmpty())
                return QStringLiteral("The option --trace needs the name of the trace file.");
            traced = true;
            p.removeAt(i);
        } else {
            ++i;
        }
    }
    if (keys && !traced)
        return QStringLiteral("The option --trace-keys works only with --trace FILE.");
    options.keepKeys = keys;
    return std::nullopt;
}
