// Fuzzes the command line: up to five parameters of any bytes must give the host, the macro and
// the port (or the port error) that the rules give, read here as plainly as possible.
//
// Input: the parameters separated by NUL bytes, each taken as Windows-1252 text.
#include "app/startup_options.h"
#include "common/bytes.h"
#include "fuzz/fuzz_support.h"

#include <QStringList>

#include <cstdint>

namespace {

bool isNone(const QByteArray& p) {
    return bytes::asciiUpper(p) == "*NONE";
}

// The port text's value when it is a decimal number from 0 to 65535, else -1.
int portValue(const QByteArray& text) {
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
        if (value > 65535)
            return -1;
    }
    return static_cast<int>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<QByteArray> raw = input.isEmpty() ? QList<QByteArray>{} : input.split('\0');
    if (raw.size() > 5)
        raw = raw.mid(0, 5);
    QStringList parameters;
    for (const QByteArray& p : raw)
        parameters << bytes::fromAnsi(p);
    // What the program sees is the text; its bytes are what goes on.
    QList<QByteArray> given;
    for (const QString& p : parameters)
        given << bytes::toAnsi(p);

    const CommandLine line = parseCommandLine(parameters);

    const QByteArray portText = given.size() >= 3 ? bytes::trimmed(given[2]) : QByteArray();
    const int port = portText.isEmpty() ? 0 : portValue(portText);
    if (port < 0) {
        FUZZ_CHECK(line.error.has_value() && !line.error->isEmpty());
        FUZZ_CHECK(!line.host && !line.macro);
        return 0;
    }
    FUZZ_CHECK(!line.error);
    FUZZ_CHECK(line.port == port);
    const bool host = !given.isEmpty() && !isNone(given[0]);
    FUZZ_CHECK(line.host.has_value() == host);
    if (host) {
        FUZZ_CHECK(*line.host == bytes::trimmed(given[0]));
        FUZZ_CHECK(bytes::trimmed(*line.host) == *line.host);
    }
    const bool macro = given.size() >= 2 && !isNone(given[1]);
    FUZZ_CHECK(line.macro.has_value() == macro);
    if (macro)
        FUZZ_CHECK(*line.macro == given[1]); // not trimmed
    return 0;
}

std::vector<QByteArray> fuzzSeeds() {
    const auto join = [](const QList<QByteArray>& parts) { return parts.join('\0'); };
    return {
        QByteArray(),
        join({" 127.0.0.1 "}),
        join({"*none", "signon"}),
        join({"host", "*NONE", "2323"}),
        join({"host", "m", " 0000000000023 "}),
        join({"host", "m", "65536"}),
        join({"host", "m", "+23"}),
        join({"'as400'", " macro ", "   "}),
        join({"\x80\xff", "*NoNe", "23x", "extra", "more"}),
    };
}
