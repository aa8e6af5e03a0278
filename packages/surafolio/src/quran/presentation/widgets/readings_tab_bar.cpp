#include "quran/presentation/widgets/readings_tab_bar.h"

#include "core/utils/host_language.h"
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

void QuranOrTenRecitationsTabBar::setLook(QColor background, QuranTopBarStyle style, bool isDark) {
    _background = background;
    _style = std::move(style);
    _dark = isDark;
    update();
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

QString QuranOrTenRecitationsTabBar::tabLabel(int index) {
    return index == 0 ? HostLanguage::pick(QStringLiteral("القرآن الكريم"), QStringLiteral("The Holy Quran"))
                      : HostLanguage::pick(QStringLiteral("القراءات العشر"), QStringLiteral("Ten readings"));
}

QRectF QuranOrTenRecitationsTabBar::tabRect(int index) const {
    const QRectF box = QRectF(rect()).adjusted(1, 0, -1, -5);
    const qreal half = box.width() / 2;
    // In the interface's reading order: the Quran tab first.
    const bool first = (index == 0) == HostLanguage::isArabic();
    return QRectF(first ? box.left() + half : box.left(), box.top(), half, box.height());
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
    p.setBrush(withAlpha(_style.primaryColor, 0.2));
    p.drawRoundedRect(tabRect(_session->tenRecitationsTab() == 1 ? 1 : 0).adjusted(4, 4, -4, -4), 10, 10);
    p.setFont(_style.tabLabelStyle.font());
    p.setPen(_style.tabLabelStyle.color);
    for (int i : {0, 1})
        p.drawText(tabRect(i), Qt::AlignCenter, tabLabel(i));
}

void QuranOrTenRecitationsTabBar::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        update();
}

void QuranOrTenRecitationsTabBar::mouseReleaseEvent(QMouseEvent *e) {
    if (_session->isTajweedEnabled())
        return;
    const qreal x = e->position().x();
    selectTab(tabRect(0).left() <= x && x <= tabRect(0).right() ? 0 : 1);
}

} // namespace surafolio
