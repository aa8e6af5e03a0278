#include "features/reader/navigation/surah_list_screen.h"

#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "features/reader/navigation/reader_navigation.h"
#include "widgets/app_scope.h"
#include "widgets/filter_keys.h"
#include "widgets/glyph_icons.h"
#include "widgets/key_press.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kMaxWidth = 960;

class SurahRow : public QWidget {
  public:
    SurahRow(const SurahInfo &s, QWidget *parent) : QWidget(parent), m_number(s.number) {
        setObjectName(QStringLiteral("surahRow_%1").arg(s.number));
        setAttribute(Qt::WA_Hover);
        KeyPress::makeTappable(this, [this] { open(); });
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(14);
        auto *badge = new QLabel(l10n::number(s.number), this);
        badge->setFixedSize(40, 40);
        badge->setAlignment(Qt::AlignCenter);
        Kit::setBadge(badge, Kit::Role::Primary);
        row->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new QLabel(s.arabicName.toString(), this);
        title->setObjectName(QStringLiteral("surahTitle"));
        Kit::setTextStyle(title, Kit::TextStyle::Headline);
        Kit::setTone(title, Kit::Role::OnSurface);
        // Left to right: English name · ayah count.
        auto *sub = new QLabel(s.englishName.toString() + QStringLiteral(" · ") + l10n::number(s.ayahCount) +
                                   QLatin1Char(' ') + l10n::tr("آيات", "ayahs"),
                               this);
        sub->setObjectName(QStringLiteral("surahSubtitle"));
        Kit::markData(sub);
        sub->setTextFormat(Qt::PlainText);
        sub->setLayoutDirection(Qt::LeftToRight);
        sub->setText(QChar(0x2066) + sub->text() + QChar(0x2069)); // isolated left to right
        Kit::setTextStyle(sub, Kit::TextStyle::Small);
        Kit::setTone(sub, Kit::Role::Muted);
        // Each label on the reading side of the interface, whatever its script.
        const Qt::Alignment side =
            (l10n::isArabic() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
        title->setAlignment(side);
        sub->setAlignment(side);
        texts->addWidget(title);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        row->addWidget(Fa::label(l10n::isArabic() ? Fa::ChevronLeft : Fa::ChevronRight,
                                 Kit::color(Kit::Role::Muted, this), 14, this));
        setAccessibleName(s.arabicName.toString());
    }

    void open() {
        ReaderTarget target;
        target.surah = m_number;
        target.ayah = 1;
        ReaderNavigation::openReader(this, target);
    }

  private:
    int m_number;
};
} // namespace

QList<int> SurahListScreen::filter(const QString &text) {
    return surahsMatching(text);
}

SurahListScreen::SurahListScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("surahListScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(8);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("surahFilter"));
    m_field->setPlaceholderText(l10n::tr("ابحث برقم أو اسم السورة", "Search by surah number or name"));
    m_field->addAction(Fa::icon(Fa::Search, Kit::color(Kit::Role::Muted, this), 16),
                       QLineEdit::LeadingPosition);
    m_field->setClearButtonEnabled(true);
    Kit::setTextStyle(m_field, Kit::TextStyle::Subtitle);
    m_field->setMaximumWidth(kMaxWidth - 32);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(16, 0, 16, 0);
    fieldRow->addWidget(m_field);
    col->addLayout(fieldRow);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("surahListScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("surahListContent"));
    // Rows keep a readable width on wide windows.
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(content);
    column->setMaximumWidth(kMaxWidth);
    centre->addWidget(column);
    auto *list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 8);
    list->setSpacing(0);
    for (const SurahInfo &s : surahTable) {
        auto *row = new SurahRow(s, column);
        list->addWidget(row);
        m_rows << row;
        QWidget *line = Kit::divider(column);
        list->addWidget(line);
        m_dividers << line;
    }
    list->addStretch();
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    col->addWidget(m_scroll, 1);

    m_empty = new QLabel(l10n::tr("لا توجد سورة مطابقة", "No matching surah"), this);
    m_empty->setObjectName(QStringLiteral("noMatchingSurah"));
    m_empty->setAlignment(Qt::AlignCenter);
    Kit::setTextStyle(m_empty, Kit::TextStyle::Subtitle);
    Kit::setTone(m_empty, Kit::Role::Muted);
    col->addWidget(m_empty, 1);

    // Every change of the field's text or selection.
    connect(m_field, &QLineEdit::textChanged, this, &SurahListScreen::_filter);
    connect(m_field, &QLineEdit::selectionChanged, this, &SurahListScreen::_filter);
    _filter();
    setFocusProxy(m_field);
    FilterKeys::attach(
        m_field, [this] { return m_rows; }, [](QWidget *row) { static_cast<SurahRow *>(row)->open(); });
}

QWidget *SurahListScreen::row(int number) const {
    return number >= 1 && number <= m_rows.size() ? m_rows.at(number - 1) : nullptr;
}

void SurahListScreen::_filter() {
    const QList<int> visible = filter(m_field->text());
    if (visible == m_visible && !m_rows.isEmpty())
        return;
    m_visible = visible;
    QList<bool> shown(m_rows.size(), false);
    for (int n : visible)
        shown[n - 1] = true;
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setVisible(shown[i]);
        m_dividers[i]->setVisible(shown[i]);
    }
    // A thin divider separates rows: none after the last one shown.
    if (!visible.isEmpty())
        m_dividers[visible.last() - 1]->hide();
    m_scroll->setVisible(!visible.isEmpty());
    m_empty->setVisible(visible.isEmpty());
}
