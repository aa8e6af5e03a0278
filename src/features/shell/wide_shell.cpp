#include "features/shell/wide_shell.h"

#include "widgets/card.h"

#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "features/reader/quran_reader_screen.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/shell_style.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace ShellStyle;

// The kept-alive reader: no target, active only while selected.
std::function<QWidget *()> DesktopShell::readerBuilder = [] {
    ReaderTarget target;
    target.active = false;
    return QuranReaderScreen::factory(target);
};
std::function<void(QWidget *, bool)> DesktopShell::setReaderActive = [](QWidget *reader, bool active) {
    if (auto *screen = qobject_cast<QuranReaderScreen *>(reader))
        screen->setActive(active);
};

const QList<ShellGroup> &DesktopShell::groups() {
    static const QList<ShellGroup> table{
        {"القراءة",
         "Read",
         {{Fa::Book, "المصحف", "Mushaf", "reader", true},
          {Fa::GraduationCap, "الحفظ والمراجعة", "Memorize", "memorization"},
          {Fa::CalendarCheck, "الختمة", "Khatma", "khatma_planner"}}},
        {"العبادة",
         "Worship",
         {{Fa::Clock, "الصلاة والتقويم", "Prayer", "prayer"},
          {Fa::Compass, "القبلة", "Qibla", "qibla"},
          {Fa::Calendar, "التقويم الهجري", "Hijri calendar", "hijri"},
          {Fa::Sun, "الأذكار", "Adhkar", "adhkar"},
          {Fa::DotCircle, "التسبيح", "Tasbeeh", "tasbeeh"},
          {Fa::Star, "أسماء الله الحسنى", "Names", "asma"},
          {Fa::CheckSquare, "سجل العبادات", "Worship journal", "ibadah_journal"},
          {Fa::Moon, "الصيام", "Fasting", "fasting"},
          {Fa::Calculator, "الزكاة", "Zakat", "zakat"}}},
        {"المعرفة",
         "Knowledge",
         {{Fa::Book, "المعرفة", "Knowledge", "knowledge"},
          {Fa::Film, "المكتبة", "Library", "library"},
          {Fa::QuoteRight, "الحديث", "Hadith", "hadith"},
          {Fa::University, "المساجد", "Mosques", "mosques"},
          {Fa::Child, "تعلّم للأطفال", "Kids", "kids"}}},
        {"حسابي",
         "Account",
         {{Fa::BarChart, "تسجيلاتي", "Recordings", "recordings"},
          {Fa::Hand, "سجل الدعاء", "Dua Journal", "dua_journal"},
          {Fa::Users, "المجتمع", "Community", "janazah"},
          {Fa::LineChart, "الإحصاءات", "Stats", "stats"},
          {Fa::User, "حسابي", "Account", "account"},
          {Fa::Cog, "الإعدادات", "Settings", "settings"}}},
    };
    return table;
}

const QList<ShellDest> &DesktopShell::flat() {
    static const QList<ShellDest> list = [] {
        QList<ShellDest> out;
        for (const ShellGroup &g : groups())
            out += g.dests;
        return out;
    }();
    return list;
}

SidebarItem::SidebarItem(char16_t icon, QWidget *parent) : QWidget(parent), m_icon(icon) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(42);
}

void SidebarItem::setLabel(const QString &label) {
    m_label = label;
    setAccessibleName(label);
    update();
}

void SidebarItem::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize SidebarItem::sizeHint() const {
    return {240, 42};
}

void SidebarItem::enterEvent(QEnterEvent *) {
    m_hovered = true;
    update();
}

void SidebarItem::leaveEvent(QEvent *) {
    m_hovered = false;
    update();
}

void SidebarItem::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

void SidebarItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &s = theme(this).scheme;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    QColor fg = s.onSurface;
    QColor iconColor = s.onSurfaceVariant;
    if (m_selected) {
        QLinearGradient g(rtl ? box.topRight() : box.topLeft(), rtl ? box.topLeft() : box.topRight());
        g.setColorAt(0, argb(kPurple, 0.12));
        g.setColorAt(0.85, Qt::transparent);
        p.fillPath(path, g);
        p.save();
        p.setClipPath(path);
        const QRectF bar = rtl ? QRectF(box.right() - 3, box.top(), 3, box.height())
                               : QRectF(box.left(), box.top(), 3, box.height());
        p.fillRect(bar, argb(kPurple));
        p.restore();
        // The brand purple at 85 % over the text colour (lighter in the dark theme).
        QColor purple = s.dark ? QColor::fromRgba(kPurple).lighter(190) : QColor::fromRgba(kPurple);
        fg = QColor::fromRgbF(purple.redF() * 0.85 + s.onSurface.redF() * 0.15,
                              purple.greenF() * 0.85 + s.onSurface.greenF() * 0.15,
                              purple.blueF() * 0.85 + s.onSurface.blueF() * 0.15);
        iconColor = fg;
    } else if (m_hovered) {
        p.fillPath(path, s.surfaceContainerHigh);
    }
    const int pad = 12;
    const QRectF iconRect(rtl ? box.right() - pad - 19 : box.left() + pad, box.center().y() - 9.5, 19, 19);
    p.drawPixmap(iconRect.toRect(), Fa::pixmap(m_icon, iconColor, 19));
    QFont f = scaledFont(this, 14.5, m_selected ? 700 : 500);
    p.setFont(f);
    p.setPen(fg);
    const QRectF textRect =
        rtl ? QRectF(box.left() + pad, box.top(), box.width() - 2 * pad - 19 - 12, box.height())
            : QRectF(box.left() + pad + 19 + 12, box.top(), box.width() - 2 * pad - 19 - 12, box.height());
    p.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetrics(f).elidedText(m_label, Qt::ElideRight, int(textRect.width())));
}

