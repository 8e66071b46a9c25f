// CORVANE.TRUST is outside input: whatever its bytes, an entry read from it is well formed, and
// trusting a certificate keeps every other line and reads back as trusted.
#include "fuzz/fuzz_support.h"
#include "transport/trust_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = dir.filePath("CORVANE.TRUST");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(content) == content.size());
    }
    const TrustStore store(path);
    const QList<TrustStore::Entry> before = store.read();
    for (const TrustStore::Entry& e : before) {
        FUZZ_CHECK(!e.host.isEmpty() && e.port != 0);
        FUZZ_CHECK(e.fingerprint.size() == 95);
        FUZZ_CHECK(TrustStore::normalizedFingerprint(e.fingerprint) == e.fingerprint);
        FUZZ_CHECK(TrustStore::hostKey(e.host) == e.host);
    }
    const QByteArray fingerprint = TrustStore::normalizedFingerprint(QByteArray(64, 'c'));
    FUZZ_CHECK(store.trust("fuzz.host", 992, fingerprint));
    FUZZ_CHECK(store.fingerprintFor("FUZZ.host", 992) == fingerprint);
    // Every other entry is still there, in order.
    QList<TrustStore::Entry> others;
    for (const TrustStore::Entry& e : before)
        if (!(e.host == "fuzz.host" && e.port == 992))
            others.append(e);
    QList<TrustStore::Entry> after = store.read();
    FUZZ_CHECK(!after.isEmpty());
    after.removeLast();
    FUZZ_CHECK(after == others);
    return 0;
}

std::vector<QByteArray> fuzzSeeds() {
    const QByteArray fp = TrustStore::normalizedFingerprint(QByteArray(64, 'a'));
    return {
        "localhost 992 " + fp + "\r\n",
        "fuzz.host 992 " + fp + "\r\nother 23 " + fp +
            "\nbroken line\r\n\x1a"
            "after",
        "::1 2323 " + QByteArray(64, 'F') + "\r\n\t\th 1 " + fp,
        QByteArray("\x80\xff 65535 00\r\n"),
    };
}
