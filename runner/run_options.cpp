#include "runner/run_options.h"

#include "common/bytes.h"
#include "session/host_text.h"
#include "session/trust_store.h"

#include <cmath>

namespace runner {

namespace {

// The longest time limit taken: a week, far beyond any run, and far inside a timer's range.
constexpr double MaxTimeoutSeconds = 7 * 24 * 3600;
constexpr int MaxJobs = 256;

struct Reader {
    const QStringList& arguments;
    int next = 0;
    QString error;

    // The value of an option: after "=" in the same argument, or the next argument.
    std::optional<QString> value(const QString& option, const std::optional<QString>& inline_) {
        if (inline_)
            return inline_;
        if (next >= arguments.size()) {
            error = option + QStringLiteral(" needs a value");
            return std::nullopt;
        }
        return arguments[next++];
    }
};

std::optional<qint64> timeoutMs(const QString& text) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > MaxTimeoutSeconds)
        return std::nullopt;
    return std::max<qint64>(1, std::llround(seconds * 1000));
}

} // namespace

bool isHostText(const QByteArray& text) {
    QByteArray name = text;
    name.replace('\'', QByteArray());
    name = bytes::trimmed(name);
    return !name.isEmpty() && parseHostText(name).valid;
}

ParsedCommandLine parseRunOptions(const QStringList& arguments,
                                  const std::function<std::optional<QString>(const QString&)>& environment) {
    RunOptions o;
    Reader r{arguments, 0, QString()};
    QStringList positional;
    bool jobsGiven = false;
    bool optionsEnded = false;
    const auto failed = [&](const QString& error) {
        ParsedCommandLine result;
        result.error = error;
        return result;
    };
    while (r.next < arguments.size()) {
        const QString arg = arguments[r.next++];
        if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith('-')) {
            positional.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString option = arg;
        std::optional<QString> inline_;
        if (arg.startsWith(QLatin1String("--"))) {
            const qsizetype eq = arg.indexOf('=');
            if (eq > 0) {
                option = arg.left(eq);
                inline_ = arg.mid(eq + 1);
            }
        } else if (arg.startsWith(QLatin1String("-j")) && arg.size() > 2) {
            option = QStringLiteral("-j");
            inline_ = arg.mid(2);
        }
        const bool takesNoValue = option == QLatin1String("--help") || option == QLatin1String("-h") ||
                                  option == QLatin1String("--version") || option == QLatin1String("--json");
        if (takesNoValue && inline_)
            return failed(option + QStringLiteral(" takes no value"));
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            o.help = true;
        } else if (option == QLatin1String("--version")) {
            o.version = true;
        } else if (option == QLatin1String("--json")) {
            o.json = true;
        } else if (option == QLatin1String("--macros")) {
            const auto v = r.value(option, inline_);
            if (!v || v->isEmpty())
                return failed(r.error.isEmpty() ? QStringLiteral("--macros needs a file name") : r.error);
            o.macroFile = *v;
        } else if (option == QLatin1String("--input")) {
            const auto v = r.value(option, inline_);
            if (!v)
                return failed(r.error);
            o.answerSources.append({false, *v});
            o.answers.append(*v);
        } else if (option == QLatin1String("--input-env")) {
            const auto v = r.value(option, inline_);
            if (!v)
                return failed(r.error);
            const std::optional<QString> answer = environment(*v);
            if (v->isEmpty() || !answer)
                return failed(QStringLiteral("--input-env %1: no such environment variable").arg(*v));
            o.answerSources.append({true, *v});
            o.answers.append(*answer);
        } else if (option == QLatin1String("--timeout")) {
            const auto v = r.value(option, inline_);
            if (!v)
                return failed(r.error);
            const std::optional<qint64> ms = timeoutMs(*v);
            if (!ms)
                return failed(
                    QStringLiteral("--timeout %1: not a number of seconds above 0 (at most a week)").arg(*v));
            o.timeoutMs = *ms;
            o.timeoutText = *v;
        } else if (option == QLatin1String("--screen")) {
            const auto v = r.value(option, inline_);
            if (!v || v->isEmpty())
                return failed(r.error.isEmpty() ? QStringLiteral("--screen needs a file name or -")
                                                : r.error);
            o.screenFile = *v;
        } else if (option == QLatin1String("--expect")) {
            const auto v = r.value(option, inline_);
            if (!v || v->isEmpty())
                return failed(r.error.isEmpty() ? QStringLiteral("--expect needs a text") : r.error);
            o.expect = bytes::toAnsi(*v);
        } else if (option == QLatin1String("--trust")) {
            const auto v = r.value(option, inline_);
            if (!v)
                return failed(r.error);
            if (!o.trust.isEmpty())
                return failed(QStringLiteral("--trust accepts exactly one certificate"));
            o.trust = TrustStore::normalizedFingerprint(v->toLatin1());
            if (o.trust.isEmpty())
                return failed(
                    QStringLiteral("--trust %1: not a SHA-256 fingerprint (32 hexadecimal pairs)").arg(*v));
        } else if (option == QLatin1String("--pause")) {
            const auto v = r.value(option, inline_);
            if (!v)
                return failed(r.error);
            if (*v == QLatin1String("continue"))
                o.pauseContinues = true;
            else if (*v == QLatin1String("stop"))
                o.pauseContinues = false;
            else
                return failed(QStringLiteral("--pause %1: give stop or continue").arg(*v));
        } else if (option == QLatin1String("--hosts")) {
            const auto v = r.value(option, inline_);
            if (!v || v->isEmpty())
                return failed(r.error.isEmpty() ? QStringLiteral("--hosts needs a file name") : r.error);
            o.hostsFile = *v;
        } else if (option == QLatin1String("-j") || option == QLatin1String("--jobs")) {
            const auto v = r.value(option, inline_);
            if (!v)
                return failed(r.error);
            bool ok = false;
            const int jobs = v->toInt(&ok);
            if (!ok || jobs < 1 || jobs > MaxJobs)
                return failed(QStringLiteral("-j %1: give a number from 1 to %2").arg(*v).arg(MaxJobs));
            o.jobs = jobs;
            jobsGiven = true;
        } else {
            return failed(QStringLiteral("unknown option %1").arg(option));
        }
    }
    if (o.help || o.version) {
        ParsedCommandLine result;
        result.options = o;
        return result;
    }
    if (o.hostsFile) {
        if (positional.size() != 1)
            return failed(QStringLiteral("with --hosts give only MACRO"));
        if (o.screenFile)
            return failed(
                QStringLiteral("--screen cannot be used with --hosts (each JSON line holds its screen)"));
        o.macro = bytes::toAnsi(positional[0]);
    } else {
        if (jobsGiven)
            return failed(QStringLiteral("-j needs --hosts"));
        if (positional.size() != 2)
            return failed(positional.size() < 2 ? QStringLiteral("give HOST and MACRO")
                                                : QStringLiteral("too many parameters"));
        o.host = bytes::toAnsi(positional[0]);
        o.macro = bytes::toAnsi(positional[1]);
        if (!isHostText(o.host))
            return failed(QStringLiteral("%1: not a host text (HOST, HOST:PORT with a port from 1 to 65535, "
                                         "[IPv6]:PORT, tls:, telnet:, telnets:)")
                              .arg(positional[0]));
    }
    if (bytes::trimmed(o.macro).isEmpty())
        return failed(QStringLiteral("give the name of a macro"));
    ParsedCommandLine result;
    result.options = o;
    return result;
}

