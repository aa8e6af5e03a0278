#include "features/reader/navigation/quran_index.h"

#include "core/l10n/l10n.h"
#include "core/reading/surah_table.h"
#include "core/ui/responsive.h"
#include "features/reader/navigation/navigation_palette.h"
#include "features/reader/navigation/reader_navigation.h"
#include "surafolio_facade.h"
#include "widgets/app_scope.h"
#include "widgets/filter_keys.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace {

QStringList safe(const std::function<QStringList()> &list) {
    try {
        return list ? list() : QStringList();
    } catch (...) {
        return {};
    }
}

void safeJump(const std::function<void(int)> &jump, int n) {
    try {
        if (jump)
            jump(n);
    } catch (...) {
    }
}

// A tab bar across the width; the application's style draws its tabs.
QTabBar *makeTabs(QWidget *parent, std::initializer_list<std::pair<const char *, const char *>> labels) {
    auto *tabs = new QTabBar(parent);
    tabs->setExpanding(true);
    tabs->setDrawBase(false);
    for (const auto &[ar, en] : labels)
        tabs->addTab(l10n::tr(ar, en));
    return tabs;
}

QScrollArea *scrollFor(QWidget *content, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // After setWidget, which turns the filling on: the sheet's own colour shows through.
    content->setAutoFillBackground(false);
    return scroll;
}

// One row of the index sheet: number badge, label, chevron, from the leading edge.
class IndexRow : public QAbstractButton {
  public:
    IndexRow(int number, const QString &label, QWidget *parent) : QAbstractButton(parent), m_number(number) {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(54);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return {240, 54}; }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Kit::isDark(this);
        const QColor primary = Kit::color(Kit::Role::Primary, this);
        QColor tint = primary;
        tint.setAlphaF((dark ? 0.07 : 0.035) * (underMouse() ? 2 : 1));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, 14, 14);
        p.fillPath(path, tint);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF badge(rtl ? r.right() - 8 - 38 : r.left() + 8, r.center().y() - 19, 38, 38);
        QPainterPath b;
        b.addRoundedRect(badge, 12, 12);
        QColor badgeBg = primary;
        badgeBg.setAlphaF(dark ? 0.35 : 0.12);
        p.fillPath(b, badgeBg);
        const QColor fg = Kit::color(Kit::Role::OnSurface, this);
        p.setPen(dark ? fg : primary);
        p.setFont(scaledFont(this, 13, 800));
        p.drawText(badge, Qt::AlignCenter, l10n::number(m_number));
        p.setPen(fg);
        p.setFont(scaledFont(this, 16, 600));
        const QRectF text =
            rtl ? QRectF(r.left() + 36, r.top(), badge.left() - 12 - (r.left() + 36), r.height())
                : QRectF(badge.right() + 12, r.top(), r.right() - 36 - (badge.right() + 12), r.height());
        p.drawText(text, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(this->text(), rtl ? Qt::ElideLeft : Qt::ElideRight,
                                              int(text.width())));
        const QColor muted = Kit::color(Kit::Role::Muted, this);
        p.drawPixmap(QRectF(rtl ? r.left() + 12 : r.right() - 12 - 14, r.center().y() - 7, 14, 14).toRect(),
                     Fa::pixmap(rtl ? Fa::ChevronLeft : Fa::ChevronRight, muted, 14));
    }

  private:
    int m_number;
};

