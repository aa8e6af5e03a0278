#pragma once

#include "core/theme/styles.h"

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QuranCtrl;
class BookmarksCtrl;

namespace surafolio {

// One drawn word of a page, as the layout data give it.
struct PageWord {
    int wordId = 0;
    int ayahUq = 0;
    int surah = 0;
    int ayah = 0;
    int word = 0;
    QString glyphs;
    bool ayahEnd = false;
};

// One row of a page: a surah header, a basmala, a mushaf line, or (flowing
// layout) the words of one ayah.
struct PageRow {
    enum class Kind { surahHeader, basmallah, line, flow };
    Kind kind = Kind::line;
    int surah = 0;
    bool centered = false;
    QVector<PageWord> words;
};

enum class GlyphVariant { tajweed, dark, plain, plainDark, red };
GlyphVariant glyphVariant(bool isDark, bool tajweed);

struct SurahInfoData {
    int number = 0;
    QString revelationType;
    int ayahsNumber = 0;
    QString surahNames, surahNamesFromBook, surahInfo, surahInfoFromBook;
};

// What the views read from the mushaf engine: pages as rows of words, the
// page fonts that draw them, and the page's frame facts. The engine's
// adapter implements it; tests and the demo use a small one of their own.
class MushafPageSource : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    virtual bool isLoaded() const = 0;
    virtual bool usesPageFonts() const { return true; }
    // Rows of a 1-based page, empty while not built (pageReady follows).
    virtual QVector<PageRow> rows(int page) = 0;
    QVector<PageRow> flowRows(int page);

    virtual bool isFontReady(int page) const = 0;
    virtual void ensurePagesLoaded(int page, int radius) = 0;
    // The same, while `expect` tells the page's look (expectGlyphs): a
    // source may start reading the font before it knows the look.
    virtual void ensurePagesLoadedWhile(int page, int radius, const std::function<void()> &expect);
    virtual qreal advance(int page, const QString &glyphs, qreal px) const = 0;
    virtual qreal ascent(int page, qreal px) const = 0;
    virtual qreal descent(int page, qreal px) const = 0;
    // Where the glyphs' ink reaches around their baseline origin (marks
    // above and below included); the line's box when the source cannot say.
    virtual QRectF inkBounds(int page, const QString &glyphs, qreal px) const;
    // Draws left to right from a baseline origin; an invalid colour keeps the font's colours.
    virtual void paint(QPainter &p, int page, QPointF baseline, const QString &glyphs, qreal px,
                       GlyphVariant variant, const QColor &textColor) const = 0;
    // Draws ahead, off the GUI thread, the images of a page's glyphs at the
    // device pixel size they will be painted at, so painting only copies
    // them. Finishes once they are in (at once for a source without glyph
    // images); setting stop drops the work and its results.
    virtual QFuture<void> prepareGlyphs(int page, const QStringList &glyphs, qreal devicePx,
                                        GlyphVariant variant, const QColor &textColor,
                                        std::shared_ptr<std::atomic<bool>> stop);
    // The device pixel size and look a page whose font is not loaded yet
    // will be painted at: the worker that loads the font draws the page's
    // glyph images with it, so its first paint finds them.
    virtual void expectGlyphs(int page, qreal devicePx, GlyphVariant variant, const QColor &textColor);
    // Whether the images of these glyphs are still held (a cache may have let them go).
    virtual bool hasGlyphImages(int page, const QStringList &glyphs, qreal devicePx, GlyphVariant variant,
                                const QColor &textColor) const;
    // Tells one loaded font of a page from the next: a font dropped and
    // loaded again gets a new identity, and images made for the old one do
    // not serve it. 0 while the page has no font.
    virtual quint64 fontIdentity(int page) const;

    virtual int juzOfPage(int page) const = 0;
    virtual QVector<int> surahsOnPage(int page) const = 0;
    virtual QString hizbQuarterLabel(int page) const = 0;
    virtual bool hasSajda(int pageIndex) const = 0;
    virtual std::optional<MenuAyah> ayahByUq(int uq) const = 0;
    virtual std::optional<MenuAyah> ayahBySurah(int surah, int ayah) const = 0;
    virtual std::optional<SurahInfoData> surahInfo(int index) const = 0;
    virtual QString surahNameArabic(int surah) const = 0;

