#pragma once

#include "core/theme/styles.h"
#include "quran/presentation/widgets/mushaf_port.h"

#include <QRectF>
#include <QVector>

namespace surafolio {

// How a page looks apart from its decorations.
struct PageLook {
    bool isDark = false;
    bool tajweed = true;
    QColor textColor;       // invalid: the font's own colours
    QColor ayahNumberColor; // invalid: primary
    QColor selectionColor;  // invalid: the default fill
    QColor primary = kTeal;
    QColor paper; // the reading background; invalid: a light one
    QColor wordHighlightColor = kTeal;
    bool showAyahBookmarkedIcon = false;
    QVector<int> bookmarkedAyahs;
    SurahNameStyle surahNameStyle;
    BannerStyle banner;
    BasmalaStyle basmala;
    size_t hash() const;
};

struct WordBox {
    PageWord word;
    QRectF glyph; // the word's glyphs
    QRectF ink;   // where its glyphs' ink reaches (marks above and below the row included)
    QRectF mark;  // its end-of-ayah mark, empty when none
    bool markIsIcon = false;
    QRectF range() const { return mark.isEmpty() ? glyph : glyph.united(mark); }
};

struct RowGeom {
    PageRow row;
    QRectF rect;
    qreal baseline = 0;
    QVector<WordBox> words;
};

struct PageGeometry {
    int page = 0;
    qreal fontSize = 0;
    QSizeF size;
    QVector<RowGeom> rows;
    // The word (or its end mark, when onMark) under a point in page units.
    const WordBox *hit(QPointF p, bool *onMark = nullptr, int *rowIndex = nullptr) const;
};

// Highlights and masks of one line, in page units.
struct LineDecor {
    QVector<QPair<QRectF, QColor>> bookmarks;
    QVector<QRectF> word;
    QVector<QRectF> selected;
    QColor selectionColor;
    QVector<QRectF> red;
    QVector<QRectF> hide;   // see-through masks, over the ink
    QVector<QRectF> blanks; // opaque masks: under the visible ink, covering the hidden words' ink
    QColor hideColor;
    // Indices into the row's words whose glyphs are not drawn at all: a
    // hidden word's marks and letter tops reach past any box over it.
    QVector<int> hiddenInk;
    // Indices into the row's words drawn in the page's all-red family: the
    // words where the ten readings differ, while the readings tab is shown.
    QVector<int> readingInk;
    bool isEmpty() const {
        return bookmarks.isEmpty() && word.isEmpty() && selected.isEmpty() && red.isEmpty() &&
               hide.isEmpty() && blanks.isEmpty() && readingInk.isEmpty();
    }
    size_t fingerprint() const;
    // Changes when the row's drawn glyphs change, whose ink may reach into
    // the neighbouring rows.
    size_t inkFingerprint() const;
};

inline const QColor kDefaultSelection = withAlpha(QColor::fromRgba(0xFFCDAD80), 0.25);
inline const QColor kDefaultBookmarkFill = withAlpha(QColor::fromRgba(0xFFCDAD80), 0.3);

class PagePainter {
  public:
    // Fixed layout: one row per layout row, lines justified to the widest.
    static PageGeometry layoutFixed(MushafPageSource &src, int page, const QVector<PageRow> &rows, qreal fontSize,
                                    const PageLook &look);
    // Flowing layout: the words of each paragraph wrapped at `width`.
    static PageGeometry layoutFlowing(MushafPageSource &src, int page, const QVector<PageRow> &rows,
                                      qreal fontSize, qreal width, const PageLook &look);
    // The size of a full printed page (fifteen justified lines) at a line
    // font size: the opening pages, shorter and narrower, fit as it would.
    static QSizeF fullPageSize(qreal fontSize);
    static constexpr int kLinesPerPage = 15;
    static LineDecor decorFor(const RowGeom &row, const MushafState &state, const PageLook &look);
    // The fill of a hidden word's mask on the look's paper.
    static QColor maskColor(const PageLook &look);
    // What paintRow draws. A page paints the bands of every row, then the
    // blanks of hidden words, then every row's text, then the masks, so ink
    // that hangs into a neighbouring row is never covered by that row's band
    // or blanks.
    enum Layer : unsigned { bands = 1, ink = 2, masks = 4, blanks = 8, allLayers = 15 };
    static void paintRow(QPainter &p, MushafPageSource &src, const PageGeometry &g, const RowGeom &row,
                         const PageLook &look, const LineDecor &decor, unsigned layers = allLayers);
    // The filled band of one merged box: past the word's advance on both
    // sides, where the ink of a word's first and last letters reaches.
    static QRectF bandRect(const QRectF &merged, qreal fontSize);

    // Makes the pictures of the page's surah headers at a device scale, so a
    // paint at that scale only copies them (a page does it while its font
    // loads). How many were made so far, for tests.
    static void prepareHeaders(MushafPageSource &src, const PageGeometry &g, qreal deviceScale,
                               const PageLook &look);
    static int headerPicturesMade();
    // The same for the page's ayah numbers.
    static void prepareMarks(const PageGeometry &g, qreal deviceScale, const PageLook &look);

    static QString ayahMarkText(int ayah);
    static QFont ayahMarkFont(qreal px);
    // Boxes of one range on a line, merged when they share a top (within 2).
    static QVector<QRectF> mergeBoxes(const QVector<QRectF> &boxes);
};

// The basmala glyph sequence of the surah it opens.
QString basmalaGlyphs(int surah);

} // namespace surafolio
