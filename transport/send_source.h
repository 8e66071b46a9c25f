#pragma once

#include <QByteArray>

// Bytes that are made as the socket takes them: a long paste is converted a piece at a time, so it
// neither holds the window while it is converted nor lies in memory twice.
class SendSource {
public:
    virtual ~SendSource() = default;
    // Bytes still to come (before any escaping a wrapper adds).
    virtual qsizetype remaining() const = 0;
    // The next bytes, made from at most `atMost` of remaining(); empty only when nothing remains.
    virtual QByteArray take(qsizetype atMost) = 0;
};
