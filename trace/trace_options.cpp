#include "trace/trace_options.h"

std::vector<OptionSpec> traceOptionRows(TraceOptions& o) {
    return {
        {"--trace", "FILE", "record the session into FILE, without what is typed (see Session traces)",
         [&o](const QString& v) {
             o.file = v;
             // An empty name is no trace; the check below says so.
             o.keysAsked = o.keysAsked || v.isEmpty();
         }},
        {"--trace-keys", "", "keep what is typed, pasted and answered in the trace too",
         [&o](const QString&) {
             o.keepKeys = true;
             o.keysAsked = true;
         }},
        {"--trace-limit", "SIZE",
         "stop the trace at SIZE bytes (K, M, G: KiB, MiB, GiB; default 1G); the session goes on",
         [&o](const QString& v) {
             o.limitAsked = true;
             const std::optional<int64_t> bytes = traceLimitFromText(v);
             if (bytes)
                 o.limitBytes = *bytes;
             else
                 o.limitProblem = QStringLiteral("--trace-limit takes a size from 1K on (bytes, or with K, "
                                                 "M or G), not \"%1\"")
                                      .arg(v);
         }},
    };
}

std::optional<int64_t> traceLimitFromText(const QString& text) {
    QString digits = text;
    int shift = 0;
    if (!digits.isEmpty()) {
        switch (digits.back().toUpper().unicode()) {
        case 'K':
            shift = 10;
            break;
        case 'M':
            shift = 20;
            break;
        case 'G':
            shift = 30;
            break;
        default:
            break;
        }
        if (shift != 0)
            digits.chop(1);
    }
    if (digits.isEmpty() || digits.size() > 15)
        return std::nullopt;
    for (const QChar c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    const int64_t value = digits.toLongLong();
    if (value > (INT64_MAX >> shift))
        return std::nullopt;
    const int64_t bytes = value << shift;
    if (bytes < TraceOptions::MinimumLimitBytes)
        return std::nullopt;
    return bytes;
}

std::optional<QString> traceOptionsProblem(const TraceOptions& o) {
    if (o.keysAsked && o.file.isEmpty())
        return o.keepKeys ? QStringLiteral("--trace-keys needs --trace FILE")
                          : QStringLiteral("--trace needs a file name");
    if (!o.limitProblem.isEmpty())
        return o.limitProblem;
    if (o.limitAsked && o.file.isEmpty())
        return QStringLiteral("--trace-limit needs --trace FILE");
    return std::nullopt;
}
