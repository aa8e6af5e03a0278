#include "widgets/glyph_icons.h"

#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>

// Outside any namespace, as the resource's initialiser is.
static void initGlyphIcons() {
    Q_INIT_RESOURCE(glyph_icons);
}

namespace GlyphIcons {

QString family() {
    static const QString name = [] {
        initGlyphIcons();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/icons/fontawesome.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("FontAwesome") : families.first();
    }();
    return name;
}

QPixmap pixmap(char16_t glyph, const QColor &color, int px, qreal dpr) {
    // Drawn once for each glyph, colour and size: a list's cards ask for
    // the same few over and over.
    const QString key =
        QStringLiteral("glyph:%1:%2:%3:%4").arg(int(glyph)).arg(color.rgba()).arg(px).arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap pm(QSize(px, px) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(family());
    f.setPixelSize(qMax(1, qRound(px * 0.86)));
    f.setStyleStrategy(QFont::NoFontMerging);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRectF(0, 0, px, px), Qt::AlignCenter, QString(QChar(glyph)));
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon icon(char16_t glyph, const QColor &color, int px) {
    return QIcon(pixmap(glyph, color, px));
}

QLabel *label(char16_t glyph, const QColor &color, int px, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setPixmap(pixmap(glyph, color, px));
    l->setFixedSize(px, px);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace GlyphIcons