QStringList childArguments(const RunOptions& o, const QByteArray& host) {
    QStringList a;
    a << QStringLiteral("--json") << QStringLiteral("--macros") << o.macroFile << QStringLiteral("--timeout")
      << o.timeoutText;
    for (const AnswerSource& s : o.answerSources)
        a << (s.fromEnvironment ? QStringLiteral("--input-env") : QStringLiteral("--input")) << s.value;
    if (o.expect)
        a << QStringLiteral("--expect") << bytes::fromAnsi(*o.expect);
    if (!o.trust.isEmpty())
        a << QStringLiteral("--trust") << QString::fromLatin1(o.trust);
    if (o.pauseContinues)
        a << QStringLiteral("--pause") << QStringLiteral("continue");
    a << QStringLiteral("--") << bytes::fromAnsi(host) << bytes::fromAnsi(o.macro);
    return a;
}

QString usageLine() {
    return QStringLiteral(
        "usage: corvane-run [OPTIONS] HOST MACRO | corvane-run [OPTIONS] --hosts FILE [-j N] MACRO"
        " (corvane-run --help tells more)");
}

QString helpText() {
    return QStringLiteral(
        "usage: corvane-run [OPTIONS] HOST MACRO\n"
        "       corvane-run [OPTIONS] --hosts FILE [-j N] MACRO\n"
        "\n"
        "Runs MACRO of the macro file against HOST without a window, as Corvane's window runs it,\n"
        "and ends when the macro ends. No display is needed.\n"
        "\n"
        "HOST is a host text: NAME, a.b.c.d, NAME:PORT, [IPv6]:PORT or IPv6, each optionally after\n"
        "tls:, telnet: or telnets:. The port is 23 unless given (992 for tls: and telnets:).\n"
        "\n"
        "Options:\n"
        "  --macros FILE        the macro file (corvane.mac of the current directory)\n"
        "  --input TEXT         answers the next INPUT statement with TEXT (repeatable; the answers\n"
        "                       go in the order given, mixed with --input-env)\n"
        "  --input-env NAME     answers the next INPUT with the environment variable NAME, so a\n"
        "                       password shows in no process list or shell history (repeatable)\n"
        "  --timeout SECONDS    the time limit of the whole run, 120 unless given\n"
        "  --screen FILE        writes the final screen to FILE (- for standard output): 24 lines\n"
        "                       of 80 characters, UTF-8, LF line ends\n"
        "  --json               prints one JSON object on standard output: host, exit, reason,\n"
        "                       seconds, screen (24 lines), cursor (1-based row and col), sent and\n"
        "                       received (bytes)\n"
        "  --expect TEXT        exit 6 unless the final screen holds TEXT (the screen read row after\n"
        "                       row, as WAIT reads it)\n"
        "  --trust FINGERPRINT  accepts the one TLS certificate of this SHA-256 fingerprint although\n"
        "                       it does not verify (for this run only; nothing is written)\n"
        "  --pause stop|continue  what PAUSE does: stop with exit 4 (the default), or go on\n"
        "  --hosts FILE         runs MACRO against every host of FILE (one host text a line, # starts\n"
        "                       a comment), each in a process of its own; prints one JSON line per\n"
        "                       host as it finishes, then a summary line\n"
        "  -j N, --jobs N       with --hosts: at most N hosts at a time (1 unless given)\n"
        "  -h, --help           this text\n"
        "  --version            the version\n"
        "\n"
        "Exit codes (with --hosts: the highest of the hosts'):\n"
        "  0   the macro ran to its end, or to EXIT (also when the host closes the connection in\n"
        "      answer to the macro's last SEND, as a sign-off does)\n"
        "  1   an invalid macro statement (the line and its number on standard error), or the\n"
        "      macro is not in the file\n"
        "  2   the connection failed or was lost (with the reason)\n"
        "  3   the time limit passed (the message names the running line and what it waited for)\n"
        "  4   the macro needs a person: INPUT with no answer left, CONNECT *PROMPT, PAUSE\n"
        "  5   a TLS certificate that does not verify and is not trusted with --trust\n"
        "  6   --expect given and the final screen does not hold its text\n"
        "  64  bad usage: a bad option, a port out of range, an unreadable host list\n"
        "  70  with --hosts: a host's run ended without a report (it crashed or was killed)\n"
        "  130 --hosts run interrupted (Ctrl+C): every child ended, the unfinished hosts reported\n"
        "\n"
        "Certificates are verified against the system's and those in CORVANE.PEM of the current\n"
        "directory; CORVANE.TRUST is neither read nor written. corvane-run writes no file but the\n"
        "one named by --screen.\n"
        "\n"
        "Example, every night at 02:00 (crontab):\n"
        "  0 2 * * * cd /srv/corvane && CORVANE_PASSWORD=$(cat secret) corvane-run \\\n"
        "      --input-env CORVANE_PASSWORD --hosts partitions.txt -j 8 Nightly >> nightly.log\n");
}

} // namespace runner
