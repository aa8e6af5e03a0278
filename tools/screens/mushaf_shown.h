#pragma once

#include <QString>

class QImage;
class QWidget;

// Whether the mushaf a window shows is drawn: the catalogue takes a screen's
// picture only once every page in sight has drawn its words, and refuses a
// picture in which the mushaf is blank.
namespace MushafShown {
// Why the mushaf in sight is not drawn yet (a page still waiting for its
// font or its glyphs, a page still being built, an ayah still loading, a
// mushaf showing no page at all); empty once it is, or when none is in sight.
QString notDrawn(QWidget *window);
// Why the mushaf is blank in this picture of the window (a page in sight of
// one flat colour, or showing no words where no sheet covers it, or a
// mushaf showing no page or no words); empty when it is not.
QString blankIn(QWidget *window, const QImage &picture);
} // namespace MushafShown
