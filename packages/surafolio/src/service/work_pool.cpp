#include "service/work_pool.h"

#include <QCoreApplication>
#include <QEvent>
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
} // namespace surafolio
