#include "quran/presentation/widgets/page_painter.h"

#include "core/theme/icons.h"
#include "core/theme/screen_scale.h"
#include "core/widgets/package_fonts.h"
#include "quran/presentation/controllers/quran_ctrl.h"

#include "service/cache_budgets.h"

#include <QCache>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace surafolio {

namespace {

template <typename T> void mix(size_t &seed, const T &v) { seed ^= qHash(v) + 0x9e3779b9 + (seed << 6) + (seed >> 2); }
void mixRect(size_t &seed, const QRectF &r) {
    mix(seed, qRound(r.x() * 10));
    mix(seed, qRound(r.y() * 10));
    mix(seed, qRound(r.width() * 10));
    mix(seed, qRound(r.height() * 10));
}

constexpr qreal kLineHeight = 2.0;

// The data pack sets every justified line to this many em of its font size, with
// these gaps and end-of-ayah marks: the page keeps the width the lines were set to.
constexpr qreal kLineWidthEm = 15.8;
constexpr qreal kWordGapEm = 0.22;
constexpr qreal kAyahMarkScale = 0.85;

qreal wordGap(qreal px) { return px * kWordGapEm; }
qreal markSize(qreal px) { return px * kAyahMarkScale; }

// The surah banner follows the line font size, so its name reads at any window size.
QSizeF bannerSize(qreal px) { return {6 * px, 1.75 * px}; }
qreal bannerMargin(qreal px) { return 0.4 * px; }

} // namespace

size_t PageLook::hash() const {
    size_t h = 0;
    mix(h, isDark);
    mix(h, tajweed);
    mix(h, textColor.rgba());
    mix(h, textColor.isValid());
    mix(h, ayahNumberColor.rgba());
    mix(h, selectionColor.rgba());
    mix(h, primary.rgba());
    mix(h, paper.rgba());
    mix(h, showAyahBookmarkedIcon);
    for (int a : bookmarkedAyahs)
        mix(h, a);
    mix(h, surahNameStyle.color.rgba());
    mix(h, qRound(surahNameStyle.fontSize * 10));
    mix(h, qRound(banner.width * 10));
    mix(h, qRound(banner.height * 10));
    mix(h, qRound(basmala.fontSize * 10));
    mix(h, basmala.color.rgba());
    return h;
}

size_t LineDecor::fingerprint() const {
    if (isEmpty())
        return 0;
    size_t h = 1;
    for (const auto &b : bookmarks) {
        mixRect(h, b.first);
        mix(h, b.second.rgba());
    }
    mix(h, 11);
    for (const auto &r : word)
        mixRect(h, r);
    mix(h, 13);
    for (const auto &r : selected)
        mixRect(h, r);
    mix(h, selectionColor.rgba());
    mix(h, 17);
    for (const auto &r : red)
        mixRect(h, r);
    mix(h, 19);
    for (const auto &r : hide)
        mixRect(h, r);
    mix(h, hideColor.rgba());
    mix(h, 29);
    for (const auto &r : blanks)
        mixRect(h, r);
    mix(h, inkFingerprint());
    return h;
}

size_t LineDecor::inkFingerprint() const {
    size_t h = 23;
    for (int i : hiddenInk)
        mix(h, i);
    mix(h, 31);
    for (int i : readingInk)
        mix(h, i);
    return h;
}

const WordBox *PageGeometry::hit(QPointF p, bool *onMark, int *rowIndex) const {
    for (int i = 0; i < rows.size(); ++i) {
        const auto &row = rows[i];
        if (!row.rect.contains(p))
            continue;
        for (const auto &w : row.words) {
            const bool inMark = !w.mark.isEmpty() && w.mark.contains(p);
            if (w.glyph.contains(p) || inMark) {
                if (onMark)
                    *onMark = inMark;
                if (rowIndex)
                    *rowIndex = i;
                return &w;
            }
        }
    }
    return nullptr;
}

QString PagePainter::ayahMarkText(int ayah) {
    if (PackageFonts::has(PackageFonts::kAyahNumber))
        return toArabicDigits(ayah) + QStringLiteral("\u202F\u202F");
    // Without the packaged family the end-of-ayah sign encloses the digits.
    return QStringLiteral("\u06DD") + toArabicDigits(ayah);
}

QFont PagePainter::ayahMarkFont(qreal px) {
    QFont f = PackageFonts::font(PackageFonts::kAyahNumber, px);
    return f;
}