// A tile of the juz index: violet number square, label, chevron.
class JuzTile : public QAbstractButton {
  public:
    JuzTile(int number, const QString &label, QWidget *parent) : QAbstractButton(parent), m_number(number) {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath card;
        card.addRoundedRect(r, 18, 18);
        p.fillPath(card, Kit::color(Kit::Role::SurfaceContainer, this));
        p.setPen(QPen(underMouse() ? QColor::fromRgba(AppTheme::kBrandGold)
                                   : Kit::theme(this).scheme.outlineVariant,
                      1));
        p.drawPath(card);
        const double side = 42;
        const QRectF sq(rtl ? r.right() - 14 - side : r.left() + 14, r.center().y() - side / 2, side, side);
        QLinearGradient g(sq.topLeft(), sq.bottomRight());
        g.setColorAt(0, QColor::fromRgba(AppTheme::kBrandViolet));
        g.setColorAt(1, QColor::fromRgba(AppTheme::kBrandVioletDeep));
        QPainterPath sqPath;
        sqPath.addRoundedRect(sq, 14, 14);
        p.fillPath(sqPath, g);
        p.setPen(NavigationPalette::onBrandGradient());
        p.setFont(scaledFont(this, 15, 800));
        p.drawText(sq, Qt::AlignCenter, l10n::number(m_number));
        const double chev = 14;
        const QRectF chevron(rtl ? r.left() + 14 : r.right() - 14 - chev, r.center().y() - chev / 2, chev,
                             chev);
        p.drawPixmap(chevron.toRect(), Fa::pixmap(rtl ? Fa::ChevronLeft : Fa::ChevronRight,
                                                  Kit::color(Kit::Role::Muted, this), int(chev)));
        p.setPen(Kit::theme(this).scheme.onSurface);
        p.setFont(scaledFont(this, 16, 700));
        const QRectF text =
            rtl ? QRectF(chevron.right() + 8, r.top(), sq.left() - 12 - chevron.right() - 8, r.height())
                : QRectF(sq.right() + 12, r.top(), chevron.left() - 8 - sq.right() - 12, r.height());
        p.drawText(text, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(this->text(), Qt::ElideRight, int(text.width())));
    }

  private:
    int m_number;
};
} // namespace

// ---------------------------------------------------------------- index sheet

QuranIndexSheet::QuranIndexSheet(QWidget *context, bool isDark, Source source)
    : Sheet(context, isDark), m_source(std::move(source)) {
    setObjectName(QStringLiteral("quranIndexSheet"));
    panel()->setObjectName(QStringLiteral("quranIndexPanel"));
    // The rows in the interface language: the package names them in Arabic.
    const auto numbered = [](int count, QString (*label)(int)) {
        QStringList list;
        for (int n = 1; n <= count; ++n)
            list << label(n);
        return list;
    };
    if (!m_source.surahs)
        m_source.surahs = [] { return Surafolio::getAllSurahs(l10n::isArabic()); };
    if (!m_source.juz)
        m_source.juz = [numbered] {
            return l10n::isArabic() ? Surafolio::allJoz() : numbered(30, &JuzIndexScreen::juzLabel);
        };
    if (!m_source.hizb)
        m_source.hizb = [numbered] {
            return l10n::isArabic() ? Surafolio::allHizb() : numbered(60, &JuzIndexScreen::hizbLabel);
        };
    if (!m_source.jumpSurah)
        m_source.jumpSurah = [](int n) { Surafolio::instance().jumpToSurah(n); };
    if (!m_source.jumpJuz)
        m_source.jumpJuz = [](int n) { Surafolio::instance().jumpToJoz(n); };
    if (!m_source.jumpHizb)
        m_source.jumpHizb = [](int n) { Surafolio::instance().jumpToHizb(n); };
    // In the interface's direction; the lists scroll below the tabs.
    followInterfaceDirection();
    setFillHeight(0.82);
    body()->setContentsMargins(16, 0, 16, 8);
    body()->setSpacing(8);
    addTitle(Fa::ListUl, l10n::tr("الفهرس والتنقّل", "Index & Navigation"))
        ->setObjectName(QStringLiteral("indexTitle"));

    // Typing filters the shown tab by name or number; the arrows and Return choose.
    m_filter = new QLineEdit(panel());
    m_filter->setObjectName(QStringLiteral("indexFilter"));
    m_filter->setPlaceholderText(l10n::tr("اكتب اسمًا أو رقمًا", "Type a name or a number"));
    m_filter->addAction(Fa::icon(Fa::Search, Kit::color(Kit::Role::Muted, panel()), 16),
                        QLineEdit::LeadingPosition);
    m_filter->setClearButtonEnabled(true);
    body()->addWidget(m_filter);
    m_tabs = makeTabs(panel(), {{"السور", "Surahs"}, {"الأجزاء", "Juz"}, {"الأحزاب", "Hizb"}});
    m_tabs->setObjectName(QStringLiteral("indexTabs"));
    body()->addWidget(m_tabs);
    m_stack = new QStackedWidget(panel());
    for (int i = 0; i < 3; ++i) {
        auto *holder = new QWidget(m_stack);
        auto *l = new QVBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        m_stack->addWidget(holder);
    }
    body()->addWidget(m_stack, 1);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        page(Tab(i));
        m_stack->setCurrentIndex(i);
        applyFilter();
    });
    page(Surahs);
    connect(m_filter, &QLineEdit::textChanged, this, &QuranIndexSheet::applyFilter);
    FilterKeys::attach(
        m_filter,
        [this] {
            QList<QWidget *> out;
            for (QAbstractButton *b : rows(Tab(m_tabs->currentIndex())))
                out << b;
            return out;
        },
        [](QWidget *row) { static_cast<QAbstractButton *>(row)->click(); });
    QTimer::singleShot(0, m_filter, [f = QPointer<QLineEdit>(m_filter)] {
        if (f)
            f->setFocus(Qt::OtherFocusReason);
    });
}

