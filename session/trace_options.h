#pragma once

#include <QString>

// What a command line asks of a session trace: --trace FILE, --trace-keys.
struct TraceOptions {
    QString file; // empty: no trace
    bool keepKeys = false;
    bool keysAsked = false; // --trace-keys was given
};
