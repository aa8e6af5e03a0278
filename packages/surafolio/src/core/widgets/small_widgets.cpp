/*
 * Draws a few small widgets by hand and builds a short-lived message bar. The label switches
 * between ink-based and ordinary QLabel layout by its font, and its size hint and painting share
 * the same one-pixel border. The download button keeps its state in a few numbers that a timer
 * (idle) or an animation (downloading) advances, each step asking for a repaint that reads them.
 * The dialog strip paints its close mark and tests clicks against one shared rectangle. The
 * message bar is an ordinary child of the window that deletes itself through the event loop.
 */
#include "core/widgets/small_widgets.h"

#include "core/theme/icons.h"
#include "core/widgets/key_tap.h"
#include "core/widgets/package_fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QtMath>

namespace surafolio {

QSize SurahNameLabel::sizeHint() const {
    if (!PackageFonts::isNameFont(font()))
        return QLabel::sizeHint();
    const QRectF ink = PackageFonts::inkRect(font(), text());
    // Ink of 40.2 by 18.5 without margins gives 43 by 21: each side is rounded up, then gets its
    // two pixels.
    const QMargins m = contentsMargins();
    // A pixel each side for the antialiased edge.
    return {qCeil(ink.width()) + 2 + m.left() + m.right(), qCeil(ink.height()) + 2 + m.top() + m.bottom()};
}

QSize SurahNameLabel::minimumSizeHint() const {
    // For a name font the minimum equals the full hint, so a layout that honours it can't squeeze
    // the label until the ink is cut.
    return PackageFonts::isNameFont(font()) ? sizeHint() : QLabel::minimumSizeHint();
}

void SurahNameLabel::paintEvent(QPaintEvent *e) {
    if (!PackageFonts::isNameFont(font())) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // alignment() is stored in logical terms; in a right-to-left layout AlignLeft has to be turned
    // into right before drawing by hand.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    // The inset takes back the pixel per side that sizeHint added, so the antialiased edge has
    // room inside the widget.
    PackageFonts::drawInk(p, QRectF(contentsRect()).adjusted(1, 1, -1, -1), align, text());
}

DownloadButtonWidget::DownloadButtonWidget(QWidget *parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    installKeyTap(this, [this] {
        if (onTap)
            onTap();
    });
    setMinimumHeight(55 + 12);
    _fill.setDuration(1000);
    _fill.setEasingCurve(QEasingCurve::OutCubic);
    // The animation doesn't paint; it moves _shown, which paintEvent reads as the filled fraction.
    connect(&_fill, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _shown = v.toReal();
        update();
    });
    _indeterminate.setInterval(16);
    connect(&_indeterminate, &QTimer::timeout, this, [this] {
        // Wraps within 0..1, one sweep taking about 84 ticks of 16 ms, some 1.3 seconds.
        _phase = std::fmod(_phase + 0.012, 1.0);
        update();
    });
    _indeterminate.start();
}

void DownloadButtonWidget::setDownloading(bool downloading) {
    if (downloading == _downloading)
        return;
    _downloading = downloading;
    if (downloading) {
        _indeterminate.stop();
        _shown = 0; // the fill starts from empty when the download starts
    } else {
        // A fill still running would go on changing _shown after the download has ended.
        _fill.stop();
        _indeterminate.start();
    }
    update();
}

void DownloadButtonWidget::setProgress(qreal progress) {
    // The target is stored even when idle, but the bar starts to move only on a call made while
    // downloading, so call setDownloading(true) first.
    _target = std::clamp(progress / 100.0, 0.0, 1.0);
    if (!_downloading)
        return;
    _fill.stop();
    // Starts from what is on screen, not from the old target: if 50 arrives while the bar stands
    // at 0.2, it glides from 0.2 to 0.5 without a jump.
    _fill.setStartValue(_shown);
    _fill.setEndValue(_target);
    _fill.start();
}

void DownloadButtonWidget::setColors(QColor background, QColor progress, QColor border) {
    _background = background;
    _progress = progress;
    _border = border;
    update();
}

void DownloadButtonWidget::setContent(Icon icon, const QString &label) {
    _icon = icon;
    _label = label;
    // The label is painted, not held in a child widget, so assistive tools get it from here.
    setAccessibleName(label);
    update();
}

void DownloadButtonWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offsets put the one-pixel border on whole pixels; the box is 55 high with
    // about 6 free above and below at the minimum height.
    const QRectF box(0.5, 6.5, width() - 1, 55);
    QPainterPath clip;
    clip.addRoundedRect(box, 12, 12);
    p.setClipPath(clip);
    p.fillRect(box, _background);
    const qreal fraction = _downloading ? _shown : 0.3;
    // Idle, a bar of 0.3 of the width crosses the box. At phase 0, x is -0.3 of the width and the
    // bar lies just past the right edge; near 1 it lies just past the left, so the wrap isn't
    // seen.
    const qreal x = _downloading ? 0 : (_phase * 1.3 - 0.3) * box.width();
    // Right to left: the bar grows from the right edge.
    QRectF bar(box.right() - x - fraction * box.width(), box.top(), fraction * box.width(), box.height());
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(_progress, 0.25));
    p.drawRoundedRect(bar, 8, 8);
    // The clip follows the border's centre line and would cut off the outer half of its stroke.
    p.setClipping(false);
    p.setPen(QPen(_border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 12, 12);
    const QFont f = PackageFonts::font(PackageFonts::kCairo, 15, 600);
    const qreal labelW = QFontMetricsF(f).horizontalAdvance(_label);
    const qreal total = 24 + 8 + labelW;
    // Label and icon are centred as one group, icon on the right: a label 100 wide makes 132, so
    // it starts 66 left of the centre and the icon 42 right of it.
    const qreal left = box.center().x() - total / 2;
    paintIcon(p, _icon, QRectF(left + labelW + 8, box.center().y() - 12, 24, 24), _progress);
    p.setFont(f);
    p.setPen(_progress);
    p.drawText(QRectF(left, box.top(), labelW, box.height()), Qt::AlignCenter, _label);
}

