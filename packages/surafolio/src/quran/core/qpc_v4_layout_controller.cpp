/*
 * Loads the QPC v4 assets once, builds page blocks from them and keeps the blocks by page number,
 * counted from 1. Blocks come about in two ways: prewarming builds a page and its neighbours on
 * demand, and the prebuild works through all 604 pages in short slices. Both wait for the same
 * load and skip pages already cached. close() raises a generation number, and work begun under an
 * older number gives up when it resumes, so nothing stale enters the cache. The updated signal
 * tells views when to ask again.
 */
#include "quran/core/qpc_v4_layout_controller.h"

#include "service/asset_bundle.h"
#include "service/pool_result.h"
#include "service/surafolio_error.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcQpcV4, "QPCv4")

QpcV4LayoutController::QpcV4LayoutController(EnabledFn isQpcV4Enabled,
                                             QpcV4PageRenderer::ResolveAyahUq resolveAyahUq, QObject *parent)
    : QObject(parent), m_isEnabled(std::move(isQpcV4Enabled)), m_resolveAyahUq(std::move(resolveAyahUq)) {
    m_idleTimer.setSingleShot(true);
    // Each start() of a running timer begins the two seconds anew, so repeated scheduling pushes
    // the prebuild back.
    m_idleTimer.setInterval(std::chrono::seconds(2));
    connect(&m_idleTimer, &QTimer::timeout, this, &QpcV4LayoutController::onIdleTimeout);
}

QpcV4LayoutController::~QpcV4LayoutController() {
    // Also finishes a prebuild's promise, so nobody is left waiting on it.
    close();
}

QFuture<void> QpcV4LayoutController::_ensureQpcV4AssetsLoaded() {
    if (!isQpcV4Enabled() || m_store)
        return QtFuture::makeReadyFuture();
    // Callers during a load share its future. After a failed load the flag stays set, so they get
    // the finished future and no new attempt; retryQpcV4AssetsLoad or close() clears it.
    if (m_loadStarted)
        return m_pendingLoad;
    m_loadStarted = true;
    m_loadError.clear();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_pendingLoad = promise->future();
    const int generation = m_generation;
    surafolio::whenFinished(
        QpcV4AssetsLoader::load(m_assets), this, [this, promise, generation](QFuture<QpcV4StorePtr> loaded) {
            // After close() the result belongs to an abandoned load and is dropped; a newer load
            // may already be under way.
            if (generation == m_generation) {
                try {
                    m_store = surafolio::resultOf(loaded);
                    m_renderer = std::make_unique<QpcV4PageRenderer>(m_store, m_resolveAyahUq);
                    // Once the launch has settled, not while others load.
                    releaseFreedHeapWhenIdle();
                } catch (...) {
                    m_loadError = surafolioErrorMessage(std::current_exception());
                    qCWarning(lcQpcV4).noquote() << "Failed to load QPC v4 assets: " + m_loadError;
                }
                // Sent after success and failure alike, once the renderer or the error text is in
                // place.
                emit updated(QString());
            }
            // The promise finishes normally even when the load failed or went stale. The future
            // therefore carries no error, and whoever waits on it must check m_renderer.
            promise->finish();
        });
    return m_pendingLoad;
}

QFuture<void> QpcV4LayoutController::retryQpcV4AssetsLoad() {
    // Only a load that has ended without a store is cleared for another try; during a running load
    // the call just returns the shared future.
    if (!m_store && m_loadStarted && m_pendingLoad.isFinished()) {
        m_loadStarted = false;
        m_loadError.clear();
    }
    return _ensureQpcV4AssetsLoaded();
}

void QpcV4LayoutController::buildAndCache(int pageNumber) {
    m_pageBlocks.insert(pageNumber, m_renderer->buildPage(pageNumber));
}

QpcV4Blocks QpcV4LayoutController::getQpcV4BlocksForPageSync(int pageNumber) {
    if (auto it = m_pageBlocks.constFind(pageNumber); it != m_pageBlocks.constEnd())
        return it.value();
    qCDebug(lcQpcV4).noquote()
        << QStringLiteral("Building QPC v4 blocks for page %1 synchronously").arg(pageNumber);
    if (!isQpcV4Enabled())
        return {};
    // With the store in, the page is built here and now: a caller asking
    // ahead of its font (to have its glyph images drawn with it) needs it.
    prewarmQpcV4Pages(pageNumber - 1);
    // While the assets are still loading, the build has been put off and this returns empty
    // blocks; the updated signal for the page follows once they exist.
    return m_pageBlocks.value(pageNumber);
}

