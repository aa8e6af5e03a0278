#include "tools/screens/mushaf_shown.h"

#include "pages/surafolio_screen.h"
#include "quran/presentation/widgets/get_single_ayah.h"
#include "quran/presentation/widgets/page_frame.h"
#include "quran/presentation/widgets/quran_page.h"

#include "widgets/sheet.h"

#include <QHash>
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <cmath>
#include <optional>

using namespace surafolio;

namespace MushafShown {
namespace {

// The part of the widget in sight, in window coordinates; empty when it is
// hidden or too small to be seen (a cell sliding in at the edge).
QRect inSight(QWidget *w, QWidget *window) {
    if (!w->isVisible())
        return {};
    const QRect local = w->visibleRegion().boundingRect();
    if (!local.isValid())
        return {};
    const QRect r = QRect(w->mapTo(window, local.topLeft()), local.size()) & window->rect();
    return r.width() > 40 && r.height() > 40 ? r : QRect();
}

// Whether a mushaf in sight shows any page or ayah (a view that draws ayahs
// says where it draws each): a view whose pages are all out of sight (torn
// down for a new layout, not yet built again) shows its bare paper.
bool showsText(SurafolioScreen *mushaf, QWidget *window) {
    for (auto *w : mushaf->findChildren<QWidget *>())
        if ((dynamic_cast<AyahPlaces *>(w) || qobject_cast<GetSingleAyah *>(w)) &&
            !inSight(w, window).isEmpty())
            return true;
    return false;
}

// What a sheet, a dialog or the ayah menu shows over the window: the part
// of a page under them is theirs in the picture, not the page's. (Their
// dimmed barrier lets the page show through.)
QRegion covered(QWidget *window) {
    QRegion out;
    for (Sheet *sheet : window->findChildren<Sheet *>())
        if (sheet->isVisible() && sheet->panel()->isVisible())
            out += QRect(sheet->panel()->mapTo(window, QPoint()), sheet->panel()->size());
    for (QWidget *menu : window->findChildren<QWidget *>(QStringLiteral("ayahMenu")))
        if (menu->isVisible())
            out += QRect(menu->mapTo(window, QPoint()), menu->size());
    return out;
}

// Whether the area of the picture (window coordinates) shows words: some
// of its pixels stand out from its commonest colour (the paper) as text
// does. A highlight or a selection band is a tint of the paper, not ink.
bool showsInk(const QImage &image, const QRegion &area) {
    const qreal dpr = image.devicePixelRatio();
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (const QRect &r : area) {
        const QRect px = QRect(QPoint(qRound(r.left() * dpr), qRound(r.top() * dpr)),
                               QSize(qRound(r.width() * dpr), qRound(r.height() * dpr)))
                             .intersected(img.rect());
        for (int y = px.top(); y <= px.bottom(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = px.left(); x <= px.right(); ++x)
                ++counts[line[x]];
        }
    }
    if (counts.isEmpty())
        return false;
    // The paper is the commonest colour; a highlight band the next one when
    // it covers a good part of the area.
    QRgb paper = counts.begin().key();
    qint64 total = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        total += it.value();
        if (it.value() > counts.value(paper))
            paper = it.key();
    }
    std::optional<QRgb> band;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.key() != paper && (!band || it.value() > counts.value(*band)))
            band = it.key();
    if (band && counts.value(*band) * 20 < total)
        band.reset();
    // By grey level, not contrast ratio: a sheet's barrier (or two) dims
    // the paper and the words alike.
    const auto stands = [](QRgb a, QRgb b) { return std::abs(qGray(a) - qGray(b)) >= 40; };
    int ink = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (stands(it.key(), paper) && (!band || stands(it.key(), *band)))
            ink += it.value();
    // A few strokes' worth: not a stray pixel.
    return ink >= 40;
}

// The part of the area a check can judge: what no sheet covers, when that
// is enough of it to hold some words.
QRegion judged(const QRect &area, const QRegion &cover) {
    const QRegion open = QRegion(area) - cover;
    qint64 pixels = 0;
    for (const QRect &r : open)
        pixels += qint64(r.width()) * r.height();
    const bool enough = pixels >= qint64(area.width()) * area.height() / 5 && pixels >= 120 * 120;
    return enough ? open : QRegion();
}

bool isFlat(const QImage &image, const QRect &area) {
    const qreal dpr = image.devicePixelRatio();
    const QRect px = QRect(QPoint(qRound(area.left() * dpr), qRound(area.top() * dpr)),
                           QSize(qRound(area.width() * dpr), qRound(area.height() * dpr)))
                         .intersected(image.rect());
    if (px.isEmpty())
        return true;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = img.pixel(px.topLeft());
    for (int y = px.top(); y <= px.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = px.left(); x <= px.right(); ++x)
            if (line[x] != first)
                return false;
    }
    return true;
}

} // namespace

QString notDrawn(QWidget *window) {
    for (auto *page : window->findChildren<PageCanvasBase *>())
        if (!inSight(page, window).isEmpty() && !page->paintedPage())
            return QStringLiteral("page %1 has not drawn its words").arg(page->pageNumber());
    for (auto *cell : window->findChildren<PageViewBuild *>())
        if (!inSight(cell, window).isEmpty() && !cell->frame())
            return QStringLiteral("page %1 is still being built").arg(cell->pageIndex() + 1);
    for (auto *ayah : window->findChildren<GetSingleAyah *>())
        if (!inSight(ayah, window).isEmpty() && ayah->state() == GetSingleAyah::State::loading)
            return QStringLiteral("an ayah is still loading");
    for (auto *mushaf : window->findChildren<SurafolioScreen *>())
        if (!inSight(mushaf, window).isEmpty() && !showsText(mushaf, window))
            return QStringLiteral("the mushaf shows no page");
    return {};
}

QString blankIn(QWidget *window, const QImage &picture) {
    const QRegion cover = covered(window);
    for (auto *page : window->findChildren<PageCanvasBase *>()) {
        const QRect area = inSight(page, window);
        if (area.isEmpty())
            continue;
        if (isFlat(picture, area))
            return QStringLiteral("the mushaf page %1 is one flat colour in the picture")
                .arg(page->pageNumber());
        // Under a sheet only the page's own part of the picture counts.
        if (const QRegion open = judged(area, cover); !open.isEmpty() && !showsInk(picture, open))
            return QStringLiteral("the mushaf page %1 shows no words in the picture").arg(page->pageNumber());
    }
    for (auto *mushaf : window->findChildren<SurafolioScreen *>()) {
        const QRect area = inSight(mushaf, window);
        if (area.isEmpty())
            continue;
        if (!showsText(mushaf, window))
            return QStringLiteral("the mushaf shows no page in the picture");
        // A page of it in sight, yet its area holds no words (pages torn
        // down around a sliver, a list between its pages).
        if (const QRegion open = judged(area, cover); !open.isEmpty() && !showsInk(picture, open))
            return QStringLiteral("the mushaf shows no words in the picture");
    }
    return {};
}

} // namespace MushafShown
