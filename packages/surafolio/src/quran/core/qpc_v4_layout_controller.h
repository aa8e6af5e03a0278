#pragma once

#include "quran/core/qpc_v4_page_renderer.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

class GzipJsonAssetService;

// The page-layout caches of the mushaf controller: loads the layout store
// once, builds pages into blocks on demand, builds the shown page's
// neighbours ahead and every page after two seconds without page builds.
// Views listen to updated("qpc_page_" + page index) for one page's blocks
// and to updated("") for the end of a store load. Everything runs on the
// thread of this object; only the store load runs on workers.
class QpcV4LayoutController : public QObject {
    Q_OBJECT
  public:
    using EnabledFn = std::function<bool()>;

    // isQpcV4Enabled: whether the QPC v4 page fonts are the chosen font.
    // resolveAyahUq: (surahNumber, ayahNumber) -> running number or 0.
    QpcV4LayoutController(EnabledFn isQpcV4Enabled, QpcV4PageRenderer::ResolveAyahUq resolveAyahUq,
                          QObject *parent = nullptr);
    ~QpcV4LayoutController() override;

    // Where the layout files are read from (nullptr: the process-wide service).
    void setAssetService(GzipJsonAssetService *service) { m_assets = service; }
    // The pause between two slices of the full pre-build, and the idle time.
    void setPrebuildPause(std::chrono::milliseconds pause) { m_slicePause = pause; }
    void setIdleDelay(std::chrono::milliseconds delay) { m_idleTimer.setInterval(delay); }

    bool isQpcV4Enabled() const { return m_isEnabled && m_isEnabled(); }

    // Blocks of a 1-based page, built with its neighbours when missing;
    // an empty list while the store loads (its pages follow on their channels).
    QpcV4Blocks getQpcV4BlocksForPageSync(int pageNumber);
    QpcV4Blocks getQpcLayoutBlocksForPageSync(int pageNumber) {
        return getQpcV4BlocksForPageSync(pageNumber);
    }
    // Builds the missing blocks of the page at pageIndex and two neighbours
    // on each side, then fires "qpc_page_" + index for them.
    QFuture<void> prewarmQpcV4Pages(int pageIndex);
    // (Re)starts the idle timer of the full pre-build.
    void scheduleQpcV4AllPagesPrebuild();
    // Builds every missing page, in slices that leave the event loop free.
    QFuture<void> ensureQpcV4AllPagesPrebuilt();
    bool isQpcV4AllPagesPrebuilt() const { return m_pageBlocks.size() >= 604; }
    // The page's blocks regrouped per ayah for the flowing layout.
    QpcV4Blocks getQpcFlowBlocksForPage(int pageNumber);

    // Loads the store and makes the renderer, once.
    QFuture<void> _ensureQpcV4AssetsLoaded();

    // Store load failure (empty when none): the views show it with a retry.
    QString qpcV4LoadError() const { return m_loadError; }
    // Forgets a failed store load and loads again.
    QFuture<void> retryQpcV4AssetsLoad();

    const QpcV4AssetsStore *qpcV4Store() const { return m_store.get(); }
    const QpcV4PageRenderer *qpcV4Renderer() const { return m_renderer.get(); }
    bool hasCachedPage(int pageNumber) const { return m_pageBlocks.contains(pageNumber); }
    int cachedPageCount() const { return int(m_pageBlocks.size()); }
    bool isIdleTimerActive() const { return m_idleTimer.isActive(); }
    int idleTimerInterval() const { return m_idleTimer.interval(); }

    // Releases store, renderer, caches and the idle timer (controller close).
    void close();

    static QString pageChannel(int pageIndex) { return QStringLiteral("qpc_page_%1").arg(pageIndex); }

  public slots:
    // The idle timer's end; public so the owner (and tests) can run it at once.
    void onIdleTimeout();

  signals:
    void updated(const QString &channel);

  private:
    void buildAndCache(int pageNumber);
    void prebuildSlice();
    void finishPrebuild();

    EnabledFn m_isEnabled;
    QpcV4PageRenderer::ResolveAyahUq m_resolveAyahUq;
    GzipJsonAssetService *m_assets = nullptr;
    QpcV4StorePtr m_store;
    std::unique_ptr<QpcV4PageRenderer> m_renderer;
    QHash<int, QpcV4Blocks> m_pageBlocks;
    QFuture<void> m_pendingLoad;
    bool m_loadStarted = false;
    QString m_loadError;
    std::shared_ptr<QPromise<void>> m_prebuildPromise;
    QFuture<void> m_prebuildFuture;
    bool m_prebuildStarted = false;
    int m_prebuildNext = 1;
    QElapsedTimer m_sliceWatch;
    std::chrono::milliseconds m_slicePause{4};
    QTimer m_idleTimer;
    int m_generation = 0; // bumps on close so late results are dropped
};