bool QuranIndexSheet::matches(Tab tab, int number, const QString &label, const QString &query) {
    const QString q = query.trimmed();
    if (q.isEmpty())
        return true;
    // Surahs by their Arabic or English name or their number.
    if (tab == Surahs && number >= 1 && number <= 114)
        return surahsMatching(q).contains(number) || label.contains(q);
    bool isNumber = false;
    const int n = q.toInt(&isNumber);
    if (isNumber)
        return n == number;
    return label.contains(q, Qt::CaseInsensitive);
}

void QuranIndexSheet::applyFilter() {
    const Tab tab = Tab(m_tabs->currentIndex());
    const QString query = m_filter->text();
    for (QAbstractButton *row : rows(tab))
        row->setVisible(matches(tab, row->property("indexNumber").toInt(), row->text(), query));
}

QWidget *QuranIndexSheet::page(Tab tab) {
    if (m_pages[tab])
        return m_pages[tab];
    const std::function<QStringList()> &source = tab == Surahs ? m_source.surahs
                                                 : tab == Juz  ? m_source.juz
                                                               : m_source.hizb;
    const std::function<void(int)> &jump = tab == Surahs ? m_source.jumpSurah
                                           : tab == Juz  ? m_source.jumpJuz
                                                         : m_source.jumpHizb;
    const QStringList labels = safe(source);
    QWidget *holder = m_stack->widget(tab);
    QWidget *content;
    if (labels.isEmpty()) {
        auto *empty = new QLabel(l10n::tr("لا توجد بيانات.", "No data."), holder);
        empty->setObjectName(QStringLiteral("indexEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        Kit::styleLabel(empty, Kit::TextStyle::BodyStrong, Kit::Role::Muted);
        content = empty;
    } else {
        auto *list = new QWidget;
        auto *l = new QVBoxLayout(list);
        l->setContentsMargins(0, 4, 0, 8);
        l->setSpacing(6);
        for (int i = 0; i < labels.size(); ++i) {
            auto *row = new IndexRow(i + 1, labels.at(i), list);
            const int n = i + 1;
            row->setObjectName(QStringLiteral("indexRow_%1").arg(n));
            row->setProperty("indexNumber", n);
            connect(row, &QAbstractButton::clicked, this, [this, jump, n] {
                safeJump(jump, n);
                dismiss();
            });
            l->addWidget(row);
        }
        l->addStretch();
        content = scrollFor(list, holder);
    }
    holder->layout()->addWidget(content);
    m_pages[tab] = content;
    return content;
}

QuranIndexSheet::~QuranIndexSheet() = default;

QList<QAbstractButton *> QuranIndexSheet::rows(Tab tab) {
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : page(tab)->findChildren<QAbstractButton *>())
        if (dynamic_cast<IndexRow *>(b))
            out << b;
    return out;
}

QString QuranIndexSheet::emptyText(Tab tab) {
    auto *label = qobject_cast<QLabel *>(page(tab));
    return label ? label->text() : QString();
}

QCoro::Task<> showQuranIndexSheet(QWidget *context, bool isDark, std::function<void()> reopen) {
    if (!context)
        co_return;
    auto *sheet = new QuranIndexSheet(context, isDark);
    if (reopen)
        sheet->setReopen(std::move(reopen));
    co_await sheet->exec();
}

// ---------------------------------------------------------------- juz index

QString JuzIndexScreen::_ar(int n) {
    return l10n::number(QLocale(QLocale::Arabic), n);
}

QString JuzIndexScreen::juzLabel(int n) {
    return l10n::tr(QStringLiteral("الجزء ") + _ar(n), QStringLiteral("Juz ") + l10n::number(n));
}

QString JuzIndexScreen::hizbLabel(int n) {
    return l10n::tr(QStringLiteral("الحزب ") + _ar(n), QStringLiteral("Hizb ") + l10n::number(n));
}

int JuzIndexScreen::columnsFor(double width) {
    return gridColumnsFor(width, 300, 5);
}

JuzIndexScreen::JuzIndexScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("juzIndexScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_tabs = makeTabs(this, {{"الأجزاء", "Juz"}, {"الأحزاب", "Hizb"}});
    m_tabs->setObjectName(QStringLiteral("juzTabs"));
    col->addWidget(m_tabs);
    m_stack = new QStackedWidget(this);
    const auto open = [this](bool juz) {
        return [this, juz](int n) {
            ReaderTarget target;
            (juz ? target.juz : target.hizb) = n;
            ReaderNavigation::openReader(this, target);
        };
    };
    m_stack->addWidget(grid(30, &JuzIndexScreen::juzLabel, open(true), m_juzTiles, m_juzGrid));
    m_stack->addWidget(grid(60, &JuzIndexScreen::hizbLabel, open(false), m_hizbTiles, m_hizbGrid));
    col->addWidget(m_stack, 1);
    connect(m_tabs, &QTabBar::currentChanged, m_stack, &QStackedWidget::setCurrentIndex);
    relayout();
}

QWidget *JuzIndexScreen::grid(int count, std::function<QString(int)> label, std::function<void(int)> tap,
                              QList<QAbstractButton *> &tiles, QGridLayout *&layout) {
    auto *content = new QWidget;
    layout = new QGridLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    for (int n = 1; n <= count; ++n) {
        auto *t = new JuzTile(n, label(n), content);
        connect(t, &QAbstractButton::clicked, this, [tap, n] { tap(n); });
        tiles << t;
    }
    return scrollFor(content, this);
}

QAbstractButton *JuzIndexScreen::tile(int tab, int n) const {
    const QList<QAbstractButton *> &tiles = tab == 0 ? m_juzTiles : m_hizbTiles;
    return n >= 1 && n <= tiles.size() ? tiles.at(n - 1) : nullptr;
}

void JuzIndexScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    relayout();
}

void JuzIndexScreen::relayout() {
    const int columns = columnsFor(window()->width());
    const int inner = width() - 32 - 8; // margins and room for the scroll bar
    const int tileH = std::max(56, int((inner - (columns - 1) * 12) / double(columns) / 2.3));
    for (auto [tiles, layout] : {std::pair{&m_juzTiles, m_juzGrid}, std::pair{&m_hizbTiles, m_hizbGrid}}) {
        for (QAbstractButton *t : *tiles)
            t->setFixedHeight(tileH);
        if (columns == m_columns)
            continue;
        for (QAbstractButton *t : *tiles)
            layout->removeWidget(t);
        for (int i = 0; i < tiles->size(); ++i)
            layout->addWidget(tiles->at(i), i / columns, i % columns);
        for (int c = 0; c < 5; ++c)
            layout->setColumnStretch(c, c < columns ? 1 : 0);
        layout->setRowStretch(int((tiles->size() + columns - 1) / columns), 1);
    }
    m_columns = columns;
}