QVector<QRectF> PagePainter::mergeBoxes(const QVector<QRectF> &boxes) {
    QVector<QRectF> out;
    QRectF current;
    qreal runTop = 0;
    for (const auto &b : boxes) {
        if (!current.isNull() && std::abs(b.top() - runTop) < 2) {
            current = current.united(b);
            continue;
        }
        if (!current.isNull())
            out.push_back(current);
        current = b;
        runTop = b.top();
    }
    if (!current.isNull())
        out.push_back(current);
    return out;
}

namespace {

struct Measured {
    PageWord word;
    QRectF ink; // around the baseline origin
    qreal glyphW = 0;
    qreal markW = 0;
    bool markIsIcon = false;
};

QVector<Measured> measure(MushafPageSource &src, int page, const QVector<PageWord> &words, qreal px,
                          const PageLook &look) {
    QVector<Measured> out;
    const QFontMetricsF markMetrics(PagePainter::ayahMarkFont(markSize(px)));
    for (const auto &w : words) {
        Measured m{w, src.inkBounds(page, w.glyphs, px), src.advance(page, w.glyphs, px), 0, false};
        if (w.ayahEnd) {
            const bool icon = look.showAyahBookmarkedIcon && look.bookmarkedAyahs.contains(w.ayahUq);
            m.markIsIcon = icon;
            m.markW = icon ? px * 1.2 : markMetrics.horizontalAdvance(PagePainter::ayahMarkText(w.ayah));
        }
        out.push_back(m);
    }
    return out;
}

qreal naturalWidth(const QVector<Measured> &ms, qreal gap) {
    qreal w = 0;
    for (const auto &m : ms)
        w += m.glyphW + m.markW;
    return w + gap * std::max<qsizetype>(0, ms.size() - 1);
}

// Places words right to left from `right`, each gap widened by `extra`.
QVector<WordBox> place(const QVector<Measured> &ms, qreal right, qreal gap, const QRectF &rowRect,
                       qreal baseline) {
    QVector<WordBox> out;
    qreal x = right;
    for (int i = 0; i < ms.size(); ++i) {
        const auto &m = ms[i];
        WordBox b;
        b.word = m.word;
        b.glyph = QRectF(x - m.glyphW, rowRect.top(), m.glyphW, rowRect.height());
        b.ink = m.ink.translated(b.glyph.left(), baseline);
        x -= m.glyphW;
        if (m.word.ayahEnd) {
            b.mark = QRectF(x - m.markW, rowRect.top(), m.markW, rowRect.height());
            b.markIsIcon = m.markIsIcon;
            x -= m.markW;
        }
        x -= gap;
        out.push_back(b);
    }
    return out;
}

qreal headerHeight(qreal px) { return bannerSize(px).height() + 2 * bannerMargin(px); }
// The basmala takes one line of the page, in the hand of its words.
qreal basmalaHeight(qreal px) { return px * kLineHeight; }

} // namespace

PageGeometry PagePainter::layoutFixed(MushafPageSource &src, int page, const QVector<PageRow> &rows, qreal px,
                                      const PageLook &look) {
    PageGeometry g;
    g.page = page;
    g.fontSize = px;
    const qreal gap = wordGap(px);
    QVector<QVector<Measured>> measured(rows.size());
    qreal width = bannerSize(px).width();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].kind != PageRow::Kind::line)
            continue;
        measured[i] = measure(src, page, rows[i].words, px, look);
        width = std::max(width, naturalWidth(measured[i], gap));
        if (!rows[i].centered)
            width = std::max(width, kLineWidthEm * px);
    }
    const qreal ascent = src.ascent(page, px), descent = src.descent(page, px);
    qreal y = 0;
    for (int i = 0; i < rows.size(); ++i) {
        RowGeom r;
        r.row = rows[i];
        qreal h = px * kLineHeight;
        if (rows[i].kind == PageRow::Kind::surahHeader)
            h = headerHeight(px);
        else if (rows[i].kind == PageRow::Kind::basmallah)
            h = basmalaHeight(px);
        r.rect = QRectF(0, y, width, h);
        r.baseline = y + (h - (ascent + descent)) / 2 + ascent;
        if (rows[i].kind == PageRow::Kind::line && !measured[i].isEmpty()) {
            const auto &ms = measured[i];
            const qreal natural = naturalWidth(ms, gap);
            if (rows[i].centered || ms.size() < 2) {
                r.words = place(ms, width - (width - natural) / 2, gap, r.rect, r.baseline);
            } else {
                r.words = place(ms, width, gap + (width - natural) / (ms.size() - 1), r.rect, r.baseline);
            }
        }
        g.rows.push_back(r);
        y += h;
    }
    g.size = QSizeF(width, y);
    return g;
}

