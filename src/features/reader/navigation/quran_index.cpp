#include "features/reader/navigation/quran_index.h"

#include "core/l10n/l10n.h"
#include "core/ui/responsive.h"
#include "features/reader/navigation/reader_navigation.h"
#include "surafolio_facade.h"
#include "widgets/app_scope.h"
#include "widgets/shell_style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

using namespace ShellStyle;

namespace {
constexpr quint32 kSheetDark = 0xFF1A1029;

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

QTabBar *makeTabs(QWidget *parent, const QColor &selected, const QColor &idle,
                  std::initializer_list<std::pair<const char *, const char *>> labels) {
    auto *tabs = new QTabBar(parent);
    tabs->setExpanding(true);
    tabs->setDrawBase(false);
    for (const auto &[ar, en] : labels)
        tabs->addTab(l10n::tr(ar, en));
    tabs->setStyleSheet(
        QStringLiteral("QTabBar{%1}").arg(fontCss(parent, 15, 500)) +
        QStringLiteral("QTabBar::tab{padding:10px 16px;background:transparent;color:%1;border:none;"
                       "border-bottom:3px solid transparent;}"
                       "QTabBar::tab:selected{color:%2;font-weight:800;border-bottom:3px solid %3;}")
            .arg(idle.name(), selected.name(), argb(kGold).name()));
    return tabs;
}

QScrollArea *scrollFor(QWidget *content, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}") + thinScrollBarCss(parent));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // After setWidget, which turns the filling on: the sheet's own colour shows
    // through, also when the reading background's dark look differs from the theme.
    content->setAutoFillBackground(false);
    return scroll;
}

// The sheet's body: its own background, top corners rounded 28.
class SheetPanel : public QWidget {
  public:
    SheetPanel(bool dark, QWidget *parent) : QWidget(parent), m_dark(dark) {}

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath path;
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + 28);
        path.quadTo(r.left(), r.top(), r.left() + 28, r.top());
        path.lineTo(r.right() - 28, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + 28);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.fillPath(path, m_dark ? argb(kSheetDark) : QColor(Qt::white));
    }

  private:
    bool m_dark;
};

