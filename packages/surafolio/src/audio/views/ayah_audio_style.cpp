#include "audio/views/ayah_audio_style.h"

#include "core/utils/host_language.h"
#include "core/widgets/package_fonts.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace surafolio {

namespace {
QColor ink(bool dark) {
    return dark ? QColor(Qt::white) : QColor(Qt::black);
}
} // namespace

void useThinScrollBar(QScrollArea *area, const QColor &handle) {
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{background:transparent;width:6px;margin:0;}"
                       "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:24px;}"
                       "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
                       "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}")
            .arg(handle.name(QColor::HexArgb)));
}

TextLook cairoStyle(qreal size, int weight, QColor color, qreal lineHeight) {
    TextLook t;
    t.family = PackageFonts::resolve(PackageFonts::kCairo);
    t.size = size;
    t.weight = weight;
    t.color = color;
    t.lineHeight = lineHeight;
    return t;
}

AyahAudioStyle AyahAudioStyle::defaults(const StyleContext &ctx, bool isDark) {
    AyahAudioStyle s;
    const QColor primary = ctx.primary;
    s.playIconColor = s.seekBarThumbColor = s.seekBarActiveTrackColor = primary;
    s.seekBarInactiveTrackColor = isDark ? withAlpha(Qt::white, 0.24) : withAlpha(Qt::black, 0.12);
    s.backgroundColor = s.dialogBackgroundColor = isDark ? kDarkSurface : kLightSurface;
    s.dialogWidth = ctx.window.width();
    s.dialogHeight = 0.7 * ctx.window.height();
    s.dialogHeaderBackgroundGradient = QLinearGradient(0, 0, 1, 1);
    s.dialogHeaderBackgroundGradient.setCoordinateMode(QGradient::ObjectMode);
    s.dialogHeaderBackgroundGradient.setColorAt(0, withAlpha(primary, 0.15));
    s.dialogHeaderBackgroundGradient.setColorAt(1, withAlpha(primary, 0.05));
    s.dialogHeaderTitleColor = s.dialogCloseIconColor = s.dialogUnSelectedReaderColor =
        s.dialogReaderTextColor = s.tabUnselectedLabelColor = s.currentReaderColor = ink(isDark);
    s.dialogSelectedReaderColor = s.seekBarTimeContainerColor = s.tabIndicatorColor = s.tabLabelColor =
        primary;
    s.tabLabelStyle = cairoStyle(14, 700);
    // The picker's words in the host's language.
    s.dialogHeaderTitle = HostLanguage::pick(s.dialogHeaderTitle, QStringLiteral("Change reciter"));
    s.readersTabText = HostLanguage::pick(s.readersTabText, QStringLiteral("Reciters"));
    s.loadedSurahsTabText = HostLanguage::pick(s.loadedSurahsTabText, QStringLiteral("Downloaded surahs"));
    s.noInternetConnectionText =
        HostLanguage::pick(s.noInternetConnectionText, QStringLiteral("No internet connection"));
    // The error reds of the package's light and dark surfaces (above 4.5:1 on both).
    s.messageColor = isDark ? QColor::fromRgba(0xFFF2B8B5) : QColor::fromRgba(0xFFB3261E);
    return s;
}

AyahDownloadManagerStyle AyahDownloadManagerStyle::defaults(const StyleContext &ctx, bool isDark) {
    AyahDownloadManagerStyle s;
    const QColor primary = ctx.primary;
    s.titleTextStyle = cairoStyle(18, 700, ink(isDark), 1.2);
    s.handleColor = isDark ? Grey::s600 : QColor::fromRgba(0xFFE0E0E0);
    s.stopIconColor = Qt::white;
    s.stopButtonBackgroundColor = primary;
    s.dividerColor = isDark ? withAlpha(Qt::white, 0.08) : withAlpha(Qt::black, 0.08);
    s.surahNameStyle.family = PackageFonts::resolve(PackageFonts::kSurahName);
    s.surahNameStyle.size = 30;
    s.surahNameStyle.lineHeight = 1.2;
    s.surahNameStyle.color = ink(isDark);
    s.countTextStyle = cairoStyle(14, 400, isDark ? Grey::s400 : Grey::s700, 1.2);
    s.avatarCompletedColor = primary;
    s.avatarUnCompletedColor = withAlpha(primary, 0.4);
    s.avatarTextStyle = cairoStyle(18, 700, Qt::white);
    s.progressColor = withAlpha(primary, 0.25);
    s.progressBackgroundColor = isDark ? Grey::s800 : Grey::s200;
    s.deleteButtonColor = QColor::fromRgba(0xFFF44336);
    s.iconColor = Qt::white;
    s.downloadButtonColor = primary;
    s.backgroundColor = isDark ? kDarkSurface : kLightSurface;
    s.surahNumberOrnamentColor = withAlpha(kTeal, 0.6);
    s.failureColor = isDark ? QColor::fromRgba(0xFFF2B8B5) : QColor::fromRgba(0xFFB3261E);
    return s;
}