QFuture<void> QpcV4LayoutController::prewarmQpcV4Pages(int pageIndex) {
    if (!isQpcV4Enabled())
        return QtFuture::makeReadyFuture();
    const int generation = m_generation;
    auto run = [this, pageIndex, generation] {
        // Checked when the work runs, not when it was asked for: the load may have failed, or the
        // controller been closed or the font switched meanwhile.
        if (generation != m_generation || !isQpcV4Enabled() || !m_renderer)
            return;
        const int p = pageIndex + 1;
        QList<int> candidates;
        // The page asked for comes first, then its neighbours by distance: page 10 gives 10, 9,
        // 11, 8, 12, and page 1 gives 1, 2, 3.
        for (int page : {p, p - 1, p + 1, p - 2, p + 2})
            if (page >= 1 && page <= 604)
                candidates.append(page);
        bool built = false;
        for (int page : std::as_const(candidates)) {
            if (!m_pageBlocks.contains(page)) {
                buildAndCache(page);
                built = true;
            }
        }
        if (built) {
            // One new page is enough to announce all the candidates, including those cached
            // before.
            for (int page : std::as_const(candidates))
                emit updated(pageChannel(page - 1));
        } else if (p >= 1 && p <= 604) {
            // A view that asked before the blocks existed still needs its call.
            emit updated(pageChannel(pageIndex));
        }
    };
    QFuture<void> loaded = _ensureQpcV4AssetsLoaded();
    // With the load over, the pages are built before this returns, which getQpcV4BlocksForPageSync
    // relies on to read the cache straight afterwards.
    if (loaded.isFinished()) {
        run();
        return QtFuture::makeReadyFuture();
    }
    // The continuation runs in this object's thread, so the cache needs no lock, and the returned
    // future finishes after the pages are built.
    return loaded.then(this, run);
}

void QpcV4LayoutController::scheduleQpcV4AllPagesPrebuild() {
    if (!isQpcV4Enabled() || isQpcV4AllPagesPrebuilt() || m_prebuildStarted)
        return;
    qCDebug(lcQpcV4).noquote()
        << "Scheduling QPC v4 prebuild for all pages after 0:00:02.000000 of idle time";
    m_idleTimer.start();
}

void QpcV4LayoutController::onIdleTimeout() {
    m_idleTimer.stop();
    if (isQpcV4Enabled() && !m_prebuildStarted)
        ensureQpcV4AllPagesPrebuilt();
}

QFuture<void> QpcV4LayoutController::ensureQpcV4AllPagesPrebuilt() {
    if (!isQpcV4Enabled())
        return QtFuture::makeReadyFuture();
    // The promise exists only while a prebuild is pending or running; callers in that time share
    // its future.
    if (m_prebuildPromise)
        return m_prebuildFuture;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_prebuildPromise = promise;
    m_prebuildFuture = promise->future();
    const int generation = m_generation;
    auto begin = [this, generation] {
        // Returns without finishing anything, because close() has already finished this run's
        // promise; the one held now may belong to a newer run.
        if (generation != m_generation)
            return;
        // With nothing to build, or nothing to build it with, the promise still has to finish, or
        // those waiting would hang.
        if (!m_renderer || !isQpcV4Enabled() || isQpcV4AllPagesPrebuilt()) {
            finishPrebuild();
            return;
        }
        m_prebuildStarted = true;
        m_prebuildNext = 1;
        prebuildSlice();
    };
    QFuture<void> loaded = _ensureQpcV4AssetsLoaded();
    if (loaded.isFinished())
        begin();
    else
        loaded.then(this, begin);
    return m_prebuildFuture;
}

// Builds pages until about 3 ms have passed, then hands the thread back to the event loop for
// m_slicePause and goes on from m_prebuildNext. The clock is read only after a page was built, so
// each slice makes progress and cached pages are passed over at once.
void QpcV4LayoutController::prebuildSlice() {
    m_sliceWatch.start();
    while (m_prebuildNext <= 604) {
        // A switch to another font stops the run after the page in hand.
        if (!isQpcV4Enabled() || !m_renderer) {
            finishPrebuild();
            return;
        }
        const int page = m_prebuildNext++;
        if (m_pageBlocks.contains(page))
            continue;
        buildAndCache(page);
        // After page 604 the next number is 605, so the loop ends and the run finishes without
        // another pause.
        if (m_sliceWatch.elapsed() >= 3 && m_prebuildNext <= 604) {
            const int generation = m_generation;
            QTimer::singleShot(m_slicePause, this, [this, generation] {
                if (generation == m_generation)
                    prebuildSlice();
            });
            return;
        }
    }
    finishPrebuild();
}

void QpcV4LayoutController::finishPrebuild() {
    // The member is emptied before finish(), so a second call does nothing, and code woken by the
    // finish already finds no prebuild pending.
    if (auto promise = std::exchange(m_prebuildPromise, nullptr))
        promise->finish();
}

QpcV4Blocks QpcV4LayoutController::getQpcFlowBlocksForPage(int pageNumber) {
    const QpcV4Blocks blocks = getQpcLayoutBlocksForPageSync(pageNumber);
    if (blocks.isEmpty())
        return {};
    // Regrouped anew on each call; nothing here keeps the result.
    return QpcV4PageRenderer::regroupForFlow(blocks);
}

void QpcV4LayoutController::close() {
    // Raised first, so that loads, slices and prewarms still in flight see a different number when
    // they come back.
    ++m_generation;
    m_idleTimer.stop();
    m_pageBlocks.clear();
    m_renderer.reset();
    m_store.reset();
    m_pendingLoad = QFuture<void>();
    m_loadStarted = false;
    // Comes last, so that whoever wakes up finds the cache empty and the load flag cleared, and
    // can start a fresh load.
    finishPrebuild();
}