  signals:
    void pageReady(int page);    // rows of a page were built
    void fontsReady(int page);   // a page's font finished loading
    void fontsDropped(int page); // a page's font was let go; a page that needs it asks again
    void loaded();               // the mushaf data finished loading
};

struct BookmarkEntry {
    qint64 id = 0;
    int ayahUq = 0;
    QColor color;
};

// The views' window onto the reading state the controllers own. Reads go
// to QuranCtrl and BookmarksCtrl, a user action calls their operation, and
// their update channels arrive here as updated(). It keeps no copy of their
// state: the held word and the readings tab belong to the word-study
// controller, and the word sounding in word audio is highlighted too.
class MushafState : public QObject {
    Q_OBJECT
  public:
    // bookmarks may be null (no bookmarks shown or saved).
    MushafState(QuranCtrl *quran, BookmarksCtrl *bookmarks, QObject *parent = nullptr);

    // The host's port, nullptr before one is set.
    static MushafState *instance();
    static void setInstance(MushafState *s);

    QuranCtrl *quran() const;
    BookmarksCtrl *bookmarks() const;

    // ---- reads
    int currentPageNumber() const;
    // The page a view last settled on (the stored one).
    int lastPage() const;
    qreal scaleFactor() const;
    bool isScaling() const;
    bool isShowMenu() const;
    bool isShowControl() const;
    bool isTajweedEnabled() const;
    int displayMode() const;
    QList<int> selectedAyahs() const;
    bool isSelected(int uq) const;
    // The ayah the menu key opens when no ayah of its page is selected (0: none).
    int keyboardAyah() const;
    void setKeyboardAyah(int uq);
    QVector<int> bookmarkedAyahs() const;
    // The first bookmark of the ayah, colour groups in order.
    std::optional<BookmarkEntry> bookmarkFor(int uq) const;
    // The held word, else the word that word audio is sounding.
    std::optional<PageWord> selectedWord() const;
    int tenRecitationsTab() const;
    // The readings tab is shown and its data are on the device: the words
    // where the ten readings differ are drawn in the red family.
    bool showsReadingDifferences() const;
    // Whether the readings differ at the word (false while its surah's readings are not loaded).
    bool hasReadingDifference(const PageWord &w) const;
    // Changes whenever readings were loaded or downloaded.
    int readingsRevision() const;

    // ---- user actions
    // The page view came to rest on a 1-based page.
    void pageSettled(int page);
    void toggleAyahSelection(int uq, bool forceAddition = false);
    void clearSelection();
    void showControlToggle();
    void setShowMenu(bool shown);
    // Shows or hides the control bars (announced on "isShowControl").
    void setShowControl(bool shown);
    void setDisplayMode(int mode);
    // A pinch: its start, whether two fingers are down, and its scale so far.
    void beginScale();
    void setScaling(bool scaling);
    void updateTextScale(qreal gestureScale, bool manualScroll);
    void saveBookmark(int uq, const QColor &color);
    void removeBookmark(qint64 id);
    void setSelectedWord(const PageWord &w);
    void clearSelectedWord();
    void setTenRecitationsTab(int tab);
    // Loads the readings of the surahs a page shows, while the readings tab
    // is shown without tajweed and the data are on the device; the pages
    // hear of them on "word_info_data".
    void prewarmReadings(const QSet<int> &surahs);

    static QString selectionChannel(int pageIndex) {
        return QStringLiteral("selection_page_%1").arg(pageIndex);
    }

  signals:
    void updated(const QString &channel);
    // The controller's current page changed (a settled page or a jump).
    void pageChanged(int page);

  private:
    QPointer<QuranCtrl> _quran;
    QPointer<BookmarksCtrl> _bookmarks;
    void followWordStudy() const;
    mutable QPointer<QObject> _words;
};

// The name the views' signatures used before the port.
using MushafSession = MushafState;

} // namespace surafolio
