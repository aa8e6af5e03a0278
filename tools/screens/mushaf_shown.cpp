#include "tools/screens/mushaf_shown.h"

#include "pages/surafolio_screen.h"
#include "quran/presentation/widgets/get_single_ayah.h"
#include "quran/presentation/widgets/page_frame.h"
#include "quran/presentation/widgets/quran_page.h"

#include "widgets/root_navigator.h"

#include <QHash>
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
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

// The widget's rectangle in window coordinates, cut by every parent's: the
// part of the window it can paint.
QRect paintable(QWidget *w, QWidget *window) {
    QRect r(w->mapTo(window, QPoint()), w->size());
    for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        r &= QRect(p->mapTo(window, QPoint()), p->size());
    return r & window->rect();
}

// What is painted over `target`: every shown widget painted after it (a
// later sibling of it or of one of its parents). A layer that fills its
// parent over the whole target (a sheet's or a menu's dimming barrier, the
// mushaf's overlay of bars) lets the target show through: what covers is
// what it holds. A panel, however large, covers.
QRegion drawnOver(QWidget *target, QWidget *window) {
    const QRect area = paintable(target, window);
    QRegion out;
    std::function<void(QWidget *)> add = [&](QWidget *w) {
        if (w->isWindow() || !w->isVisible())
            return;
        const QRect r = paintable(w, window);
        if (!r.intersects(area))
            return;
        const QRect parent =
            w->parentWidget() == window ? window->rect() : paintable(w->parentWidget(), window);
        if (!r.contains(area) || r != parent) {
            out += r;
            return;
        }
        for (QObject *child : w->children())
            if (auto *cw = qobject_cast<QWidget *>(child))
                add(cw);
    };
    for (QWidget *w = target; w && w != window && w->parentWidget(); w = w->parentWidget()) {
        const QObjectList siblings = w->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i)
            if (auto *sibling = qobject_cast<QWidget *>(siblings.at(i)))
                add(sibling);
    }
    return out;
}

// The mushafs the window's current screen shows: those of the navigator's
// top page (or of the whole window without one) that the page lays out.
QList<SurafolioScreen *> shownMushafs(QWidget *window) {
    QWidget *screen = window;
    if (auto *navigator = window->findChild<RootNavigator *>(); navigator && navigator->top())
        screen = navigator->top();
    QList<SurafolioScreen *> out;
    for (auto *mushaf : screen->findChildren<SurafolioScreen *>())
        if (mushaf->isVisibleTo(screen))
            out << mushaf;
    return out;
}

// How many bands of the region, each a line of text high, show ink in the
// picture: pixels that stand out from the region's commonest colour (the
// paper) as words do. A highlight or a selection band is a tint of the
// paper, not ink. Bands the region hardly reaches are not counted, nor
// looked at; `looked` tells how many were.
int inkedBands(const QImage &image, const QRegion &region, int bandHeight, int *looked) {
    *looked = 0;
    const qreal dpr = image.devicePixelRatio();
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const auto toPixels = [dpr, &img](const QRect &r) {
        return QRect(QPoint(qRound(r.left() * dpr), qRound(r.top() * dpr)),
                     QSize(qRound(r.width() * dpr), qRound(r.height() * dpr)))
            .intersected(img.rect());
    };
    QHash<QRgb, qint64> counts;
    for (const QRect &r : region) {
        const QRect px = toPixels(r);
        for (int y = px.top(); y <= px.bottom(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = px.left(); x <= px.right(); ++x)
                ++counts[line[x]];
        }
    }
    if (counts.isEmpty())
        return 0;
    // The paper is the commonest colour; a highlight band the next one when
    // it covers a good part of the region.
    QRgb paper = counts.begin().key();
    qint64 total = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        total += it.value();
        if (it.value() > counts.value(paper))
            paper = it.key();
    }
    std::optional<QRgb> tint;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.key() != paper && (!tint || it.value() > counts.value(*tint)))
            tint = it.key();
    if (tint && counts.value(*tint) * 20 < total)
        tint.reset();
    // By grey level, not contrast ratio: a sheet's barrier (or two) dims
    // the paper and the words alike.
    const auto stands = [](QRgb a, QRgb b) { return std::abs(qGray(a) - qGray(b)) >= 40; };
    const auto isInk = [&](QRgb c) { return stands(c, paper) && (!tint || stands(c, *tint)); };

    const QRect bounds = region.boundingRect();
    int inked = 0;
    for (int top = bounds.top(); top <= bounds.bottom(); top += bandHeight) {
        const QRegion band = region & QRect(bounds.left(), top, bounds.width(), bandHeight);
        qint64 open = 0;
        for (const QRect &r : band)
            open += qint64(r.width()) * r.height();
        // A band the region hardly reaches (a sliver beside a sheet) holds too
        // little to judge: less than a third of it, or than two words' room.
        if (open * 3 < qint64(bounds.width()) * bandHeight || open < 2 * qint64(bandHeight) * bandHeight)
            continue;
        ++*looked;
        int ink = 0;
        for (const QRect &r : band) {
            const QRect px = toPixels(r);
            for (int y = px.top(); y <= px.bottom(); ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
                for (int x = px.left(); x <= px.right(); ++x)
                    ink += isInk(line[x]);
            }
        }
        // A few strokes' worth: not a stray pixel.
        if (ink >= 20)
            ++inked;
    }
    return inked;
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
    for (SurafolioScreen *mushaf : shownMushafs(window)) {
        QWidget *reading = mushaf->pageArea() ? mushaf->pageArea() : mushaf;
        const QRect area = paintable(reading, window);
        if (area.width() < 40 || area.height() < 40)
            return QStringLiteral("the mushaf's reading area is not in the picture");
        bool pageInArea = false;
        for (QWidget *view : reading->findChildren<QWidget *>()) {
            if (!view->isVisibleTo(reading) || !paintable(view, window).intersects(area))
                continue;
            auto *page = qobject_cast<PageCanvasBase *>(view);
            if (!page) {
                // Ayahs drawn as the kit's text (cards, a single ayah) are drawn with the widget.
                pageInArea =
                    pageInArea || dynamic_cast<AyahPlaces *>(view) || qobject_cast<GetSingleAyah *>(view);
                continue;
            }
            // Where the page's lines lie, by the places of its ayahs, less what lies over them.
            QRegion lines;
            for (int uq : page->ayahsHere())
                if (const std::optional<AyahPlace> place = page->ayahPlace(uq); place && place->widget)
                    lines += QRect(place->widget->mapTo(window, place->rect.topLeft()), place->rect.size());
            lines &= paintable(page, window);
            if (lines.isEmpty())
                continue;
            pageInArea = true;
            if (isFlat(picture, paintable(page, window)))
                return QStringLiteral("the mushaf page %1 is one flat colour in the picture")
                    .arg(page->pageNumber());
            int looked = 0;
            const int inked = inkedBands(picture, lines - drawnOver(page, window),
                                         std::max(16, page->height() / 15), &looked);
            if (looked > 0 && inked * 2 < looked)
                return QStringLiteral("the mushaf page %1 shows no words where nothing covers its lines")
                    .arg(page->pageNumber());
        }
        // No page in the area, though most of it is uncovered: bare paper.
        if (!pageInArea) {
            qint64 open = 0;
            for (const QRect &r : QRegion(area) - drawnOver(reading, window))
                open += qint64(r.width()) * r.height();
            if (open * 3 >= qint64(area.width()) * area.height())
                return QStringLiteral("the mushaf shows no page where nothing covers it");
        }
    }
    return {};
}

} // namespace MushafShown
