#include "service/work_pool.h"
#include "service/thread_priority.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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

namespace {
std::mutex awaitedWorkMutex;
std::condition_variable awaitedWorkQuiet;
int awaitedWorkRunning = 0;
std::chrono::steady_clock::time_point awaitedWorkEnd;
std::atomic_bool awaitedSet{false}; // read at every step: no lock for the common case

// Waits while a view waits for a page and `after` past its end. Bounded,
// and not once the application is closing: the work is finished before it
// ends.
void waitForQuiet(std::chrono::milliseconds after, bool runAwaited) {
    using namespace std::chrono;
    constexpr auto kStep = milliseconds(20);
    const auto giveUp = steady_clock::now() + seconds(2);
    std::unique_lock lock(awaitedWorkMutex);
    while (steady_clock::now() < giveUp && !QCoreApplication::closingDown()) {
        if (runAwaited && awaitedSet.load()) {
            lock.unlock();
            yieldToAwaited();
            lock.lock();
            continue;
        }
        const auto quietFrom = awaitedWorkEnd + after;
        if (awaitedWorkRunning == 0 && steady_clock::now() >= quietFrom)
            return;
        const auto step = steady_clock::now() + kStep;
        awaitedWorkQuiet.wait_until(lock, awaitedWorkRunning == 0 ? std::min(quietFrom, step) : step);
    }
}
} // namespace

void waitForAwaitedPage(std::chrono::milliseconds after) {
    waitForQuiet(after, true);
}

void awaitedWorkStarted() {
    const std::lock_guard lock(awaitedWorkMutex);
    ++awaitedWorkRunning;
}

void awaitedWorkEnded() {
    {
        const std::lock_guard lock(awaitedWorkMutex);
        awaitedWorkRunning = std::max(0, awaitedWorkRunning - 1);
        awaitedWorkEnd = std::chrono::steady_clock::now();
    }
    awaitedWorkQuiet.notify_all();
}

void startOnDiskPool(std::function<void()> work, int priority) {
    diskPool()->start(
        [work = std::move(work)] {
            // A write here (synced to the disk) held up the other threads
            // for milliseconds, whatever their priority: it waits while the
            // page is painted too.
            putThisThreadLast();
            waitForQuiet(std::chrono::milliseconds(50), false);
            work();
        },
        priority);
}

namespace {
std::mutex awaitedMutex;
std::weak_ptr<std::function<void()>> awaited;
} // namespace

void setAwaited(const std::shared_ptr<std::function<void()>> &run) {
    {
        const std::lock_guard lock(awaitedMutex);
        awaited = run;
        awaitedSet = bool(run);
    }
    // Work waiting for the page to be in may run it.
    { const std::lock_guard lock(awaitedWorkMutex); }
    awaitedWorkQuiet.notify_all();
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

QImage takeSpareCanvas(QSize pixels) {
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
        // Ahead of the disk writes queued: the next page asked for needs it.
        startOnDiskPool(
            [spareSize, round] {
                QImage made = writtenCanvas(spareSize);
                const std::lock_guard lock(spareMutex);
                if (round != spareRound)
                    return;
                spare = std::move(made);
                spareMaking = QSize();
            },
            1);
    return taken.isNull() ? QImage() : topLeftOf(std::move(taken), pixels);
}

QImage clearedCanvas(QSize pixels) {
    QImage spareOne = takeSpareCanvas(pixels);
    return spareOne.isNull() ? writtenCanvas(pixels) : spareOne;
}

bool spareCanvasReady() {
    const std::lock_guard lock(spareMutex);
    return !spare.isNull();
}

void dropSpareCanvas() {
    const std::lock_guard lock(spareMutex);
    spare = {};
    spareMaking = QSize();
    ++spareRound;
}
} // namespace surafolio
