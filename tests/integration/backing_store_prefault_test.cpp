// The window's pixel memory faulted in ahead of its first paint: every page resident afterwards,
// and not one pixel changed by it.
#include "app/backing_store_prefault.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Pixels {
    const uchar* bits = nullptr;
    qsizetype bytes = 0;
};

// The memory of a window's backing store, as its paint device shows it.
Pixels pixelsOf(QWidget& window) {
    QBackingStore* store = window.backingStore();
    store->beginPaint(QRegion());
    const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
    const Pixels pixels{image ? image->constBits() : nullptr, image ? image->sizeInBytes() : 0};
    store->endPaint();
    return pixels;
}

// How many of the pages holding `pixels` are resident, and how many there are.
std::pair<size_t, size_t> residentPages(const Pixels& pixels) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(pixels.bits) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(pixels.bits) + static_cast<uintptr_t>(pixels.bytes);
    std::vector<unsigned char> resident((end - first + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0)
        return {0, 0};
    size_t n = 0;
    for (unsigned char r : resident)
        n += r & 1;
    return {n, resident.size()};
}

} // namespace

class BackingStorePrefaultTest : public QObject {
    Q_OBJECT
private slots:
    void everyPageIsThereBeforeThePaint() {
        QWidget window;
        window.resize(1280, 1024);
        window.winId(); // the platform window and its backing store, not shown: nothing paints
        {
            BackingStorePrefault prefault;
            prefault.start(window);
            QVERIFY(prefault.started());
        } // joined
        QCOMPARE(window.backingStore()->size(), QSize(1280, 1024));
        const Pixels pixels = pixelsOf(window);
        QVERIFY(pixels.bits);
        const auto [resident, pages] = residentPages(pixels);
        QVERIFY(pages >= 1280);
        QCOMPARE(resident, pages);
    }

    void noPixelChanges() {
        QWidget window;
        window.resize(640, 480);
        window.winId();
        QBackingStore* store = window.backingStore();
        store->resize(window.size());
        store->beginPaint(QRect(QPoint(0, 0), window.size()));
        {
            QPainter p(store->paintDevice());
            p.fillRect(QRect(QPoint(0, 0), window.size()), QColor(12, 34, 56));
            p.fillRect(QRect(100, 100, 50, 50), QColor(200, 100, 0));
        }
        store->endPaint();
        store->beginPaint(QRegion());
        const QImage before = dynamic_cast<const QImage*>(store->paintDevice())->copy();
        store->endPaint();
        {
            BackingStorePrefault prefault;
            prefault.start(window);
        }
        store->beginPaint(QRegion());
        QCOMPARE(dynamic_cast<const QImage*>(store->paintDevice())->copy(), before);
        store->endPaint();
    }

    void aWidgetInsideAWindowHasNoneOfItsOwn() {
        QWidget window;
        auto* child = new QWidget(&window);
        window.winId();
        BackingStorePrefault prefault;
        prefault.start(*child);
        QVERIFY(!prefault.started());
    }
};

QTEST_MAIN(BackingStorePrefaultTest)
#include "backing_store_prefault_test.moc"
