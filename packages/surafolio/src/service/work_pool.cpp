#include "service/work_pool.h"
#include "service/thread_priority.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <mutex>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace surafolio {
QThreadPool *workPool() {
    static QThreadPool pool;
    static const bool once = [] {
        pool.setObjectName(QStringLiteral("surafolioWork"));
        // Work still running (glyph images drawn with the application's
        // fonts) ends while the application is whole, not in exit's teardown.
        qAddPostRoutine([] {
            pool.waitForDone();
            // Outcomes posted and never delivered go now, not with the
            // events the application drops at its very end under the lock
            // of its event queue: one may hold the last reference to a
            // promise, and cancelling it posts to its watchers, which takes
            // that lock again (the process hung on its way out).
            QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        });
        return true;
    }();
    Q_UNUSED(once);
    return &pool;
}

QThreadPool *diskPool() {
    static QThreadPool pool;
    static const bool once = [] {
        pool.setObjectName(QStringLiteral("surafolioDisk"));
        pool.setMaxThreadCount(1);
        qAddPostRoutine([] { pool.waitForDone(); }); // a copy half written is not trusted, but finish it
        return true;
    }();
    Q_UNUSED(once);
    return &pool;
}

void startOnDiskPool(std::function<void()> work) {
    diskPool()->start([work = std::move(work)] {
        putThisThreadLast();
        work();
    });
}

namespace {
std::mutex awaitedMutex;
std::weak_ptr<std::function<void()>> awaited;
std::atomic_bool awaitedSet{false}; // read at every step: no lock for the common case
} // namespace

void setAwaited(const std::shared_ptr<std::function<void()>> &run) {
    const std::lock_guard lock(awaitedMutex);
    awaited = run;
    awaitedSet = bool(run);
}

void yieldToAwaited() {
    if (!awaitedSet.load(std::memory_order_relaxed))
        return;
    std::shared_ptr<std::function<void()>> run;
    {
        const std::lock_guard lock(awaitedMutex);
        run = std::exchange(awaited, {}).lock();
        awaitedSet = false;
    }
    if (run)
        (*run)();
}

void populateMemory(void *data, long long bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const auto end = (std::uintptr_t(data) + std::uintptr_t(bytes)) & ~(page - 1);
    if (end > begin)
        // A hint only: where it fails, the first writes fault the pages in.
        (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

namespace {
QImage writtenCanvas(QSize pixels) {
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return {};
    populateMemory(canvas.bits(), canvas.sizeInBytes());
    canvas.fill(Qt::transparent); // written through, not only mapped: see clearedCanvas
    return canvas;
}

std::mutex spareMutex;
QImage spare;
QSize spareMaking;      // the size of a spare being made; empty when none is
quint64 spareRound = 0; // a spare dropped while made is not kept

// Pages differ in size by a few pixels: a spare a little larger serves them all.
QSize spareSizeFor(QSize pixels) {
    constexpr int kStep = 64;
    return QSize((pixels.width() + kStep - 1) / kStep * kStep, (pixels.height() + kStep - 1) / kStep * kStep);
}

// The top left of a larger image, as an image of its own that keeps the whole alive.
QImage topLeftOf(QImage whole, QSize pixels) {
    if (whole.size() == pixels)
        return whole;
    auto *kept = new QImage(std::move(whole));
    return QImage(
        kept->bits(), pixels.width(), pixels.height(), kept->bytesPerLine(), kept->format(),
        [](void *image) { delete static_cast<QImage *>(image); }, kept);
}
} // namespace

QImage clearedCanvas(QSize pixels) {
    if (pixels.isEmpty())
        return {};
    const QSize spareSize = spareSizeFor(pixels);
    QImage taken;
    bool make = false;
    quint64 round = 0;
    {
        const std::lock_guard lock(spareMutex);
        if (spare.size() == spareSize)
            taken = std::exchange(spare, {});
        else if (spareMaking != spareSize)
            spare = {}; // another size now: the old one will not be asked for
        if (spareMaking.isEmpty()) {
            spareMaking = spareSize;
            round = ++spareRound;
            make = true;
        }
    }
    if (make)
        startOnDiskPool([spareSize, round] {
            QImage made = writtenCanvas(spareSize);
            const std::lock_guard lock(spareMutex);
            if (round != spareRound)
                return;
            spare = std::move(made);
            spareMaking = QSize();
        });
    return taken.isNull() ? writtenCanvas(pixels) : topLeftOf(std::move(taken), pixels);
}

void dropSpareCanvas() {
    const std::lock_guard lock(spareMutex);
    spare = {};
    spareMaking = QSize();
    ++spareRound;
}
} // namespace surafolio
