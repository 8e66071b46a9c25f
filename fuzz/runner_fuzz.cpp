// Fuzzes corvane-run's two readers of outside input: the host list (any file content) and the
// command line (any words). A host list is either refused with a reason or a list of host texts
// the session takes, each trimmed and free of comments; a command line is either refused with a
// reason or gives options within their bounds.
//
// Input: the first byte chooses the reader (even: host list, odd: command line); the rest is the
// file content, or the words separated by NUL bytes, each taken as Windows-1252 text.
#include "common/bytes.h"
#include "common/terminal_text.h"
#include "common/text_file.h"
#include "fuzz/fuzz_support.h"
#include "runner/host_batch.h"
#include "runner/run_options.h"

#include <QStringList>

#include <cstdint>

namespace {

void hostList(const QByteArray& content) {
    const runner::HostList list =
        runner::parseHostList(textfile::splitLines(content), QStringLiteral("hosts"));
    FUZZ_CHECK(list.error.isEmpty() != list.hosts.isEmpty());
    // The reason goes to a terminal: no control character of the file in it, and a huge line cut.
    for (QChar ch : list.error)
        FUZZ_CHECK(!terminaltext::isControl(ch));
    FUZZ_CHECK(list.error.size() < 400);
    for (const QByteArray& host : list.hosts) {
        FUZZ_CHECK(host.size() <= runner::MaxHostTextLength);
        FUZZ_CHECK(runner::isHostText(host));
        FUZZ_CHECK(!host.contains('#'));
        FUZZ_CHECK(bytes::trimmed(host) == host && !host.isEmpty());
    }
}

void commandLine(const QByteArray& words) {
    QStringList arguments;
    if (!words.isEmpty())
        for (const QByteArray& w : words.split('\0'))
            arguments << bytes::fromAnsi(w);
    const auto environment = [](const QString& name) {
        return name == QLatin1String("SET") ? std::optional<QString>(QStringLiteral("value")) : std::nullopt;
    };
    const runner::ParsedCommandLine parsed = runner::parseRunOptions(arguments, environment);
    FUZZ_CHECK(parsed.options.has_value() == parsed.error.isEmpty());
    if (!parsed.options)
        return;
    const runner::RunOptions& o = *parsed.options;
    FUZZ_CHECK(o.jobs >= 1 && o.jobs <= 256);
    FUZZ_CHECK(o.timeoutMs >= 1 && o.timeoutMs <= qint64(7) * 24 * 3600 * 1000);
    FUZZ_CHECK(o.answers.size() == o.answerSources.size());
    FUZZ_CHECK(o.trust.isEmpty() || o.trust.size() == 95);
    if (o.help || o.version)
        return;
    FUZZ_CHECK(!bytes::trimmed(o.macro).isEmpty());
    if (o.hostsFile) {
        FUZZ_CHECK(o.host.isEmpty() && !o.screenFile);
    } else {
        FUZZ_CHECK(runner::isHostText(o.host));
    }
    // A child of a host list is given the same options back, its host and macro after "--".
    const QStringList child = runner::childArguments(o, "h");
    FUZZ_CHECK(child.size() >= 3 && child[child.size() - 3] == QLatin1String("--"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    if (data[0] % 2 == 0)
        hostList(rest);
    else
        commandLine(rest);
    return 0;
}

std::vector<QByteArray> fuzzSeeds() {
    const auto words = [](const QList<QByteArray>& parts) { return "\x01" + parts.join('\0'); };
    const auto file = [](const QByteArray& content) { return QByteArray(1, '\0') + content; };
    return {
        file("# nightly\r\nas400a\r\n\r\n  tls:as400b:992  # secure\r\n[::1]:2323\n"),
        file("host:99999\n"),
        file("#\n# only\n"),
        file("'as400'\ntelnets:[fe80::1%eth0]:992\n\x1a"),
        file("as400a\n\x1b]0;owned\x07"
             "as400b\n"),
        file("as400a\x9d\n"),
        file(QByteArray(400, 'a') + "\n"),
        words({"--input-env", "SET", "--input", "x", "--timeout", "2.5", "tls:[::1]:992", "Logon"}),
        words({"--hosts", "f", "-j", "8", "--trust",
               "13:03:BA:FB:07:BC:24:FB:07:DC:84:02:9D:61:B8:8B:2A:6F:6E:BF:03:D8:2F:47:92:B6:E3:C0:BA:60:98:"
               "93",
               "M"}),
        words({"--timeout=0", "h", "M"}),
        words({"--", "--json", "M"}),
        words({"--json=1", "--pause", "maybe"}),
        words({"--help"}),
    };
}