PageGeometry PagePainter::layoutFlowing(MushafPageSource &src, int page, const QVector<PageRow> &rows, qreal px,
                                        qreal width, const PageLook &look) {
    PageGeometry g;
    g.page = page;
    g.fontSize = px;
    const qreal gap = wordGap(px);
    const qreal ascent = src.ascent(page, px), descent = src.descent(page, px);
    qreal y = 0;
    auto addRow = [&](const PageRow &row, qreal h, const QVector<Measured> &ms, bool justify) {
        RowGeom r;
        r.row = row;
        r.rect = QRectF(0, y, width, h);
        r.baseline = y + (h - (ascent + descent)) / 2 + ascent;
        if (!ms.isEmpty()) {
            const qreal natural = naturalWidth(ms, gap);
            r.words = justify && ms.size() > 1
                          ? place(ms, width, gap + (width - natural) / (ms.size() - 1), r.rect, r.baseline)
                          : place(ms, width, gap, r.rect, r.baseline);
        }
        g.rows.push_back(r);
        y += h;
    };
    // Consecutive ayahs between two headers form one paragraph.
    QVector<PageWord> pending;
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        const auto ms = measure(src, page, pending, px, look);
        QVector<Measured> line;
        qreal w = 0;
        for (const auto &m : ms) {
            const qreal add = m.glyphW + m.markW + (line.isEmpty() ? 0 : gap);
            if (!line.isEmpty() && w + add > width) {
                addRow({PageRow::Kind::flow, m.word.surah, false, {}}, px * kLineHeight, line, true);
                line.clear();
                w = 0;
            }
            w += line.isEmpty() ? m.glyphW + m.markW : add;
            line.push_back(m);
        }
        addRow({PageRow::Kind::flow, 0, false, {}}, px * kLineHeight, line, false);
        pending.clear();
    };
    for (const auto &row : rows) {
        if (row.kind == PageRow::Kind::surahHeader) {
            flush();
            addRow(row, headerHeight(px), {}, false);
        } else if (row.kind == PageRow::Kind::basmallah) {
            flush();
            addRow(row, basmalaHeight(px) + 8, {}, false);
        } else {
            pending += row.words;
        }
    }
    flush();
    // Flow rows carry their words for hit-testing; copy them into the row records.
    for (auto &r : g.rows)
        if (r.row.kind == PageRow::Kind::flow)
            for (const auto &w : r.words)
                r.row.words.push_back(w.word);
    g.size = QSizeF(width, y);
    return g;
}

QSizeF PagePainter::fullPageSize(qreal px) {
    return {std::max(kLineWidthEm * px, bannerSize(px).width()), kLinesPerPage * px * kLineHeight};
}

QColor PagePainter::maskColor(const PageLook &look) {
    // On a light paper the masks are the memorisation page's cream; on a
    // dark one a tone just above the paper, so a hidden word reads as a blank
    // of the page rather than a grey block heavier than the words around it.
    if (!look.isDark || !look.paper.isValid())
        return QColor::fromRgba(0xFFF8F4E9);
    const QColor ink = look.textColor.isValid() ? look.textColor : QColor(Qt::white);
    const qreal t = 0.07;
    return QColor::fromRgbF(look.paper.redF() + (ink.redF() - look.paper.redF()) * t,
                            look.paper.greenF() + (ink.greenF() - look.paper.greenF()) * t,
                            look.paper.blueF() + (ink.blueF() - look.paper.blueF()) * t);
}