AyahDownloadManagerTheme::AyahDownloadManagerTheme(std::shared_ptr<const AyahDownloadManagerStyle> style,
                                                   QWidget *host)
    : QObject(host), _style(std::move(style)) {}

void AyahDownloadManagerTheme::setStyle(std::shared_ptr<const AyahDownloadManagerStyle> style) {
    if (style == _style)
        return;
    _style = std::move(style);
    emit styleChanged();
}

AyahDownloadManagerTheme *AyahDownloadManagerTheme::of(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (auto *holder = w->findChild<AyahDownloadManagerTheme *>(QString(), Qt::FindDirectChildrenOnly))
            return holder;
    return nullptr;
}

void paintAudioIcon(QPainter &p, AudioIcon icon, const QRectF &box, const QColor &color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    QPen pen(color, qMax<qreal>(1.5, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (icon) {
    case AudioIcon::SkipNext:     // points right
    case AudioIcon::SkipPrevious: // points left
    {
        const bool right = icon == AudioIcon::SkipNext;
        auto mx = [&](qreal x) { return right ? x : 1 - x; };
        QPainterPath tri;
        tri.moveTo(at(mx(0.25), 0.25));
        tri.lineTo(at(mx(0.62), 0.5));
        tri.lineTo(at(mx(0.25), 0.75));
        tri.closeSubpath();
        p.fillPath(tri, color);
        const qreal x = right ? 0.64 : 0.25;
        p.fillRect(QRectF(at(x, 0.25), QSizeF(0.11 * s, 0.5 * s)), color);
        break;
    }
    case AudioIcon::ArrowDown:
        p.setPen(pen);
        p.drawPolyline(QPolygonF{at(0.28, 0.4), at(0.5, 0.62), at(0.72, 0.4)});
        break;
    case AudioIcon::Check:
        p.setPen(pen);
        p.drawPolyline(QPolygonF{at(0.2, 0.52), at(0.42, 0.72), at(0.8, 0.3)});
        break;
    case AudioIcon::StopCircle:
        p.setPen(QPen(color, s * 0.08));
        p.drawEllipse(QRectF(at(0.12, 0.12), QSizeF(0.76 * s, 0.76 * s)));
        p.setPen(QPen(color, s * 0.07));
        p.drawRect(QRectF(at(0.37, 0.37), QSizeF(0.26 * s, 0.26 * s)));
        break;
    case AudioIcon::Delete:
        p.setPen(QPen(color, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(at(0.2, 0.25), at(0.8, 0.25));
        p.drawLine(at(0.4, 0.15), at(0.6, 0.15));
        p.drawRect(QRectF(at(0.28, 0.3), QSizeF(0.44 * s, 0.55 * s)));
        p.drawLine(at(0.43, 0.42), at(0.43, 0.74));
        p.drawLine(at(0.57, 0.42), at(0.57, 0.74));
        break;
    case AudioIcon::Download:
        p.setPen(pen);
        p.drawLine(at(0.5, 0.15), at(0.5, 0.62));
        p.drawPolyline(QPolygonF{at(0.3, 0.45), at(0.5, 0.65), at(0.7, 0.45)});
        p.drawLine(at(0.22, 0.82), at(0.78, 0.82));
        break;
    }
    p.restore();
}

} // namespace surafolio
