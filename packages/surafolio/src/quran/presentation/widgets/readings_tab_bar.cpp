#include "quran/presentation/widgets/readings_tab_bar.h"

#include "core/widgets/key_tap.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace surafolio {

ReadingsHooks &ReadingsHooks::instance() {
    static ReadingsHooks hooks;
    return hooks;
}

QuranOrTenRecitationsTabBar::QuranOrTenRecitationsTabBar(MushafState *session, QColor background,
                                                         QuranTopBarStyle style, bool isDark, QWidget *parent)
    : QWidget(parent), _session(session), _background(background), _style(std::move(style)), _dark(isDark) {
    setCursor(Qt::PointingHandCursor);
    // From the keyboard: Return or Space takes the other tab.
    installKeyTap(this, [this] {
        if (!_session->isTajweedEnabled())
            selectTab(_session->tenRecitationsTab() == 1 ? 0 : 1);
    });
    connect(session, &MushafState::updated, this, [this](const QString &channel) {
        if (channel == QLatin1String("word_info_data") || channel.isEmpty()) {
            updateGeometry();
            update();
        }
    });
}

QSize QuranOrTenRecitationsTabBar::sizeHint() const {
    // In tajweed mode the bar takes no space.
    return _session->isTajweedEnabled() ? QSize(0, 0) : QSize(250, 45);
}

void QuranOrTenRecitationsTabBar::selectTab(int index) {
    auto &hooks = ReadingsHooks::instance();
    const bool available = hooks.isTenReadingsAvailable && hooks.isTenReadingsAvailable();
    if (index == 1 && !available) {
        // Never tab 1 without its data: back to the Quran, offer the download in the sheet.
        _session->setTenRecitationsTab(0);
        if (!hooks.showWordInfoSheet)
            return;
        const PageWord word = _session->selectedWord().value_or(PageWord{0, 1, 1, 1, 1, {}, false});
        // Tab 1 once the sheet is closed, when the data came in while it was open.
        [](QPointer<MushafState> session, QCoro::Task<void> sheet) -> QCoro::Task<void> {
            co_await std::move(sheet);
            const auto &hooks = ReadingsHooks::instance();
            if (session && hooks.isTenReadingsAvailable && hooks.isTenReadingsAvailable())
                session->setTenRecitationsTab(1);
        }(QPointer<MushafState>(_session), hooks.showWordInfoSheet(word, _dark, this));
        return;
    }
    _session->setTenRecitationsTab(index);
}

void QuranOrTenRecitationsTabBar::paintEvent(QPaintEvent *) {
    if (_session->isTajweedEnabled())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 0, -1, -5);
    p.setPen(Qt::NoPen);
    p.setBrush(_style.shadowColor);
    p.drawRoundedRect(box.translated(0, 4), 12, 12);
    p.setBrush(_background);
    p.drawRoundedRect(box, 12, 12);
    const qreal half = box.width() / 2;
    // Right to left: the Quran tab on the right.
    const QRectF tabs[] = {QRectF(box.left() + half, box.top(), half, box.height()),
                           QRectF(box.left(), box.top(), half, box.height())};
    p.setBrush(withAlpha(_style.primaryColor, 0.2));
    p.drawRoundedRect(tabs[_session->tenRecitationsTab() == 1 ? 1 : 0].adjusted(4, 4, -4, -4), 10, 10);
    p.setFont(_style.tabLabelStyle.font());
    p.setPen(_style.tabLabelStyle.color);
    p.drawText(tabs[0], Qt::AlignCenter, QStringLiteral("القرآن الكريم"));
    p.drawText(tabs[1], Qt::AlignCenter, QStringLiteral("القراءات العشر"));
}

void QuranOrTenRecitationsTabBar::mouseReleaseEvent(QMouseEvent *e) {
    if (_session->isTajweedEnabled())
        return;
    selectTab(e->position().x() < width() / 2.0 ? 1 : 0);
}

} // namespace surafolio