void DownloadButtonWidget::mouseReleaseEvent(QMouseEvent *e) {
    if (rect().contains(e->position().toPoint()) && onTap)
        onTap();
}

HeaderDialogWidget::HeaderDialogWidget(const QString &title, QLinearGradient gradient, QColor titleColor,
                                       QColor closeColor, std::optional<TextLook> titleStyle, QWidget *parent)
    : QWidget(parent), _title(title), _gradient(std::move(gradient)), _titleColor(titleColor),
      _closeColor(closeColor), _titleStyle(std::move(titleStyle)) {
    setFixedHeight(45);
    setToolTip(QString());
}

TextLook HeaderDialogWidget::effectiveTitleStyle() const {
    // The title colour given to the constructor counts only here; a given style brings its own.
    return _titleStyle.value_or(TextLook{PackageFonts::kCairo, 18, 700, _titleColor, 1.3});
}

QRectF HeaderDialogWidget::closeRect() const {
    // The start edge of a right-to-left strip is the right.
    return QRectF(width() - 12 - 28, (height() - 28) / 2.0, 28, 28);
}

void HeaderDialogWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g = _gradient;
    // The caller's end points are replaced so that the colours span the current width; its colour
    // stops are kept.
    g.setStart(0, 0);
    g.setFinalStop(width(), 0);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    const TextLook look = effectiveTitleStyle();
    // Without a family the default font is used, and the look's size and weight are ignored.
    QFont f = look.family.isEmpty() ? QFont() : PackageFonts::font(look.family, look.size, look.weight);
    p.setFont(f);
    p.setPen(look.color);
    p.drawText(QRectF(rect()).adjusted(12, 10, -12, -10), Qt::AlignCenter, _title);
    // The mark is drawn 20 pixels wide inside the 28-pixel rectangle that takes the click.
    paintIcon(p, Icon::Close, closeRect().adjusted(4, 4, -4, -4), _closeColor);
}

void HeaderDialogWidget::mouseReleaseEvent(QMouseEvent *e) {
    if (!closeRect().contains(e->position()))
        return;
    // Sent before the window closes. A directly connected slot must leave this strip alive, as
    // window() is read next.
    emit closeRequested();
    // A strip that is its own window only sends the signal and stays open.
    if (QWidget *w = window(); w && w != this)
        w->close();
}

QWidget *showActionSnackBar(QWidget *context, const QString &text, const QString &actionLabel,
                            std::function<void()> action, int durationMs) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    // One at a time: a newer message replaces the one shown.
    for (auto *old : window->findChildren<QWidget *>(QStringLiteral("surafolioActionSnackBar"),
                                                     Qt::FindDirectChildrenOnly))
        old->deleteLater();
    const bool dark = window->palette().color(QPalette::Window).lightness() < 128;
    const SnackBarStyle style = SnackBarStyle::defaults(StyleContext::of(context), dark);
    auto *bar = new QFrame(window);
    bar->setObjectName(QStringLiteral("surafolioActionSnackBar"));
    // The message reads in its own language's direction, whatever the page's.
    bar->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#surafolioActionSnackBar { background: %1; border-radius: 10px; }")
                           .arg(style.backgroundColor.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 6, 8, 6);
    auto *label = new QLabel(text, bar);
    label->setFont(style.textStyle.font());
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, style.textStyle.color);
    label->setPalette(lp);
    auto *button = new QPushButton(actionLabel, bar);
    button->setObjectName(QStringLiteral("snackBarAction"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Reachable by Tab, while a click doesn't take the focus from the page.
    button->setFocusPolicy(Qt::TabFocus);
    // The action reads on the bar in the readable shade of the accent.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; font-weight: 700; border: none; padding: 4px 10px; }")
            .arg(readableOn(StyleContext::of(context).primary.lighter(160), style.backgroundColor).name()));
    row->addWidget(label, 1);
    row->addWidget(button);
    // The action may destroy the bar, for instance by closing its window, so the pointer is
    // checked again after it has run.
    QPointer<QFrame> guard(bar);
    QObject::connect(button, &QPushButton::clicked, bar, [guard, action] {
        if (action)
            action();
        if (guard)
            guard->deleteLater();
    });
    const int width = std::min(window->width() - 32, 480);
    // A window 400 wide gives 368, one of 1000 gives 480, and a very narrow one still gives 160.
    // The width is fixed before adjustSize so the height is worked out for it.
    bar->setFixedWidth(std::max(160, width));
    bar->adjustSize();
    // Above the page's footer line.
    bar->move((window->width() - bar->width()) / 2, window->height() - bar->height() - 48);
    bar->show();
    bar->raise();
    // With the bar as the receiver, the timer does nothing if the bar is already gone.
    QTimer::singleShot(durationMs, bar, &QObject::deleteLater);
    return bar;
}

} // namespace surafolio
