#include "tools/screens/mushaf_shown.h"

#include "pages/surafolio_screen.h"
#include "quran/presentation/widgets/get_single_ayah.h"
#include "quran/presentation/widgets/page_frame.h"
#include "quran/presentation/widgets/quran_page.h"

#include <QImage>
#include <QWidget>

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
    for (auto *page : window->findChildren<PageCanvasBase *>())
        if (const QRect area = inSight(page, window); !area.isEmpty() && isFlat(picture, area))
            return QStringLiteral("the mushaf page %1 is one flat colour in the picture")
                .arg(page->pageNumber());
    for (auto *mushaf : window->findChildren<SurafolioScreen *>())
        if (!inSight(mushaf, window).isEmpty() && !showsText(mushaf, window))
            return QStringLiteral("the mushaf shows no page in the picture");
    return {};
}

} // namespace MushafShown
