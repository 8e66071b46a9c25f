// The host list file is outside input: whatever its bytes, reading it and writing the list after a
// connect must keep the rules: entries trimmed and never empty, the chosen name first and once.
// Writing can also fail (the file cannot be created, a write fails, the rename over the old file
// fails); then the result says so, why, and whatever stood at the place is untouched, with no
// temporary file left beside it.
//
// Input: one byte choosing the fault (its value modulo 4: none, open, write, rename; for a write
// fault it also gives how many bytes may be written), then the name typed in the dialog up to the
// first LF, then the file.
#include "common/bytes.h"
#include "common/text_file.h"
#include "fuzz/fuzz_support.h"
#include "settings/host_list.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdint>
#include <sys/resource.h>

namespace {

enum Fault { NoFault, OpenFails, WriteFails, RenameFails };

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeContent(const QString& path, const QByteArray& content) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(content) == content.size());
}

// A write limit for this process (RLIMIT_FSIZE) while it is in scope: a write past it fails with
// EFBIG, for every user, root included.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        FUZZ_CHECK(::getrlimit(RLIMIT_FSIZE, &old_) == 0);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        FUZZ_CHECK(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// Everything in the folder, so that a left-over temporary file shows.
QStringList entries(const QDir& dir) {
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

void checkFailedWrite(const HostList& list, const QByteArray& typed, const QList<QByteArray>& read,
                      const QDir& dir) {
    const QStringList before = entries(dir);
    QString error;
    FUZZ_CHECK(!list.write(typed, read, &error));
    FUZZ_CHECK(!error.isEmpty());
    FUZZ_CHECK(entries(dir) == before);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Under make fuzz TMPDIR is a memory file system, so the writes are not held up by the disk.
    static QTemporaryDir tmp;
    FUZZ_CHECK(tmp.isValid());
    QDir dir(tmp.path());
    FUZZ_CHECK(dir.removeRecursively() && QDir().mkpath(tmp.path()));

    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int selector = input.isEmpty() ? 0 : static_cast<unsigned char>(input[0]);
    const Fault fault = static_cast<Fault>(selector % 4);
    const QByteArray rest = input.mid(1);
    // The first line is the name typed in the dialog; the rest is the file.
    const qsizetype cut = rest.indexOf('\n');
    // A line break or a Ctrl+Z cannot be typed into the dialog's one-line box.
    QByteArray typed;
    for (char c : cut < 0 ? rest : rest.left(cut))
        if (c != '\r' && c != '\x1a')
            typed += c;
    const QByteArray content = cut < 0 ? QByteArray() : rest.mid(cut + 1);

    const QString path = dir.filePath("CORVANE.HST");
    if (fault == OpenFails) {
        // The list's folder is a plain file: nothing can stand at the path or be created there.
        writeContent(dir.filePath("folder"), content);
        const HostList list(dir.filePath("folder/CORVANE.HST"));
        HostList::ReadStatus status = HostList::ReadStatus::Read;
        FUZZ_CHECK(list.read(&status).isEmpty() && status == HostList::ReadStatus::Missing);
        checkFailedWrite(list, typed, {}, dir);
        FUZZ_CHECK(contentOf(dir.filePath("folder")) == content);
        return 0;
    }
    if (fault == RenameFails) {
        // A folder holding a file stands where the list goes: it reads as unreadable, and nothing
        // can be renamed over it.
        FUZZ_CHECK(dir.mkpath("CORVANE.HST"));
        writeContent(dir.filePath("CORVANE.HST/inside"), content);
        const HostList list(path);
        HostList::ReadStatus status = HostList::ReadStatus::Read;
        FUZZ_CHECK(list.read(&status).isEmpty() && status == HostList::ReadStatus::Unreadable);
        checkFailedWrite(list, typed, {}, dir);
        FUZZ_CHECK(contentOf(dir.filePath("CORVANE.HST/inside")) == content);
        return 0;
    }

    writeContent(path, content);
    const HostList list(path);
    HostList::ReadStatus status = HostList::ReadStatus::Missing;
    const QList<QByteArray> read = list.read(&status);
    FUZZ_CHECK(status == HostList::ReadStatus::Read);
    for (const QByteArray& e : read) {
        FUZZ_CHECK(!e.isEmpty());
        FUZZ_CHECK(bytes::trimmed(e) == e);
        FUZZ_CHECK(!e.contains('\r') && !e.contains('\x1a'));
    }

    const QList<QByteArray> written = HostList::listFor(typed, read);
    FUZZ_CHECK(!written.isEmpty());
    FUZZ_CHECK(written.first() == bytes::trimmed(typed));
    const QByteArray chosen = bytes::asciiUpper(written.first());
    for (qsizetype i = 1; i < written.size(); ++i)
        FUZZ_CHECK(bytes::asciiUpper(written[i]) != chosen);

    if (fault == WriteFails) {
        // Every list written is at least one line end long, so a limit below its size fails it.
        qsizetype total = 0;
        for (const QByteArray& line : written)
            total += line.size() + 2;
        {
            const FileSizeLimit limit(static_cast<rlim_t>((selector / 4) % total));
            checkFailedWrite(list, typed, read, dir);
        }
        FUZZ_CHECK(contentOf(path) == content);
        return 0;
    }

    // What is written reads back as the same list, less the empty name a blank text gives.
    FUZZ_CHECK(list.write(typed, read));
    QList<QByteArray> expected = written;
    expected.removeAll(QByteArray());
    FUZZ_CHECK(list.read() == expected);
    return 0;
}

std::vector<QByteArray> fuzzSeeds() {
    std::vector<QByteArray> seeds;
    const QList<QByteArray> inputs = {
        QByteArray("myhost\nMYHOST\r\nother\r\nMyHost\r\n"),
        QByteArray("  \n  hostA  \r\n\r\nhostB\r\n"),
        QByteArray("as400a\nhost\rline\n\x1a"
                   "after"),
        QByteArray("\x80\xff\nx\ty\r\n\x01\x02\r\n"),
    };
    // Each input once without a fault and once with each fault.
    for (const QByteArray& in : inputs)
        for (char fault = 0; fault < 4; ++fault)
            seeds.push_back(QByteArray(1, char(fault + 4 * seeds.size())) + in);
    return seeds;
}