// One row of the index sheet: number badge, label, chevron (right to left).
class IndexRow : public QAbstractButton {
  public:
    IndexRow(int number, const QString &label, bool dark, QWidget *parent)
        : QAbstractButton(parent), m_number(number), m_dark(dark) {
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
        const QColor primary = theme(this).scheme.primary;
        QColor tint = primary;
        tint.setAlphaF((m_dark ? 0.07 : 0.035) * (underMouse() ? 2 : 1));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, 14, 14);
        p.fillPath(path, tint);
        const QRectF badge(r.right() - 8 - 38, r.center().y() - 19, 38, 38);
        QPainterPath b;
        b.addRoundedRect(badge, 12, 12);
        QColor badgeBg = primary;
        badgeBg.setAlphaF(m_dark ? 0.35 : 0.12);
        p.fillPath(b, badgeBg);
        const QColor fg = m_dark ? QColor(Qt::white) : theme(this).scheme.onSurface;
        p.setPen(m_dark ? QColor(Qt::white) : primary);
        p.setFont(scaledFont(this, 13, 800));
        p.drawText(badge, Qt::AlignCenter, QString::number(m_number));
        p.setPen(fg);
        p.setFont(scaledFont(this, 16, 600));
        const QRectF text(r.left() + 36, r.top(), badge.left() - 12 - (r.left() + 36), r.height());
        p.drawText(text, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(this->text(), Qt::ElideLeft, int(text.width())));
        const QColor muted = m_dark ? QColor(255, 255, 255, 150) : secondaryText(this);
        p.drawPixmap(QRectF(r.left() + 12, r.center().y() - 7, 14, 14).toRect(),
                     Fa::pixmap(Fa::ChevronLeft, muted, 14));
    }

  private:
    int m_number;
    bool m_dark;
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
        p.fillPath(card, cardColor(this));
        p.setPen(QPen(underMouse() ? argb(kGold) : theme(this).scheme.outlineVariant, 1));
        p.drawPath(card);
        const double side = 42;
        const QRectF sq(rtl ? r.right() - 14 - side : r.left() + 14, r.center().y() - side / 2, side, side);
        QLinearGradient g(sq.topLeft(), sq.bottomRight());
        g.setColorAt(0, argb(kPurple));
        g.setColorAt(1, argb(kPurpleDeep));
        QPainterPath sqPath;
        sqPath.addRoundedRect(sq, 14, 14);
        p.fillPath(sqPath, g);
        p.setPen(Qt::white);
        p.setFont(scaledFont(this, 15, 800));
        p.drawText(sq, Qt::AlignCenter, QString::number(m_number));
        const double chev = 14;
        const QRectF chevron(rtl ? r.left() + 14 : r.right() - 14 - chev, r.center().y() - chev / 2, chev,
                             chev);
        p.drawPixmap(chevron.toRect(),
                     Fa::pixmap(rtl ? Fa::ChevronLeft : Fa::ChevronRight, secondaryText(this), int(chev)));
        p.setPen(theme(this).scheme.onSurface);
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
    : QWidget(context ? context->window() : nullptr), m_dark(isDark), m_source(std::move(source)) {
    setObjectName(QStringLiteral("quranIndexSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    if (!m_source.surahs)
        m_source.surahs = [] { return Surafolio::getAllSurahs(); };
    if (!m_source.juz)
        m_source.juz = [] { return Surafolio::allJoz(); };
    if (!m_source.hizb)
        m_source.hizb = [] { return Surafolio::allHizb(); };
    if (!m_source.jumpSurah)
        m_source.jumpSurah = [](int n) { Surafolio::instance().jumpToSurah(n); };
    if (!m_source.jumpJuz)
        m_source.jumpJuz = [](int n) { Surafolio::instance().jumpToJoz(n); };
    if (!m_source.jumpHizb)
        m_source.jumpHizb = [](int n) { Surafolio::instance().jumpToHizb(n); };
    // Right to left in both interface languages.
    setLayoutDirection(Qt::RightToLeft);

    m_panel = new SheetPanel(m_dark, this);
    m_panel->setObjectName(QStringLiteral("quranIndexPanel"));
    auto *col = new QVBoxLayout(m_panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    const QColor primary = theme(this).scheme.primary;
    const QColor onSheet = m_dark ? QColor(Qt::white) : theme(this).scheme.onSurface;
    auto *header = new QWidget(m_panel);
    header->setObjectName(QStringLiteral("indexHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(
        QStringLiteral("#indexHeader{border-top-left-radius:28px;border-top-right-radius:28px;"
                       "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2);}")
            .arg(css(argb(primary.rgba(), m_dark ? 0.22 : 0.08)), css(argb(kGold, m_dark ? 0.14 : 0.10))));
    auto *hcol = new QVBoxLayout(header);
    hcol->setContentsMargins(20, 10, 20, 12);
    hcol->setSpacing(10);
    auto *handle = new QWidget(header);
    handle->setFixedSize(42, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;")
                              .arg(css(m_dark ? QColor(255, 255, 255, 90) : argb(0xFF000000, 0.18))));
    hcol->addWidget(handle, 0, Qt::AlignHCenter);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(Fa::label(Fa::ListUl, argb(kGold), 20, header));
    auto *title = new QLabel(l10n::tr("الفهرس والتنقّل", "Index & Navigation"), header);
    title->setObjectName(QStringLiteral("indexTitle"));
    title->setStyleSheet(fontCss(this, 18, 800) +
                         QStringLiteral("color:%1;background:transparent;").arg(onSheet.name()));
    title->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    titleRow->addWidget(title, 1);
    hcol->addLayout(titleRow);
    col->addWidget(header);

    m_tabs = makeTabs(m_panel, m_dark ? iconColor(primary.rgba(), this).lighter(150) : primary,
                      m_dark ? QColor(255, 255, 255, 160) : secondaryText(this),
                      {{"السور", "Surahs"}, {"الأجزاء", "Juz"}, {"الأحزاب", "Hizb"}});
    m_tabs->setObjectName(QStringLiteral("indexTabs"));
    col->addWidget(m_tabs);
    m_stack = new QStackedWidget(m_panel);
    for (int i = 0; i < 3; ++i) {
        auto *holder = new QWidget(m_stack);
        auto *l = new QVBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        m_stack->addWidget(holder);
    }
    col->addWidget(m_stack, 1);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        page(Tab(i));
        m_stack->setCurrentIndex(i);
    });
    page(Surahs);

    if (parentWidget())
        parentWidget()->installEventFilter(this);
    place();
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
        empty->setStyleSheet(fontCss(this, 15, 600) +
                             QStringLiteral("color:%1;")
                                 .arg((m_dark ? QColor(255, 255, 255, 170) : secondaryText(this)).name()));
        content = empty;
    } else {
        auto *list = new QWidget;
        auto *l = new QVBoxLayout(list);
        l->setContentsMargins(16, 12, 16, 16);
        l->setSpacing(6);
        for (int i = 0; i < labels.size(); ++i) {
            auto *row = new IndexRow(i + 1, labels.at(i), m_dark, list);
            const int n = i + 1;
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

QuranIndexSheet::~QuranIndexSheet() {
    // Gone with its window: whoever waits for the sheet is told it closed.
    if (!m_closed) {
        m_closed = true;
        emit closed();
    }
}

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

void QuranIndexSheet::dismiss() {
    if (m_closed)
        return;
    m_closed = true;
    emit closed();
    close();
}

void QuranIndexSheet::place() {
    if (!parentWidget())
        return;
    const QRect area = parentWidget()->rect();
    setGeometry(area);
    const int h = int(area.height() * 0.82);
    const int w = std::min(area.width(), 720);
    m_panel->setGeometry((area.width() - w) / 2, area.height() - h, w, h);
}

void QuranIndexSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void QuranIndexSheet::mousePressEvent(QMouseEvent *e) {
    if (!m_panel->geometry().contains(e->position().toPoint()))
        dismiss();
}

void QuranIndexSheet::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back)
        dismiss();
    else
        QWidget::keyPressEvent(e);
}

bool QuranIndexSheet::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> showQuranIndexSheet(QWidget *context, bool isDark) {
    if (!context)
        co_return;
    auto *sheet = new QuranIndexSheet(context, isDark);
    sheet->show();
    sheet->raise();
    sheet->setFocus();
    co_await qCoro(sheet, &QuranIndexSheet::closed);
}

// ---------------------------------------------------------------- juz index

QString JuzIndexScreen::_ar(int n) {
    QString out = QString::number(n);
    for (QChar &c : out)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QChar(0x0660 + (c.unicode() - '0'));
    return out;
}

QString JuzIndexScreen::juzLabel(int n) {
    return l10n::tr(QStringLiteral("الجزء ") + _ar(n), QStringLiteral("Juz ") + QString::number(n));
}

QString JuzIndexScreen::hizbLabel(int n) {
    return l10n::tr(QStringLiteral("الحزب ") + _ar(n), QStringLiteral("Hizb ") + QString::number(n));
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
    m_tabs = makeTabs(this, iconColor(kPurple, this), secondaryText(this),
                      {{"الأجزاء", "Juz"}, {"الأحزاب", "Hizb"}});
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