namespace {
// The square with the brand's first letter and the brand word.
QWidget *brandHeader(QWidget *parent, QLabel **word) {
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(18, 18, 18, 14);
    h->setSpacing(10);
    auto *mark = new QLabel(QStringLiteral("ن"), row);
    mark->setObjectName(QStringLiteral("brandMark"));
    mark->setFixedSize(40, 40);
    mark->setAlignment(Qt::AlignCenter);
    Kit::setBrandPanel(mark, 12);
    Kit::setTextStyle(mark, Kit::TextStyle::Headline);
    Kit::setTone(mark, Kit::Role::OnPrimary);
    h->addWidget(mark);
    *word = new QLabel(QStringLiteral("نورافو"), row);
    (*word)->setObjectName(QStringLiteral("brandWord"));
    h->addWidget(*word);
    h->addStretch();
    return row;
}
} // namespace

DesktopShell::DesktopShell(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopShell"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("shellSidebar"));
    sidebar->setAutoFillBackground(true); // the theme's surface
    sidebar->setFixedWidth(kSidebarWidth);
    auto *side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    side->addWidget(brandHeader(this, &m_brand));

    auto *scroll = new QScrollArea(sidebar);
    scroll->setObjectName(QStringLiteral("shellSidebarScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("shellSidebarList"));
    auto *col = new QVBoxLayout(list);
    col->setContentsMargins(10, 4, 10, 16);
    col->setSpacing(0);
    int index = 0;
    for (const ShellGroup &g : groups()) {
        auto *label = new QLabel(list);
        label->setContentsMargins(12, 12, 12, 6);
        m_groupLabels << label;
        col->addWidget(label);
        for (const ShellDest &d : g.dests) {
            auto *item = new SidebarItem(d.icon, list);
            item->setObjectName(QStringLiteral("sidebar_") + QLatin1String(d.key));
            const int i = index++;
            connect(item, &SidebarItem::clicked, this, [this, i] { select(i); });
            m_items << item;
            col->addWidget(item);
        }
        col->addSpacing(8);
    }
    col->addStretch();
    scroll->setWidget(list);
    list->setAutoFillBackground(false);
    side->addWidget(scroll, 1);
    row->addWidget(sidebar);

    QWidget *divider = Kit::divider(this, Qt::Vertical);
    divider->setObjectName(QStringLiteral("shellDivider"));
    row->addWidget(divider);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("shellContent"));
    for (int i = 0; i < flat().size(); ++i) {
        auto *placeholder = new QWidget(m_stack);
        m_slots << placeholder;
        m_stack->addWidget(placeholder);
    }
    row->addWidget(m_stack, 1);

    relabel();
    if (AppScope *scope = AppScope::of(this))
        connect(scope, &AppScope::appearanceChanged, this, &DesktopShell::relabel);
    m_selected = -1;
    select(0);
}

void DesktopShell::relabel() {
    const bool ar = l10n::isArabic();
    for (int i = 0; i < m_groupLabels.size(); ++i) {
        const ShellGroup &g = groups().at(i);
        m_groupLabels[i]->setText(QString::fromUtf8(ar ? g.ar : g.en));
        Kit::setTextStyle(m_groupLabels[i], Kit::TextStyle::Overline);
        Kit::setTone(m_groupLabels[i], Kit::Role::Muted);
    }
    for (int i = 0; i < m_items.size(); ++i) {
        const ShellDest &d = flat().at(i);
        m_items[i]->setLabel(QString::fromUtf8(ar ? d.ar : d.en));
        m_items[i]->update();
    }
    Kit::setTextStyle(m_brand, Kit::styleFor(19, 800));
    Kit::setTone(m_brand, Kit::Role::OnSurface);
}

void DesktopShell::select(int index) {
    if (index < 0 || index >= flat().size() || index == m_selected)
        return;
    const int previous = m_selected;
    m_selected = index;
    if (!m_built.contains(index)) {
        m_built.insert(index);
        const ShellDest &d = flat().at(index);
        QWidget *screen =
            d.reader ? readerBuilder() : FeatureScreens::build(QString::fromLatin1(d.key), false);
        if (!d.reader && qobject_cast<UnavailablePage *>(screen))
            screen = new PageFrame(FeatureScreens::title(QString::fromLatin1(d.key)), screen, false);
        else if (auto *frame = qobject_cast<PageFrame *>(screen))
            frame->hideBack();
        screen->setObjectName(screen->objectName().isEmpty() ? QStringLiteral("dest_") + QLatin1String(d.key)
                                                             : screen->objectName());
        QWidget *old = m_slots[index];
        m_stack->insertWidget(index, screen);
        m_stack->removeWidget(old);
        old->deleteLater();
        m_slots[index] = screen;
    }
    m_stack->setCurrentIndex(index);
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setSelected(i == index);
    for (int i : {previous, index})
        if (i >= 0 && flat().at(i).reader && m_built.contains(i) && setReaderActive)
            setReaderActive(m_slots[i], i == index);
    emit selectionChanged(index);
}

QWidget *DesktopShell::slotWidget(int index) const {
    if (!m_built.contains(index))
        return nullptr;
    return m_slots.value(index);
}
