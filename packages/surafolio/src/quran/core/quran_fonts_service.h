#pragma once

#include "quran/core/quran_page_font.h"
#include "service/cache_budgets.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QSize>
#include <QThreadPool>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>

// Turns the packaged per-page colour fonts into drawable page fonts: the
// font is inflated once per installation into an on-disk cache, loaded once
// per page (requests for a loading page share its load), and its palette
// variants are kept as data. At most maxFontsInMemory pages are held; the
// least recently used page is dropped and loads again from the disk cache
// when asked. Disk and gunzip run on workers; fonts are made on this
// object's thread.
class QuranFontsService : public QObject {
    Q_OBJECT
  public:
    struct Config {
        QString cacheDirectory;     // empty: the platform cache directory
        QString documentsDirectory; // where an older build kept its font cache; empty: the user's Documents
        int maxFontsInMemory = 24;
        qsizetype maxBytesInMemory = surafolio::CacheBudgets::kPageFontBytes;
        QThreadPool *pool = nullptr; // empty: the package's work pool
        // Fonts that finish on the workers together are taken in one at a
        // time, at least this far apart (a frame), nearest the page asked
        // about first: taking one in costs the UI thread a few milliseconds
        // and its page a repaint, and several in one frame would drop it.
        int arrivalGapMs = 16;
    };

    explicit QuranFontsService(QObject *parent = nullptr);
    explicit QuranFontsService(const Config &config, QObject *parent = nullptr);
    ~QuranFontsService() override;

    static QuranFontsService &instance();
    static void setInstance(QuranFontsService *service); // nullptr: the default one

    // Loads pages page - radius .. page + radius (clamped to 1..604); the
    // future ends when each is loaded or has failed. The page asked about
    // loads first, ahead of loads still waiting from earlier requests, and
    // its neighbours start once it is in, nearest first: a jump far away
    // shows its page after one load, not after the pages around it.
    QFuture<void> ensurePagesLoaded(int page, int radius);
    // The same, with the page's glyph request worked out by `meanwhile`
    // while the page's font is read on a worker: the worker waits for it
    // only when it reaches the glyphs, and only until `meanwhile` returns.
    void ensurePagesLoadedWhile(int page, int radius, const std::function<void()> &meanwhile);
    bool isPageReady(int page) const { return _loadedPages.contains(page); }
    // The failure of the page's last load, empty when none; the views offer
    // a retry that calls ensurePagesLoaded again.
    QString pageLoadError(int page) const { return m_errors.value(page); }
    // Adds the red variant to every loaded page lacking it.
    QFuture<void> ensureRedVariantsLoaded();
    bool hasRedVariant(int page) const { return _redLoadedPages.contains(page); }

    // Lets go of a loaded page's font as the memory bound would; asked for
    // again, it loads from the disk cache.
    void dropPage(int page);
    // The loaded font of a page (marks it recently used), or nullptr.
    std::shared_ptr<const QuranPageFont> pageFont(int page);

    // Draws ahead, on workers, the glyph images of the texts in a family
    // ("page3d") at a device pixel size; an unloaded page prepares nothing.
    QFuture<void> prepareGlyphImages(const QString &family, const QStringList &texts, qreal pixelSize,
                                     const QColor &textColour, GlyphPreparationStop stop = {});

    // The glyph images to draw with a page's font while it loads (asked on
    // this object's thread when the load starts); none when unset or empty.
    std::function<std::optional<GlyphRequest>(int page)> glyphRequest;

    static QString getFontFamily(int pageIndex);
    static QString getDarkFontFamily(int pageIndex);
    static QString getNoTajweedFontFamily(int pageIndex);
    static QString getNoTajweedDarkFontFamily(int pageIndex);
    static QString getRedFontFamily(int pageIndex);
    // "packages/surafolio/assets/fonts/quran_fonts_qfc4/QCF4" + 3 digits + "_COLOR-Regular.ttf.gz"
    static QString assetPathForPage(int page);

    QString cacheDirectory(); // empty when it could not be made
    QList<int> loadedPages() const;
    // What the held fonts cost now, outlines included.
    qsizetype heldBytes() const;
    int maxFontsInMemory() const { return m_config.maxFontsInMemory; }
    // How many times a packaged font was inflated (diagnostics and tests).
    int inflateCount() const;

