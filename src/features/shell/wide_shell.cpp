#include "features/shell/wide_shell.h"

#include "widgets/card.h"

#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "features/reader/quran_reader_screen.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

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
        {"القراءة", "Read", {"reader", "memorization", "khatma_planner"}},
        {"العبادة",
         "Worship",
         {"prayer", "qibla", "hijri", "adhkar", "tasbeeh", "asma", "ibadah_journal", "fasting", "zakat"}},
        {"المعرفة", "Knowledge", {"knowledge", "library", "hadith", "mosques", "kids"}},
        {"حسابي", "Account", {"recordings", "dua_journal", "janazah", "stats", "account", "settings"}},
        // Every feature, also those no destination above leads to.
        {"المزيد", "More", {"more"}},
    };
    return table;
}

SidebarItem::SidebarItem(char16_t icon, QWidget *parent) : NavItem(icon, parent) {
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(42);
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

void SidebarItem::focusInEvent(QFocusEvent *e) {
    NavItem::focusInEvent(e);
    // The keyboard may come from outside the list (Shift+Tab from the page,
    // which the list's own scrolling on Tab does not see): bring the item into sight.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureWidgetVisible(this, 0, 8);
            break;
        }
}

void SidebarItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &s = Kit::theme(this).scheme;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    QColor fg = s.onSurface;
    QColor iconColor = s.onSurfaceVariant;
    if (isSelected()) {
        QLinearGradient g(rtl ? box.topRight() : box.topLeft(), rtl ? box.topLeft() : box.topRight());
        g.setColorAt(0, Kit::alpha(QColor::fromRgba(AppTheme::kBrandViolet), 0.12));
        g.setColorAt(0.85, Qt::transparent);
        p.fillPath(path, g);
        p.save();
        p.setClipPath(path);
        const QRectF bar = rtl ? QRectF(box.right() - 3, box.top(), 3, box.height())
                               : QRectF(box.left(), box.top(), 3, box.height());
        p.fillRect(bar, QColor::fromRgba(AppTheme::kBrandViolet));
        p.restore();
        // The brand purple at 85 % over the text colour (lighter in the dark theme).
        QColor purple = s.dark ? QColor::fromRgba(AppTheme::kBrandViolet).lighter(190)
                               : QColor::fromRgba(AppTheme::kBrandViolet);
        fg = QColor::fromRgbF(purple.redF() * 0.85 + s.onSurface.redF() * 0.15,
                              purple.greenF() * 0.85 + s.onSurface.greenF() * 0.15,
                              purple.blueF() * 0.85 + s.onSurface.blueF() * 0.15);
        iconColor = fg;
    } else if (m_hovered) {
        p.fillPath(path, s.surfaceContainerHigh);
    }
    const int pad = 12;
    const QRectF iconRect(rtl ? box.right() - pad - 19 : box.left() + pad, box.center().y() - 9.5, 19, 19);
    p.drawPixmap(iconRect.toRect(), Fa::pixmap(icon(), iconColor, 19));
    QFont f = scaledFont(this, 14.5, isSelected() ? 700 : 500);
    p.setFont(f);
    p.setPen(fg);
    const QRectF textRect =
        rtl ? QRectF(box.left() + pad, box.top(), box.width() - 2 * pad - 19 - 12, box.height())
            : QRectF(box.left() + pad + 19 + 12, box.top(), box.width() - 2 * pad - 19 - 12, box.height());
    // Absolute: the painter mirrors a plain left or right in an Arabic interface.
    p.drawText(textRect, Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetrics(f).elidedText(label(), Qt::ElideRight, int(textRect.width())));
}

