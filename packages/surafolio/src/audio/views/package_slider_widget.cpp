/*
 * Draws a seek bar with a thumb and text boxes below it, and turns mouse drags into a value
 * reported on release. The same widget serves playback and a download: setPlayerValues() and
 * setDownloadingValues() each fill one set of fields and clear the other, then rebuild() derives
 * the clamped _sliderValue that paintEvent() draws. The mouse handlers write _sliderValue directly
 * while _dragging is set, and releaseAt() ends the drag and calls the callback. Painting and hit
 * testing share trackRect() and rightToLeft(), so they must stay in step. A separate function,
 * customSvgWithColor(), renders an SVG into a tinted pixmap.
 */
#include "audio/views/package_slider_widget.h"

#include "audio/views/ayah_audio_style.h"
#include "core/utils/assets_path.h"
#include "core/utils/host_language.h"
#include "core/utils/number_utils.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <cmath>

namespace surafolio {

namespace {
// The play and pause pictures, drawn here so the bar needs no asset files.
const char *kPlaySvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<path d="M7 4.5v15a1 1 0 0 0 1.5.86l12.2-7.5a1 1 0 0 0 0-1.72L8.5 3.64A1 1 0 0 0 7 4.5z"/></svg>)";
const char *kPauseSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<rect x="5" y="4" width="5" height="16" rx="1.5"/><rect x="14" y="4" width="5" height="16" rx="1.5"/></svg>)";

// The two built-in pictures are matched by their asset path and anything else is read from disk. A
// file that cannot be opened gives empty data, which the renderer finds invalid, so the caller
// gets a null pixmap.
QByteArray svgData(const QString &asset) {
    if (asset == AssetsPath::playArrow())
        return kPlaySvg;
    if (asset == AssetsPath::pauseArrow())
        return kPauseSvg;
    QFile f(asset);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

constexpr qreal kTrackHeight = 4;
constexpr qreal kSliderBand = 40; // the thumb's preferred 40 × 40
constexpr qreal kLabelHeight = 26;
// The boxes start this far inside the slider band: their top is at 40 - 4 = 36 and their bottom at
// 36 + 26 = 62, which fits the widget's minimum height of 64.
constexpr qreal kLabelOverlap = 4;
constexpr qreal kSidePad = 12;
} // namespace

