/*
 * Answers a page view's questions about widths, heights and ink by measuring plain text, and draws
 * that text with one system font. Measuring and painting both build their font in fontAt, so the
 * sizes reported for a string belong to the font that paint uses. The page argument is ignored
 * there, because one font serves every page. Ayahs, surah facts and sajda marks are looked up in
 * hashes that must be filled beforehand.
 */
#include "pages/text_page_source.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

namespace surafolio {

TextPageSource::TextPageSource(QObject *parent) : MushafPageSource(parent), _family(QStringLiteral("Amiri Quran")) {}

void TextPageSource::setPage(int page, PageFacts facts) {
    _pages.insert(page, std::move(facts));
    emit pageReady(page);
}

void TextPageSource::ensurePagesLoaded(int page, int) {
    ++fontRequests;
    // The answer comes from the event loop, after the caller has returned, even when the fonts
    // were ready already. With this as context, the call is dropped if the source is destroyed
    // first.
    QTimer::singleShot(0, this, [this, page] {
        _fontsReady = true;
        emit fontsReady(page);
    });
}

QFont TextPageSource::fontAt(qreal px) const {
    QFont f(_family);
    // Qt wants a pixel size above zero: 0.4 would round to 0 and is raised to 1.
    f.setPixelSize(std::max(1, qRound(px)));
    return f;
}

qreal TextPageSource::advance(int, const QString &glyphs, qreal px) const {
    return QFontMetricsF(fontAt(px)).horizontalAdvance(glyphs);
}

// Ascent and descent are four fifths of the font's own, so 50 pixels are reported as 40.
qreal TextPageSource::ascent(int, qreal px) const { return QFontMetricsF(fontAt(px)).ascent() * 0.8; }
qreal TextPageSource::descent(int, qreal px) const { return QFontMetricsF(fontAt(px)).descent() * 0.8; }

QRectF TextPageSource::inkBounds(int, const QString &glyphs, qreal px) const {
    // Antialiasing may reach a pixel further.
    return QFontMetricsF(fontAt(px)).tightBoundingRect(glyphs).adjusted(-1, -1, 1, 1);
}

void TextPageSource::paint(QPainter &p, int, QPointF baseline, const QString &glyphs, qreal px,
                           GlyphVariant variant, const QColor &textColor) const {
    QColor c = textColor;
    if (!c.isValid())
        c = (variant == GlyphVariant::dark || variant == GlyphVariant::plainDark) ? QColor(Qt::white)
                                                                                   : QColor(Qt::black);
    p.save();
    p.setFont(fontAt(px));
    p.setPen(c);
    p.setLayoutDirection(Qt::RightToLeft);
    p.drawText(baseline, glyphs);
    p.restore();
}

bool TextPageSource::hasSajda(int pageIndex) const {
    if (pageIndex < 0 || pageIndex >= 604)
        return false;
    // The argument counts from 0 but the hash from 1: index 0 reads page 1, index 603 page 604.
    return _pages.value(pageIndex + 1).sajda;
}

std::optional<MenuAyah> TextPageSource::ayahByUq(int uq) const {
    if (!_ayahs.contains(uq))
        return std::nullopt;
    return _ayahs.value(uq);
}

std::optional<MenuAyah> TextPageSource::ayahBySurah(int surah, int ayah) const {
    // The hash is keyed by uq, so a search by surah and ayah has to walk the entries.
    for (const auto &a : _ayahs)
        if (a.surah == surah && a.ayah == ayah)
            return a;
    return std::nullopt;
}

std::optional<SurahInfoData> TextPageSource::surahInfo(int index) const {
    if (!_info.contains(index))
        return std::nullopt;
    return _info.value(index);
}

} // namespace surafolio