namespace {
bool isReader(const QString &key) {
    return key == QLatin1String("reader");
}

// The square with the brand's first letter and the brand word (texts set by relabel).
QWidget *brandHeader(QWidget *parent, QLabel **mark, QLabel **word) {
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(18, 18, 18, 14);
    h->setSpacing(10);
    *mark = new QLabel(row);
    (*mark)->setObjectName(QStringLiteral("brandMark"));
    (*mark)->setFixedSize(40, 40);
    (*mark)->setAlignment(Qt::AlignCenter);
    Kit::setBrandPanel(*mark, 12);
    Kit::setTextStyle(*mark, Kit::TextStyle::Headline);
    Kit::setTone(*mark, Kit::Role::OnPrimary);
    h->addWidget(*mark);
    *word = new QLabel(row);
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
    side->addWidget(brandHeader(this, &m_brandMark, &m_brand));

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
    for (const ShellGroup &g : groups()) {
        auto *label = new QLabel(list);
        label->setContentsMargins(12, 12, 12, 6);
        m_groupLabels << label;
        col->addWidget(label);
        bool any = false;
        for (const FeatureScreens::Shown &d :
             FeatureScreens::shownAll(g.keys, FeatureScreens::Place::Sidebar)) {
            auto *item = new SidebarItem(d.icon, list);
            item->setObjectName(QStringLiteral("sidebar_") + d.key);
            const int i = int(m_keys.size());
            connect(item, &SidebarItem::clicked, this, [this, i] { select(i); });
            item->installEventFilter(this);
            m_keys << d.key;
            m_items << item;
            any = true;
            col->addWidget(item);
        }
        label->setVisible(any);
        col->addSpacing(8);
    }
    col->addStretch();
    scroll->setWidget(list);
    list->setAutoFillBackground(false);
    side->addWidget(scroll, 1);
    // Quitting ends the program, also where closing the window only hides it.
    m_quit = new SidebarItem(Fa::PowerOff, sidebar);
    m_quit->setObjectName(QStringLiteral("sidebar_quit"));
    m_quit->setToolTip(QStringLiteral("Ctrl+Q"));
    connect(m_quit, &SidebarItem::clicked, this, [this] {
        if (AppScope *scope = AppScope::of(this))
            scope->quit();
    });
    // A short window scrolls the list: the line keeps its cut-off last entry
    // apart from Quit, which always stays in sight below it.
    QWidget *footLine = Kit::divider(sidebar, Qt::Horizontal);
    footLine->setObjectName(QStringLiteral("sidebarFootLine"));
    side->addWidget(footLine);
    auto *foot = new QVBoxLayout;
    foot->setContentsMargins(10, 6, 10, 10);
    foot->addWidget(m_quit);
    side->addLayout(foot);
    row->addWidget(sidebar);

    QWidget *divider = Kit::divider(this, Qt::Vertical);
    divider->setObjectName(QStringLiteral("shellDivider"));
    row->addWidget(divider);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("shellContent"));
    for (int i = 0; i < m_keys.size(); ++i) {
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
        const auto face = FeatureScreens::shown(m_keys.at(i), FeatureScreens::Place::Sidebar);
        m_items[i]->setLabel(face ? face->label : QString());
    }
    m_quit->setLabel(l10n::tr(QStringLiteral("خروج"), QStringLiteral("Quit")));
    // The name as the window title gives it in each language.
    // The brand word is the same in both interfaces.
    m_brandMark->setText(QStringLiteral("ن"));
    m_brand->setText(QStringLiteral("نورافو"));
    Kit::setTextStyle(m_brand, Kit::TextStyle::Title);
    Kit::setTone(m_brand, Kit::Role::OnSurface);
}

void DesktopShell::select(int index) {
    if (index < 0 || index >= m_keys.size() || index == m_selected)
        return;
    const int previous = m_selected;
    m_selected = index;
    if (!m_built.contains(index)) {
        m_built.insert(index);
        const QString &key = m_keys.at(index);
        const bool reader = isReader(key);
        QWidget *screen = reader ? readerBuilder() : FeatureScreens::build(key, false);
        if (!reader && qobject_cast<UnavailablePage *>(screen))
            screen = new PageFrame(FeatureScreens::title(key), screen, false);
        else if (auto *frame = qobject_cast<PageFrame *>(screen)) {
            frame->hideBack();
            // The title the sidebar gives the screen, where it names it its own way.
            const FeatureScreens::Screen *registered = FeatureScreens::find(key);
            if (registered && !registered->sidebar.title.isEmpty())
                frame->setTitle(QString::fromUtf8(registered->sidebar.title.ar),
                                QString::fromUtf8(registered->sidebar.title.en));
        }
        if (screen->objectName().isEmpty())
            screen->setObjectName(QStringLiteral("dest_") + key);
        QWidget *old = m_slots[index];
        m_stack->insertWidget(index, screen);
        m_stack->removeWidget(old);
        old->deleteLater();
        m_slots[index] = screen;
    }
    m_stack->setCurrentIndex(index);
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setSelected(i == index);
    setTabStop(index);
    for (int i : {previous, index})
        if (i >= 0 && isReader(m_keys.at(i)) && m_built.contains(i) && setReaderActive)
            setReaderActive(m_slots[i], i == index);
    emit selectionChanged(index);
}

void DesktopShell::setTabStop(int index) {
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setFocusPolicy(i == index ? Qt::TabFocus : Qt::NoFocus);
}

bool DesktopShell::eventFilter(QObject *watched, QEvent *e) {
    if (e->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, e);
    const int at = int(m_items.indexOf(static_cast<SidebarItem *>(watched)));
    auto *key = static_cast<QKeyEvent *>(e);
    if (at < 0 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QWidget::eventFilter(watched, e);
    int to = -1;
    switch (key->key()) {
    case Qt::Key_Up:
        to = std::max(0, at - 1);
        break;
    case Qt::Key_Down:
        to = std::min(int(m_items.size()) - 1, at + 1);
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = int(m_items.size()) - 1;
        break;
    default:
        return QWidget::eventFilter(watched, e);
    }
    // The keyboard moves; the destination changes only on Return or Space.
    setTabStop(to);
    m_items[to]->setFocus(Qt::TabFocusReason);
    return true;
}

QWidget *DesktopShell::slotWidget(int index) const {
    if (!m_built.contains(index))
        return nullptr;
    return m_slots.value(index);
}