QPixmap CustomWidgets::customSvgWithColor(const QString &asset, const QColor &color, qreal height,
                                          qreal devicePixelRatio) {
    QSvgRenderer renderer(svgData(asset));
    if (!renderer.isValid() || height <= 0)
        return {};
    const QSizeF natural = renderer.defaultSize();
    // Keeps the picture's proportions: a 48 × 24 picture asked for at height 20 becomes 40 wide,
    // and 80 × 40 pixels at a device pixel ratio of 2. Without a natural height the pixmap is
    // square.
    const qreal width = natural.height() > 0 ? height * natural.width() / natural.height() : height;
    QPixmap pm(QSize(qCeil(width * devicePixelRatio), qCeil(height * devicePixelRatio)));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
    // Source-in keeps the alpha of what was rendered and replaces its colour, so the fill tints
    // only the picture and leaves the background transparent.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), color);
    p.end();
    // Set after painting, so that the rendering and pm.rect() above both work in device pixels.
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

PackageSliderWidget::PackageSliderWidget(QWidget *parent) : QWidget(parent) {
    setMinimumHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

PackageSliderWidget *PackageSliderWidget::player(qint64 positionMs, qint64 durationMs,
                                                 std::function<void(qint64)> onChangeEnd, Colors colors,
                                                 QWidget *parent) {
    // Without a parent the caller owns the widget. The callback may be empty, as releaseAt() tests
    // it.
    auto *w = new PackageSliderWidget(parent);
    w->_onChangeEnd = std::move(onChangeEnd);
    w->_colors = colors;
    w->setPlayerValues(positionMs, durationMs);
    return w;
}

PackageSliderWidget *PackageSliderWidget::downloading(qint64 value, qint64 max, Colors colors,
                                                      QWidget *parent) {
    auto *w = new PackageSliderWidget(parent);
    w->_colors = colors;
    w->setDownloadingValues(value, max);
    return w;
}

void PackageSliderWidget::setPlayerValues(qint64 positionMs, qint64 durationMs) {
    _positionMs = positionMs;
    _durationMs = durationMs;
    _value = 0;
    // An empty _max marks the player form for labels() and isDownloadingForm().
    _max.reset();
    rebuild();
}

void PackageSliderWidget::setDownloadingValues(qint64 value, qint64 max) {
    _positionMs.reset();
    // Must be cleared, because maximum() prefers the duration and would otherwise ignore the
    // download's maximum.
    _durationMs.reset();
    _value = double(value);
    _max = double(max);
    rebuild();
}

double PackageSliderWidget::maximum() const {
    return _durationMs ? double(*_durationMs) : _max.value_or(0);
}

void PackageSliderWidget::rebuild() {
    // While the finger holds the thumb it stays where the finger is.
    if (!_dragging) {
        const double value = _positionMs ? double(*_positionMs) : _value;
        // The qMax keeps the upper bound from falling below 0, since std::clamp is undefined for
        // crossed bounds. A position of 250 against a maximum of 200 shows as 200.
        _sliderValue = std::clamp(value, 0.0, qMax(0.0, maximum()));
    }
    update();
}

// paintEvent() picks the layout from the number of texts: one is centred, two go to the ends of
// the track.
QStringList PackageSliderWidget::labels() const {
    if (_max)
        return {downloadingText()};
    // The player's times follow the interface language.
    const QString lang = HostLanguage::isArabic() ? QStringLiteral("ar") : QStringLiteral("en");
    return {timeLabel(_positionMs.value_or(0), lang), timeLabel(_durationMs.value_or(0), lang)};
}

void PackageSliderWidget::releaseAt(double value) {
    // Cleared before the callback, so that new values set from inside it reach _sliderValue;
    // rebuild() leaves it alone during a drag.
    _dragging = false;
    _sliderValue = std::clamp(value, 0.0, qMax(0.0, maximum()));
    if (_onChangeEnd)
        _onChangeEnd(qint64(std::llround(value)));
    rebuild();
}

QString PackageSliderWidget::timeLabel(qint64 ms, const QString &languageCode) {
    // The duration's text form, h:mm:ss.ffffff, cut by the pattern.
    const qint64 us = ms * 1000;
    const qint64 sign = us < 0 ? -1 : 1;
    const qint64 a = us * sign;
    const QString full = QStringLiteral("%1%2:%3:%4.%5")
                             .arg(sign < 0 ? QStringLiteral("-") : QString())
                             .arg(a / 3600000000LL)
                             .arg(a / 60000000LL % 60, 2, 10, QLatin1Char('0'))
                             .arg(a / 1000000LL % 60, 2, 10, QLatin1Char('0'))
                             .arg(a % 1000000LL, 6, 10, QLatin1Char('0'));
    // The hours group matches only at the start and only with a non-zero digit. So 187000 ms,
    // written 0:03:07.000000, gives 03:07, while 3725000 ms, written 1:02:05.000000, gives
    // 1:02:05.
    static const QRegularExpression re(QStringLiteral("((^0*[1-9]\\d*:)?\\d{2}:\\d{2})\\.\\d+$"));
    const QRegularExpressionMatch m = re.match(full);
    const QString text = m.hasMatch() ? m.captured(1) : full;
    return ConvertNumberExtension::convertNumbersAccordingToLang(text, languageCode);
}

bool PackageSliderWidget::rightToLeft() {
    return HostLanguage::isArabic();
}

QColor PackageSliderWidget::primary() const {
    return palette().color(QPalette::Highlight);
}

QRectF PackageSliderWidget::trackRect() const {
    return QRectF(kSidePad, kSliderBand / 2 - kTrackHeight / 2, width() - 2 * kSidePad, kTrackHeight);
}

// The inverse of the thumb's placing in paintEvent(). In a widget 324 wide the track runs from 12
// to 312, so x = 87 with a maximum of 200000 gives 50000 left to right and 150000 right to left.
// Points beyond the ends count as the ends, and a missing maximum gives 0.
double PackageSliderWidget::valueAt(qreal x) const {
    const QRectF t = trackRect();
    const double max = maximum();
    if (t.width() <= 0 || max <= 0)
        return 0;
    const double f =
        std::clamp(rightToLeft() ? (t.right() - x) / t.width() : (x - t.left()) / t.width(), 0.0, 1.0);
    return f * max;
}

void PackageSliderWidget::mousePressEvent(QMouseEvent *e) {
    // Presses on the boxes below the band do not start a drag.
    if (e->button() != Qt::LeftButton || e->position().y() > kSliderBand)
        return;
    _dragging = true;
    _sliderValue = valueAt(e->position().x());
    update();
}

void PackageSliderWidget::mouseMoveEvent(QMouseEvent *e) {
    if (!_dragging)
        return;
    _sliderValue = valueAt(e->position().x());
    update();
}

void PackageSliderWidget::mouseReleaseEvent(QMouseEvent *e) {
    if (!_dragging)
        return;
    releaseAt(valueAt(e->position().x()));
}

void PackageSliderWidget::changeEvent(QEvent *e) {
    // The direction and the digits of the times follow the interface language.
    if (e->type() == QEvent::LanguageChange)
        update();
    QWidget::changeEvent(e);
}

void PackageSliderWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor active = _colors.activeTrackColor.value_or(primary());
    const QColor inactive = _colors.inactiveTrackColor.value_or(QColor::fromRgba(0xFF9E9E9E));
    const QColor thumb = _colors.thumbColor.value_or(primary());
    const QColor box = _colors.timeContainerColor.value_or(primary());

    const QRectF t = trackRect();
    const double max = maximum();
    // A maximum of 0 puts the thumb at the start instead of dividing by zero.
    const double f = max > 0 ? std::clamp(_sliderValue / max, 0.0, 1.0) : 0.0;
    p.setPen(Qt::NoPen);
    p.setBrush(inactive);
    p.drawRoundedRect(t, kTrackHeight / 2, kTrackHeight / 2);
    const bool rtl = rightToLeft();
    const qreal thumbX = rtl ? t.right() - f * t.width() : t.left() + f * t.width();
    p.setBrush(active);
    const QRectF played = rtl ? QRectF(QPointF(thumbX, t.top()), t.bottomRight())
                              : QRectF(t.topLeft(), QPointF(thumbX, t.bottom()));
    p.drawRoundedRect(played, kTrackHeight / 2, kTrackHeight / 2);
    if (_dragging) { // the pressed overlay
        p.setBrush(withAlpha(thumb, 0.12));
        p.drawEllipse(QPointF(thumbX, t.center().y()), 10, 10);
    }
    // The thumb: a 20 × 13 rounded rectangle.
    p.setBrush(thumb);
    p.drawRoundedRect(QRectF(thumbX - 10, t.center().y() - 6.5, 20, 13), 4, 4);

    // Labels: white Cairo 16/600 on small boxes below the track.
    const TextLook look = cairoStyle(16, 600, Qt::white, 1.3);
    const QFont font = look.font();
    p.setFont(font);
    const QFontMetricsF fm(font);
    const qreal top = kSliderBand - kLabelOverlap;
    const QStringList texts = labels();
    auto labelRect = [&](const QString &text, bool atRight) {
        const qreal w = fm.horizontalAdvance(text) + 14;
        return atRight ? QRectF(t.right() - w, top, w, kLabelHeight) : QRectF(t.left(), top, w, kLabelHeight);
    };
    auto drawLabel = [&](const QString &text, const QRectF &r, bool roundLeft, bool roundRight) {
        // Inner corners rounded, outer ones square.
        QPainterPath path;
        path.addRoundedRect(r, 4, 4);
        if (!roundLeft)
            path.addRect(QRectF(r.left(), r.top(), 4, r.height()));
        if (!roundRight)
            path.addRect(QRectF(r.right() - 4, r.top(), 4, r.height()));
        // The square strips overlap the rounded shape; winding fill joins them, where the default
        // odd-even rule would cut the overlap out.
        path.setFillRule(Qt::WindingFill);
        p.setPen(Qt::NoPen);
        p.fillPath(path.simplified(), box);
        p.setPen(look.color);
        p.drawText(r, Qt::AlignCenter, text);
    };
    if (texts.size() == 1) {
        const qreal w = fm.horizontalAdvance(texts.first()) + 18;
        drawLabel(texts.first(), QRectF(t.center().x() - w / 2, top, w, kLabelHeight), true, true);
    } else if (texts.size() == 2) {
        // The position at the track's start, the duration at its end.
        drawLabel(texts.at(0), labelRect(texts.at(0), rtl), rtl, !rtl);
        drawLabel(texts.at(1), labelRect(texts.at(1), !rtl), !rtl, rtl);
    }
}

} // namespace surafolio
