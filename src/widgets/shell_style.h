#pragma once

#include "core/theme/app_theme.h"
#include "widgets/glyph_icons.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;
class QMargins;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The colour helpers the screens have long used, now answered by the kit's
// style owner (kit_style.h); new code uses Kit:: directly.
namespace ShellStyle {

QColor argb(quint32 value, double opacity = 1.0);
// rgba(...) for style sheets.
QString css(const QColor &color);
const ThemeData &theme(const QWidget *widget);
bool isDark(const QWidget *widget);
// The secondary text colour of the widget's theme.
QColor secondaryText(const QWidget *widget);
QColor cardColor(const QWidget *widget);
// An accent colour as an icon shows it: lightened when it is too dark to
// read on the dark theme's surfaces.
QColor iconColor(quint32 value, const QWidget *widget);
// Scroll bars take the application's style now: nothing to add.
QString thinScrollBarCss(const QWidget *widget);

// A see-through scroll area over one column that stays centred and at most
// maxWidth wide, also on a wide window.
struct CentredColumn {
    QScrollArea *scroll;
    QWidget *body; // the scrolled widget, named bodyName
    QVBoxLayout *column;
};
CentredColumn centredColumn(QWidget *parent, const QString &bodyName, const QMargins &margins, int maxWidth);
// Makes `host` show `scroll` over the flowing background art.
void stackOverArt(QWidget *host, QScrollArea *scroll);
} // namespace ShellStyle
