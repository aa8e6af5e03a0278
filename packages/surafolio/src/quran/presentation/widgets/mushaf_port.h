#pragma once

#include "core/theme/styles.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QVector>
#include <optional>

class QPainter;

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
    virtual qreal advance(int page, const QString &glyphs, qreal px) const = 0;
    virtual qreal ascent(int page, qreal px) const = 0;
    virtual qreal descent(int page, qreal px) const = 0;
    // Draws left to right from a baseline origin; an invalid colour keeps the font's colours.
    virtual void paint(QPainter &p, int page, QPointF baseline, const QString &glyphs, qreal px,
                       GlyphVariant variant, const QColor &textColor) const = 0;

    virtual int juzOfPage(int page) const = 0;
    virtual QVector<int> surahsOnPage(int page) const = 0;
    virtual QString hizbQuarterLabel(int page) const = 0;
    virtual bool hasSajda(int pageIndex) const = 0;
    virtual std::optional<MenuAyah> ayahByUq(int uq) const = 0;
    virtual std::optional<MenuAyah> ayahBySurah(int surah, int ayah) const = 0;
    virtual std::optional<SurahInfoData> surahInfo(int index) const = 0;
    virtual QString surahNameArabic(int surah) const = 0;

  signals:
    void pageReady(int page);       // rows of a page were built
    void fontsReady(int page);      // a page's font finished loading
    void loaded();                  // the mushaf data finished loading
};

struct BookmarkEntry {
    qint64 id = 0;
    int ayahUq = 0;
    QColor color;
};

// The reading state the views show and change: the page, the mode, the
// selection, the highlighted word, bookmarks and memorisation masks.
// Changes are announced on named channels, as the views listen for them.
class MushafSession : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    static MushafSession *instance();
    static void setInstance(MushafSession *s);

    int currentPageNumber = 1;
    qreal scaleFactor = 1.0;
    qreal baseScaleFactor = 1.0;
    bool isScaling = false;
    bool isShowMenu = false;
    bool isShowControl = true;
    bool isTajweedEnabled = true;
    int displayMode = 0;
    QSet<int> selectedAyahs;
    std::optional<PageWord> selectedWord;
    // The word-study tab over the page: 0 the Quran, 1 the ten readings.
    int tenRecitationsTab = 0;
    QVector<QPair<QColor, QVector<BookmarkEntry>>> bookmarksByColor;
    QVector<int> bookmarkedAyahs() const;
    // Memorisation masks.
    bool hifzActive = false;
    std::optional<int> hifzSurah;
    qreal hifzMaskOpacity = 1.0;
    QSet<int> hifzRevealedAyahs, hifzStruggledAyahs;
    QHash<int, int> hifzRevealedWordCounts;
    QHash<int, QSet<int>> hifzHiddenWords;

    void toggleAyahSelection(int uq);
    void clearSelection();
    void setSelectedWord(const PageWord &w);
    void clearSelectedWord();
    void showControlToggle();
    void setDisplayMode(int mode);
    void updateTextScale(qreal gestureScale, bool manualScroll);
    void saveBookmark(int uq, const QColor &color);
    void removeBookmark(qint64 id);
    std::optional<BookmarkEntry> bookmarkFor(int uq) const;
    void setCurrentPage(int page);
    void saveLastPage(int page);
    int lastSavedPage() const { return _lastSaved; }

    void notify(const QString &channel = QString()) { emit updated(channel); }
    static QString selectionChannel(int pageIndex) { return QStringLiteral("selection_page_%1").arg(pageIndex); }

  signals:
    void updated(const QString &channel);
    void pageSaved(int page);

  private:
    int _lastSaved = 0;
    qint64 _nextBookmarkId = 1;
};

} // namespace surafolio