  signals:
    void pageReady(int page);
    void pageFailed(int page, const QString &error);
    // A loaded font let go (the bound on fonts held): asked for again, it loads again.
    void pageDropped(int page);

  private:
    // A load's glyph request, given on this thread before or after the load
    // starts; the worker takes it when it reaches the glyphs.
    class LateRequest {
      public:
        void give(std::optional<GlyphRequest> request);
        std::optional<GlyphRequest> take();

      private:
        std::mutex m_mutex;
        std::condition_variable m_given;
        bool m_isGiven = false;
        std::optional<GlyphRequest> m_request;
    };
    // A font made on a worker, waiting to be taken in on this thread.
    struct Arrival {
        int page = 0;
        PageFontData data;
        std::shared_ptr<QPromise<void>> promise;
        bool retried = false;
    };
    // What glyphRequest asks of a page's load now; none when unset.
    std::optional<GlyphRequest> requestFor(int page) const;
    QFuture<void> startPageLoad(int page);
    std::pair<int, bool> loadOrder(int page) const; // the smallest goes first
    void launchQueued();
    void launchPageLoad(int page, const std::shared_ptr<QPromise<void>> &promise, bool allowCache);
    void loadSettled();
    void queueArrival(Arrival arrival);
    void scheduleArrival();
    void takeArrival();
    void finishPageLoad(int page, PageFontData data, const std::shared_ptr<QPromise<void>> &promise,
                        bool retried);
    void failPage(int page, const QString &error, const std::shared_ptr<QPromise<void>> &promise);
    // Writes an inflated font to the disk cache on a worker.
    void keepOnDisk(int page, const QByteArray &bytes, const QByteArray &packaged);
    void hold(int page, std::shared_ptr<QuranPageFont> font);
    void trimOutlines();
    void forget(int page);
    void ensureCacheDirectory();
    bool tenRecitations() const;
    QThreadPool *pool() const;

    Config m_config;
    bool m_cacheDirTried = false;
    QString m_cacheDir;
    QSet<int> _loadedPages;
    QSet<int> _redLoadedPages;
    QHash<int, QFuture<void>> _pageLoadFutures;
    QHash<int, std::shared_ptr<QuranPageFont>> m_fonts;
    QList<int> m_lru; // most recent last
    // What the held fonts cost, kept current by the fonts themselves.
    std::shared_ptr<qsizetype> m_heldBytes = std::make_shared<qsizetype>(0);
    QHash<int, QString> m_errors;
    std::optional<QFuture<void>> m_redBackfill;
    QList<Arrival> m_arrivals;
    QTimer m_arrivalTimer;
    QElapsedTimer m_sinceArrival; // since the last font was taken in
    int m_focusPage = 0;          // the page of the last request
    // While `meanwhile` runs: the page whose request comes later, and the
    // request its load waits for.
    int m_requestComingFor = 0;
    std::shared_ptr<LateRequest> m_requestComing;
    // Loads wait here until a worker is free for them (at most one per
    // worker run at once), so the order they start in is ours to choose.
    QHash<int, std::shared_ptr<QPromise<void>>> m_queued;
    QSet<int> m_running;
};

namespace FontsExtension {
QString getFontPath(int pageIndex, bool isDark, bool isTajweed);
QString getRedFontPath(int pageIndex);
} // namespace FontsExtension

// Draws text of a page font family ("page3", "page3d", ...) at a baseline
// origin. Returns the advance, or -1 when the page is not loaded (then
// nothing is drawn and the caller keeps its progress state).
qreal paintPageFontText(QPainter &painter, const QString &family, const QPointF &baselineOrigin,
                        const QString &text, qreal pixelSize, const QColor &textColour,
                        QuranFontsService *service = nullptr);

namespace PageFontSizeHelper {
// The line glyph size before screen scaling.
double baseFontSize(int pageIndex, const QSizeF &screen);
// The line glyph size, passed through the screen-scaling font factor.
double getFontSize(int pageIndex, const QSizeF &screen, const std::function<double(double)> &scaleFont = {});
// Flowing body text size; width <= 0 or absent uses the screen width.
double hafsFontSize(const QSizeF &screen, std::optional<double> width = std::nullopt);
} // namespace PageFontSizeHelper
