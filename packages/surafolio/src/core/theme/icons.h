#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace surafolio {

// The small set of pictograms the views draw, painted as vector shapes so
// they follow any colour and size.
enum class Icon {
    Play,
    PlaylistPlay,
    TextSnippet,
    MenuBookRounded,
    Copy,
    Share,
    School,
    Psychology,
    Bookmark,
    ViewDay,
    AutoStories,
    ReaderMode,
    Article,
    Close,
    Sajda,
};

void paintIcon(QPainter &p, Icon icon, const QRectF &box, const QColor &color);

} // namespace surafolio
