// The host list file is outside input: whatever its bytes, reading it and writing the list after a
// connect must keep the rules: entries trimmed and never empty, the chosen name first and once.
#include "common/bytes.h"
#include "common/text_file.h"
#include "fuzz/fuzz_support.h"
#include "settings/host_list.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The first line is the name typed in the dialog; the rest is the file.
    const qsizetype cut = input.indexOf('\n');
    // A line break or a Ctrl+Z cannot be typed into the dialog's one-line box.
    QByteArray typed;
    for (char c : cut < 0 ? input : input.left(cut))
        if (c != '\r' && c != '\x1a')
            typed += c;
    const QByteArray content = cut < 0 ? QByteArray() : input.mid(cut + 1);

    const QString path = dir.filePath("CORVANE.HST");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(content) == content.size());
    }
    const HostList list(path);
    const QList<QByteArray> entries = list.read();
    for (const QByteArray& e : entries) {
        FUZZ_CHECK(!e.isEmpty());
        FUZZ_CHECK(bytes::trimmed(e) == e);
        FUZZ_CHECK(!e.contains('\r') && !e.contains('\x1a'));
    }

    const QList<QByteArray> written = HostList::listFor(typed, entries);
    FUZZ_CHECK(!written.isEmpty());
    FUZZ_CHECK(written.first() == bytes::trimmed(typed));
    const QByteArray chosen = bytes::asciiUpper(written.first());
    for (qsizetype i = 1; i < written.size(); ++i)
        FUZZ_CHECK(bytes::asciiUpper(written[i]) != chosen);

    // What is written reads back as the same list, less the empty name a blank text gives.
    FUZZ_CHECK(list.write(typed, entries));
    QList<QByteArray> expected = written;
    expected.removeAll(QByteArray());
    FUZZ_CHECK(list.read() == expected);
    return 0;
}

std::vector<QByteArray> fuzzSeeds() {
    return {
        QByteArray("myhost\nMYHOST\r\nother\r\nMyHost\r\n"),
        QByteArray("  \n  hostA  \r\n\r\nhostB\r\n"),
        QByteArray("as400a\nhost\rline\n\x1a"
                   "after"),
        QByteArray("\x80\xff\nx\ty\r\n\x01\x02\r\n"),
    };
}