LineDecor PagePainter::decorFor(const RowGeom &row, const MushafState &state, const PageLook &look) {
    const QuranCtrl *q = state.quran();
    const std::optional<PageWord> selectedWord = state.selectedWord();
    const QList<int> selectedAyahs = state.selectedAyahs();
    LineDecor d;
    d.selectionColor = look.selectionColor.isValid() ? look.selectionColor : kDefaultSelection;
    d.hideColor = withAlpha(maskColor(look), std::clamp(q ? q->hifzMaskOpacity : 1.0, 0.0, 1.0));
    const bool line = row.row.kind == PageRow::Kind::line;
    if (!line && row.row.kind != PageRow::Kind::flow)
        return d;
    // A fully opaque mask hides its word whole; a see-through one (a hint
    // to the reader) leaves the glyphs under it.
    const bool opaqueMask = d.hideColor.alpha() == 255;
    const bool readings = !look.tajweed && state.showsReadingDifferences();
    QHash<int, QRectF> selected, bookmarked;
    QVector<int> selectedOrder, bookmarkOrder;
    for (int i = 0; i < row.words.size(); ++i) {
        const WordBox &w = row.words[i];
        const PageWord &pw = w.word;
        if (q && q->hifzActive && (!q->hifzSurah || *q->hifzSurah == pw.surah)) {
            bool visible;
            if (q->hifzRevealedAyahs.contains(pw.ayahUq))
                visible = true;
            else if (q->hifzHiddenWords.isEmpty())
                visible = pw.word <= q->hifzRevealedWordCounts.value(pw.ayahUq, 0);
            else
                visible = !q->hifzHiddenWords.contains(pw.ayahUq) || !q->hifzHiddenWords[pw.ayahUq].contains(pw.word);
            if (q->hifzStruggledAyahs.contains(pw.ayahUq)) {
                d.red.push_back(w.glyph);
            } else if (!visible && opaqueMask) {
                d.blanks.push_back(w.glyph.united(w.ink));
                d.hiddenInk.push_back(i);
            } else if (!visible) {
                d.hide.push_back(w.glyph);
            }
        }
        if (readings && state.hasReadingDifference(pw))
            d.readingInk.push_back(i);
        // The flowing layout draws the masks only.
        if (!line)
            continue;
        if (selectedWord && selectedWord->surah == pw.surah && selectedWord->ayah == pw.ayah &&
            selectedWord->word == pw.word)
            d.word.push_back(w.range());
        if (selectedAyahs.contains(pw.ayahUq)) {
            if (!selected.contains(pw.ayahUq))
                selectedOrder.push_back(pw.ayahUq);
            selected[pw.ayahUq] = selected.value(pw.ayahUq).united(w.range());
        }
        if (look.bookmarkedAyahs.contains(pw.ayahUq)) {
            if (!bookmarked.contains(pw.ayahUq))
                bookmarkOrder.push_back(pw.ayahUq);
            bookmarked[pw.ayahUq] = bookmarked.value(pw.ayahUq).united(w.range());
        }
    }
    for (int uq : selectedOrder)
        d.selected.push_back(selected[uq]);
    for (int uq : bookmarkOrder) {
        const auto b = state.bookmarkFor(uq);
        d.bookmarks.push_back({bookmarked[uq], b ? withAlpha(b->color, 0.3) : kDefaultBookmarkFill});
    }
    return d;
}

QString basmalaGlyphs(int surah) {
    if (surah == 2)
        return QStringLiteral("\uFC9A\uFC9B\uFC9E\uFCA4");
    if (surah == 95 || surah == 97)
        return QStringLiteral("\uFB57\uFCAB\uFCAE\uFCB4");
    return QStringLiteral("\uFCAA\uFCAB\uFCAE\uFCB4");
}

