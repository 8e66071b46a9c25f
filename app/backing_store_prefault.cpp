#include "app/backing_store_prefault.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void BackingStorePrefault::start(QWidget& window) {
    QBackingStore* store = window.isWindow() ? window.backingStore() : nullptr;
    if (thread_.joinable() || !store)
        return;
    // The size the first paint would give it: that paint then keeps this memory.
    store->resize(window.size());
    // The memory is reachable through the paint device, which is only valid inside a paint.
    store->beginPaint(QRegion());
    const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
    const uintptr_t begin = image ? reinterpret_cast<uintptr_t>(image->constBits()) : 0;
    const uintptr_t end = begin + (image ? static_cast<uintptr_t>(image->sizeInBytes()) : 0);
    store->endPaint();
    if (begin == end)
        return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = begin & ~(page - 1);
    thread_ = std::thread([first, end] {
        // In steps: each call holds the process's memory map for reading, and the window's own
        // thread needs it for writing whenever it maps or unmaps memory meanwhile.
        constexpr uintptr_t step = 256 * 1024;
        for (uintptr_t at = first; at < end; at += step) {
            // A kernel without MADV_POPULATE_WRITE (before 5.14) refuses it: the paint faults
            // as before.
            if (madvise(reinterpret_cast<void*>(at), std::min(step, end - at), MADV_POPULATE_WRITE) != 0)
                break;
        }
    });
}

BackingStorePrefault::~BackingStorePrefault() {
    if (thread_.joinable())
        thread_.join();
}
