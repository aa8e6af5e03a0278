/*
 * Shows the page layouts that fit the window as a column of buttons and keeps that column in step
 * with the session. A click only writes the chosen mode into the session; the session's updated
 * signal then leads back to rebuild(), which settles the visible buttons and marks the current
 * one. Style and current flag are pushed from the bar into its buttons, which know nothing of the
 * session themselves. Which modes are offered, and their tooltips and icons, come from stateless
 * functions shared by the bar and its buttons.
 */
#include "quran/presentation/widgets/display_mode_bar.h"

#include "core/theme/icons.h"
#include "core/theme/screen_scale.h"
#include "core/theme/surafolio_theme.h"
#include "core/utils/host_language.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace surafolio {

// A square window counts as portrait because the test includes equality: 800 by 800 offers two
// modes, 801 by 800 offers five. The order of the list is the order of the buttons from top to
// bottom.
QVector<QuranDisplayMode> QuranDisplayModeExtension::availableModes(QSizeF window) {
    if (window.width() <= window.height())
        return {QuranDisplayMode::defaultMode, QuranDisplayMode::ayahWithTafsirInline};
    // The two-page mode needs a tablet or desktop width, which every landscape window has.
    return {QuranDisplayMode::defaultMode, QuranDisplayMode::singleScrollable, QuranDisplayMode::dualPage,
            QuranDisplayMode::quranWithTafsirSide, QuranDisplayMode::ayahWithTafsirInline};
}

QString QuranDisplayModeExtension::tooltip(QuranDisplayMode m) {
    // In the host's interface language, as the bar's other texts.
    switch (m) {
    case QuranDisplayMode::defaultMode:
        return HostLanguage::pick(QStringLiteral("افتراضي"), QStringLiteral("Default"));
    case QuranDisplayMode::singleScrollable:
        return HostLanguage::pick(QStringLiteral("صفحة قابلة للتمرير"), QStringLiteral("Scrollable page"));
    case QuranDisplayMode::dualPage:
        return HostLanguage::pick(QStringLiteral("صفحتان"), QStringLiteral("Two pages"));
    case QuranDisplayMode::quranWithTafsirSide:
        return HostLanguage::pick(QStringLiteral("مصحف وتفسير"), QStringLiteral("Mushaf and tafsir"));
    case QuranDisplayMode::ayahWithTafsirInline:
        return HostLanguage::pick(QStringLiteral("آية مع تفسير"), QStringLiteral("Ayah with tafsir"));
    }
    // Reached only by a value outside the enum's cases, such as one cast from a stored number.
    return {};
}

Icon QuranDisplayModeExtension::icon(QuranDisplayMode m) {
    switch (m) {
    case QuranDisplayMode::defaultMode:
        return Icon::MenuBookRounded;
    case QuranDisplayMode::singleScrollable:
        return Icon::ViewDay;
    case QuranDisplayMode::dualPage:
        return Icon::AutoStories;
    case QuranDisplayMode::quranWithTafsirSide:
        return Icon::ReaderMode;
    case QuranDisplayMode::ayahWithTafsirInline:
        return Icon::Article;
    }
    return Icon::MenuBookRounded;
}

DisplayModeButton::DisplayModeButton(QuranDisplayMode mode, QWidget *parent)
    : QAbstractButton(parent), _mode(mode) {
    setToolTip(QuranDisplayModeExtension::tooltip(mode));
    setCursor(Qt::PointingHandCursor);
}

// The tooltip is stored as finished text, so it has to be picked again when the language changes.
void DisplayModeButton::changeEvent(QEvent *e) {
    QAbstractButton::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        setToolTip(QuranDisplayModeExtension::tooltip(_mode));
}

QSize DisplayModeButton::sizeHint() const {
    // The 16 is the 8 that paintEvent() insets the icon by on each side: an icon size of 24 gives
    // a 40 by 40 button.
    const int s = int(style.iconSize) + 16;
    return {s, s};
}

void DisplayModeButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving in by half a pixel centres the 1 wide outline on whole pixels, so it stays sharp and
    // is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isCurrent) {
        p.setPen(Qt::NoPen);
        p.setBrush(style.selectedButtonBackground);
    } else {
        p.setPen(QPen(withAlpha(style.selectedButtonBackground, 0.5), 1));
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(box, 12, 12);
    paintIcon(p, QuranDisplayModeExtension::icon(_mode), box.adjusted(8, 8, -8, -8),
              isCurrent ? style.selectedIconColor : style.unselectedIconColor);
}

DisplayModeBar::DisplayModeBar(MushafState *session, bool isDark, QWidget *parent)
    : QWidget(parent), _session(session), _dark(isDark) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 12);
    layout->setSpacing(8); // 4 above and 4 below each button
    // An empty channel is taken as a change that may concern everything, so it rebuilds too;
    // updates on other channels are ignored.
    connect(session, &MushafState::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("display_mode") || channel.isEmpty())
            rebuild();
    });
    rebuild();
}

// Can be called again at any time. The window size is read afresh on each call, so a turn from
// portrait to landscape is picked up by the next one.
void DisplayModeBar::rebuild() {
    _style = styleOf<DisplayModeBarStyle>(this, _dark);
    const auto modes = QuranDisplayModeExtension::availableModes(ScreenScale::current().window());
    // Fewer than two modes: nothing to choose between.
    setVisible(modes.size() >= 2);
    // Buttons are made again only when the offered modes change: a button made
    // while the bar is shown stays hidden until shown, and a mode change must
    // not delete the button whose click caused it.
    if (modes != _offered) {
        _offered = modes;
        // Deleting a button also takes it out of the layout, so the new ones are added to an empty
        // column.
        qDeleteAll(_buttons);
        _buttons.clear();
        for (auto m : modes) {
            auto *b = new DisplayModeButton(m, this);
            b->setFocusPolicy(Qt::TabFocus); // reached by Tab; a click leaves the keyboard on the page
            connect(b, &QAbstractButton::clicked, this, [this, m] { _session->setDisplayMode(int(m)); });
            layout()->addWidget(b);
            _buttons.push_back(b);
            b->show();
        }
    }
    // Runs for kept buttons as well, since the style or the current mode may have changed while
    // the offer stayed the same.
    for (auto *b : _buttons) {
        b->style = _style;
        // When the session's mode is not on offer, such as dualPage in a portrait window, no
        // button is highlighted.
        b->isCurrent = int(b->mode()) == _session->displayMode();
        b->update();
    }
    // With five buttons of 40 the bar becomes 56 wide and 256 high: 200 for the buttons, 32 for
    // four gaps and 24 for the margins.
    adjustSize();
}

// The extra update() is for the bar's own background, as rebuild() asks only the buttons to
// repaint.
void DisplayModeBar::setDark(bool isDark) {
    _dark = isDark;
    rebuild();
    update();
}

QSize DisplayModeBar::sizeHint() const {
    return QWidget::sizeHint();
}

void DisplayModeBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::black, 0.08)); // a soft raised edge
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, 0), 16, 16);
    p.setBrush(_style.barBackground);
    // Painted over the edge and ending 2 above the bottom, so a thin strip of the darker shape
    // shows beneath the bar.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 16, 16);
}

} // namespace surafolio