namespace {

void paintBanner(QPainter &p, const QRectF &box, const QColor &tint) {
    // An ornamental cartouche tinted with the primary colour.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = box.height() / 2;
    QPainterPath outer;
    outer.addRoundedRect(box, r, r);
    p.setPen(QPen(tint, std::max<qreal>(1, box.height() / 18)));
    p.setBrush(withAlpha(tint, 0.10));
    p.drawPath(outer);
    const QRectF inner = box.adjusted(box.height() / 7, box.height() / 7, -box.height() / 7, -box.height() / 7);
    p.setPen(QPen(withAlpha(tint, 0.7), std::max<qreal>(0.6, box.height() / 40)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    p.setBrush(tint);
    p.setPen(Qt::NoPen);
    for (qreal x : {box.left() + r * 0.55, box.right() - r * 0.55}) {
        QPainterPath diamond;
        const qreal d = box.height() / 6;
        diamond.moveTo(x, box.center().y() - d);
        diamond.lineTo(x + d * 0.7, box.center().y());
        diamond.lineTo(x, box.center().y() + d);
        diamond.lineTo(x - d * 0.7, box.center().y());
        diamond.closeSubpath();
        p.drawPath(diamond);
    }
    p.restore();
}

void paintHeaderNow(QPainter &p, const QRectF &banner, const QString &name, const PageLook &look) {
    paintBanner(p, banner, look.primary);
    QFont f = PackageFonts::surahNameFont(look.surahNameStyle.fontSize);
    // The name's ink, not its em size, must fill the banner's inner frame:
    // ligature names differ widely in width.
    const QRectF ink = QFontMetricsF(f).tightBoundingRect(name);
    if (ink.width() > 0 && ink.height() > 0) {
        const qreal fit = std::min(banner.width() * 0.6 / ink.width(), banner.height() * 0.5 / ink.height());
        if (f.pixelSize() > 0)
            f.setPixelSize(std::max(1, qRound(f.pixelSize() * fit)));
        else
            f.setPointSizeF(f.pointSizeF() * fit);
    }
    p.setFont(f);
    p.setPen(look.surahNameStyle.color);
    PackageFonts::drawInk(p, banner, Qt::AlignHCenter, name);
}

// Drawn surah headers by device size, colours and name, bounded by bytes.
QCache<size_t, QImage> &headerImages() {
    static QCache<size_t, QImage> cache(CacheBudgets::kHeaderImageBytes);
    return cache;
}

int headerPictures = 0;

// Room around a banner for its pen and the name's ink.
QRectF headerArea(const QRectF &banner) {
    return banner.adjusted(-banner.height() / 4, -banner.height() / 4, banner.height() / 4,
                           banner.height() / 4);
}

// The header's picture at a device scale, made once; null when it is larger
// than the whole bound.
const QImage *headerImage(const QRectF &banner, const QString &name, const PageLook &look, qreal s) {
    const QRectF area = headerArea(banner);
    const QSize pixels = (area.size() * s).toSize() + QSize(2, 2);
    size_t key = 0;
    mix(key, name);
    mix(key, pixels.width());
    mix(key, pixels.height());
    mix(key, qRound(s * 1000));
    mix(key, look.primary.rgba());
    mix(key, look.surahNameStyle.color.rgba());
    mix(key, look.surahNameStyle.fontSize);
    if (const QImage *image = headerImages().object(key))
        return image;
    auto *made = new QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    made->fill(Qt::transparent);
    QPainter ip(made);
    ip.setRenderHint(QPainter::Antialiasing);
    ip.translate(1, 1);
    ip.scale(s, s);
    ip.translate(-area.topLeft());
    paintHeaderNow(ip, banner, name, look);
    ip.end();
    ++headerPictures;
    if (!headerImages().insert(key, made, made->sizeInBytes()))
        return nullptr;
    return headerImages().object(key);
}

// The scale of a painter that only scales evenly to its device (a page
// fitted to its window), at which it copies pictures made once; 0 for any
// other painter, which draws them.
qreal evenDeviceScale(const QPainter &p) {
    const QTransform device = p.deviceTransform();
    const bool even =
        device.type() <= QTransform::TxScale && device.m11() > 0 && qFuzzyCompare(device.m11(), device.m22());
    return even ? device.m11() : 0;
}

// Copies a picture made at the device scale to a place in device pixels.
void drawAtDevicePixel(QPainter &p, const QPointF &at, const QImage &image) {
    p.save();
    p.setWorldTransform(p.deviceTransform().inverted() * p.worldTransform());
    p.drawImage(at, image);
    p.restore();
}

// A header is the same picture wherever it stands.
void paintHeader(QPainter &p, const QRectF &banner, const QString &name, const PageLook &look) {
    const qreal scale = evenDeviceScale(p);
    const QImage *image = scale > 0 ? headerImage(banner, name, look, scale) : nullptr;
    if (!image) {
        paintHeaderNow(p, banner, name, look); // or larger than the whole bound
        return;
    }
    const QPointF at = p.deviceTransform().map(headerArea(banner).topLeft());
    drawAtDevicePixel(p, QPointF(std::round(at.x()) - 1, std::round(at.y()) - 1), *image);
}

// An ayah number drawn once at a device scale, cut to its ink, and where the
// centre of the box it is centred in falls, from the image's top left.
struct MarkImage {
    QImage image;
    QPoint centre;
};

QCache<size_t, MarkImage> &markImages() {
    static QCache<size_t, MarkImage> cache(CacheBudgets::kMarkImageBytes);
    return cache;
}

QColor markColour(const PageLook &look) {
    return look.ayahNumberColor.isValid() ? look.ayahNumberColor : look.primary;
}

// Shaping and laying out an ayah number took a page's first paint about as
// long as copying all its glyph images: each is drawn once, then copied.
// Null when it has no ink or is larger than the whole bound.
const MarkImage *markImage(const QString &text, const QFont &font, const QColor &colour, qreal s) {
    size_t key = 0;
    mix(key, text);
    mix(key, font.key());
    mix(key, colour.rgba());
    mix(key, qRound(s * 1000));
    if (const MarkImage *image = markImages().object(key))
        return image;
    // Room for ink past the box's advance and line.
    const QFontMetricsF metrics(font);
    const QSizeF box(metrics.horizontalAdvance(text), metrics.height());
    const QSize pixels = ((box + QSizeF(2 * box.height(), 2 * box.height())) * s).toSize() + QSize(2, 2);
    // One scrap image for all of them, so each does not map fresh memory.
    static QImage scrap;
    if (scrap.width() < pixels.width() || scrap.height() < pixels.height())
        scrap = QImage(pixels.expandedTo(scrap.size()), QImage::Format_ARGB32_Premultiplied);
    scrap.fill(Qt::transparent);
    const QPoint centre(pixels.width() / 2, pixels.height() / 2);
    QPainter ip(&scrap);
    ip.setRenderHint(QPainter::Antialiasing);
    ip.translate(centre);
    ip.scale(s, s);
    ip.setFont(font);
    ip.setPen(colour);
    ip.drawText(QRectF(QPointF(-box.width() / 2, -box.height() / 2), box), Qt::AlignCenter | Qt::TextDontClip,
                text);
    ip.end();
    // Cut to the rows and columns with ink.
    int top = pixels.height(), bottom = -1, left = pixels.width(), right = -1;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(scrap.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            if (row[x] != 0) {
                top = std::min(top, y);
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    }
    if (bottom < 0)
        return nullptr;
    const QRect ink(QPoint(left, top), QPoint(right, bottom));
    auto *made = new MarkImage{scrap.copy(ink), centre - ink.topLeft()};
    if (!markImages().insert(key, made, made->image.sizeInBytes() + qsizetype(sizeof(MarkImage))))
        return nullptr;
    return markImages().object(key);
}

// A mark's image is centred in its box at a whole device pixel, as glyph
// images are.
void paintMark(QPainter &p, const QRectF &mark, const QString &text, const QFont &font, const QColor &colour) {
    const qreal scale = evenDeviceScale(p);
    const MarkImage *image = scale > 0 ? markImage(text, font, colour, scale) : nullptr;
    if (!image) {
        p.setFont(font);
        p.setPen(colour);
        p.drawText(mark, Qt::AlignCenter | Qt::TextDontClip, text);
        return;
    }
    const QPointF at = p.deviceTransform().map(mark.center());
    const QPointF topLeft(std::round(at.x()) - image->centre.x(), std::round(at.y()) - image->centre.y());
    drawAtDevicePixel(p, topLeft, image->image);
}

QRectF bannerOf(const RowGeom &row, qreal fontSize) {
    const QSizeF size = bannerSize(fontSize);
    return {row.rect.center().x() - size.width() / 2, row.rect.top() + bannerMargin(fontSize), size.width(),
            size.height()};
}

QString headerName(MushafPageSource &src, int surah) {
    return PackageFonts::surahNameText(surah, src.surahNameArabic(surah));
}

} // namespace

void PagePainter::prepareHeaders(MushafPageSource &src, const PageGeometry &g, qreal deviceScale,
                                 const PageLook &look) {
    if (deviceScale <= 0)
        return;
    for (const RowGeom &row : g.rows)
        if (row.row.kind == PageRow::Kind::surahHeader)
            headerImage(bannerOf(row, g.fontSize), headerName(src, row.row.surah), look, deviceScale);
}

void PagePainter::prepareMarks(const PageGeometry &g, qreal deviceScale, const PageLook &look) {
    if (deviceScale <= 0)
        return;
    const QFont font = ayahMarkFont(markSize(g.fontSize));
    for (const RowGeom &row : g.rows)
        for (const WordBox &w : row.words)
            if (!w.mark.isEmpty() && !w.markIsIcon)
                markImage(ayahMarkText(w.word.ayah), font, markColour(look), deviceScale);
}

int PagePainter::headerPicturesMade() {
    return headerPictures;
}

QRectF PagePainter::bandRect(const QRectF &merged, qreal fontSize) {
    const qreal k = std::max<qreal>(0.5, fontSize / 20.0);
    return merged.adjusted(-0.2 * fontSize, 0, 4 * k + 0.1 * fontSize, -6 * k);
}

void PagePainter::paintRow(QPainter &p, MushafPageSource &src, const PageGeometry &g, const RowGeom &row,
                           const PageLook &look, const LineDecor &decor, unsigned layers) {
    const qreal k = std::max<qreal>(0.5, g.fontSize / 20.0);
    const bool isText = row.row.kind == PageRow::Kind::line || row.row.kind == PageRow::Kind::flow;
    if (!(layers & ink) && !isText)
        return;
    if (layers == blanks && decor.blanks.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (row.row.kind) {
    case PageRow::Kind::surahHeader: {
        paintHeader(p, bannerOf(row, g.fontSize), headerName(src, row.row.surah), look);
        break;
    }
    case PageRow::Kind::basmallah: {
        p.setFont(PackageFonts::basmalaFont(markSize(g.fontSize)));
        p.setPen(look.basmala.color);
        p.drawText(row.rect, Qt::AlignCenter, PackageFonts::basmalaText(row.row.surah));
        break;
    }
    case PageRow::Kind::line:
    case PageRow::Kind::flow: {
        auto fillMerged = [&](const QVector<QRectF> &boxes, const QColor &c) {
            for (const auto &m : mergeBoxes(boxes)) {
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawRoundedRect(bandRect(m, g.fontSize), 16 * k, 16 * k);
            }
        };
        if (layers & bands) {
            for (const auto &b : decor.bookmarks)
                fillMerged({b.first}, b.second);
            if (!decor.word.isEmpty())
                fillMerged(decor.word, withAlpha(look.wordHighlightColor, 0.25));
            for (const auto &r : decor.selected)
                fillMerged({r}, decor.selectionColor);
        }
        auto fillMask = [&](const QVector<QRectF> &boxes, const QColor &c, qreal top, qreal bottom,
                            qreal radius) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            for (const auto &b : boxes) {
                const QRectF r = b.adjusted(-1, -top * k, 1, bottom * k);
                if (radius > 0)
                    p.drawRoundedRect(r, radius * k, radius * k);
                else
                    p.drawRect(r);
            }
        };
        // A hidden word's blank covers all its ink, past its row too; the
        // visible words' ink is drawn over it afterwards.
        if (layers & blanks)
            fillMask(decor.blanks, decor.hideColor, 6, 2, 0);
        if (!(layers & (ink | masks)))
            break;

        const GlyphVariant variant = glyphVariant(look.isDark, look.tajweed);
        const QColor numberColor = markColour(look);
        const QFont markFont = ayahMarkFont(markSize(g.fontSize));
        for (int i = 0; (layers & ink) && i < row.words.size(); ++i) {
            const WordBox &w = row.words[i];
            if (!decor.hiddenInk.contains(i))
                src.paint(p, g.page, QPointF(w.glyph.left(), row.baseline), w.word.glyphs, g.fontSize,
                          decor.readingInk.contains(i) ? GlyphVariant::red : variant, look.textColor);
            if (w.mark.isEmpty())
                continue;
            if (w.markIsIcon) {
                const qreal s = std::min(w.mark.width(), w.mark.height());
                paintIcon(p, Icon::Bookmark, QRectF(w.mark.center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                          numberColor);
            } else {
                paintMark(p, w.mark, ayahMarkText(w.word.ayah), markFont, numberColor);
            }
        }

        if (!(layers & masks))
            break;
        // Masks sit over the glyphs; the row band clips them.
        p.setClipRect(row.rect, Qt::IntersectClip);
        fillMask(decor.red, withAlpha(QColor::fromRgba(0xFFD32F2F), 0.3), 2, 0, 6);
        fillMask(decor.hide, decor.hideColor, 6, 2, 0);
        break;
    }
    }
    p.restore();
}

} // namespace surafolio
