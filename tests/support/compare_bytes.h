#pragma once

#include "common/bytes.h"

#include <QByteArray>
#include <QTest>

// Compares two byte strings; a failure prints both sides in hex, which is how wire bytes and cell
// texts are read.
#define COMPARE_BYTES(actual, expected)                                                                      \
    do {                                                                                                     \
        const QByteArray a_ = (actual), e_ = (expected);                                                     \
        QVERIFY2(a_ == e_,                                                                                   \
                 ("expected [" + bytes::hex(e_) + "], actual [" + bytes::hex(a_) + "]").constData());        \
    } while (false)
