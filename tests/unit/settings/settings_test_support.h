/*
 * Turns byte lists and whole files into values that a failed check can print, and writes the files
 * a test starts from.
 */
#pragma once

#include "common/bytes.h"
#include "tests/support/compare_bytes.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

inline QByteArray hexList(const QList<QByteArray>& lines) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < lines.size(); ++i)
        out += (i ? " | " : "") + bytes::hex(lines[i]);
    return out + "]";
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    /* A file that exists but cannot be opened gives the same marker as an absent one. */
    if (!file.open(QIODevice::ReadOnly))
        return "<no file>";
    return file.readAll();
}

/* A failed check here returns from this helper only, so the calling test runs on. */
inline void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

/* A macro, so that a failed check returns from the test itself. */
#define COMPARE_LINES(actual, expected)                                                                      \
    do {                                                                                                     \
        const QList<QByteArray> a_ = (actual);                                                               \
        const QList<QByteArray> e_ = (expected);                                                             \
        QVERIFY2(a_ == e_, qPrintable("expected " + hexList(e_) + ", actual " + hexList(a_)));               \
    } while (false)
