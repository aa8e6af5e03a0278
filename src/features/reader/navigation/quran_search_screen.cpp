#include "features/reader/navigation/quran_search_screen.h"

#include "widgets/card.h"

#include "widgets/kit_helpers.h"

#include "core/l10n/l10n.h"
#include "core/reading/surah_table.h"
#include "core/speech/quran_voice_input.h"
#include "core/voice/arabic_normalizer.h"
#include "core/voice/recitation_source.h"
#include "features/reader/navigation/navigation_palette.h"
#include "features/reader/navigation/reader_navigation.h"
#include "surafolio_facade.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/filter_keys.h"
#include "widgets/glyph_icons.h"
#include "widgets/modal_overlay.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kSide = 16; // list margin on both sides
constexpr int kGap = 8;   // between the list's entries
constexpr int kPad = 14;  // inside a result card
constexpr int kPillH = 28;
constexpr int kMaxWidth = 960;  // the results' column on wide windows
constexpr int kScrollRoom = 10; // kept for the scroll bar, shown or not

// A chip's and a pill's surah name, in the interface's language (the ayahs
// themselves stay Arabic).
QString surahLabel(int surah) {
    if (surah >= 1 && surah <= int(surahTable.size())) {
        const SurahInfo &info = surahTable[size_t(surah - 1)];
        return (l10n::isArabic() ? info.arabicName : info.englishName).toString();
    }
    return l10n::tr("سورة ", "Surah ") + l10n::number(surah);
}

// A word as the search compares it: marks removed (the mushaf's too),
// letter forms folded, nothing but Arabic letters kept.
QString searchForm(const QString &word) {
    return ArabicNormalizer::normalize(word).remove(QLatin1Char(' '));
}

} // namespace

QStringList QuranSearchScreen::matchKeys(const QString &query) {
    QStringList keys;
    for (const QString &word : query.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = searchForm(word);
        if (key.size() >= 2 && !keys.contains(key))
            keys << key;
    }
    return keys;
}

QList<std::pair<int, int>> QuranSearchScreen::matchedWords(const QString &text, const QStringList &keys) {
    QList<std::pair<int, int>> out;
    if (keys.isEmpty())
        return out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (!space && start < 0)
            start = i;
        if (space && start >= 0) {
            const QString form = searchForm(text.mid(start, i - start));
            for (const QString &key : keys)
                if (form.contains(key)) {
                    out.append({int(start), int(i - start)});
                    break;
                }
            start = -1;
        }
    }
    return out;
}

// ---------------------------------------------------------------- result list

// The rows of the one scrolling result list: the surah chips, the count
// line, then one row per ayah.
class SearchResultModel : public QAbstractListModel {
  public:
    enum class Kind { Chips, Count, Ayah };
    using QAbstractListModel::QAbstractListModel;

    void set(const QList<AyahModel> *ayahs, const QList<SurahModel> *surahs) {
        beginResetModel();
        m_ayahs = ayahs;
        m_surahs = surahs;
        endResetModel();
    }
    int headerRows() const { return (m_surahs && !m_surahs->isEmpty()) + (m_ayahs && !m_ayahs->isEmpty()); }
    int rowCount(const QModelIndex &parent = {}) const override {
        if (parent.isValid() || !m_ayahs)
            return 0;
        return headerRows() + int(m_ayahs->size());
    }
    Kind kind(int row) const {
        const bool chips = !m_surahs->isEmpty();
        if (chips && row == 0)
            return Kind::Chips;
        if (row == int(chips))
            return Kind::Count;
        return Kind::Ayah;
    }
    const AyahModel &ayah(int row) const { return m_ayahs->at(row - headerRows()); }
    const QList<SurahModel> &surahs() const { return *m_surahs; }
    int ayahCount() const { return int(m_ayahs->size()); }
    QVariant data(const QModelIndex &index, int role) const override {
        if (role != Qt::AccessibleTextRole || !index.isValid())
            return {};
        if (kind(index.row()) == Kind::Chips) {
            QStringList names;
            for (const SurahModel &s : *m_surahs)
                names << surahLabel(s.surahNumber);
            return names.join(QStringLiteral(", "));
        }
        if (kind(index.row()) != Kind::Ayah)
            return {};
        const AyahModel &a = ayah(index.row());
        return surahLabel(a.surahNumber) + QStringLiteral(" · ") + l10n::number(a.ayahNumber);
    }

  private:
    const QList<AyahModel> *m_ayahs = nullptr;
    const QList<SurahModel> *m_surahs = nullptr;
};

// Draws the result rows itself: thousands of ayahs are listed, and only
// those in view are measured and painted.
class SearchResultDelegate : public QStyledItemDelegate {
  public:
    SearchResultDelegate(SearchResultModel *model, QListView *view)
        : QStyledItemDelegate(view), m_model(model), m_view(view) {}

    std::function<void(int surahIndex)> onChip;
    // The searched words: the words of a result that hold one are marked.
    QStringList keys;

    void forget() { m_heights.clear(); }

    // The column the rows are drawn in: the same whether the scroll bar shows
    // or not, so a row's measured height fits its drawing.
    QRect column(const QRect &row) const {
        const int avail = std::max(0, m_view->width() - 2 * m_view->frameWidth() - kScrollRoom);
        const int w = std::min(avail, kMaxWidth);
        return QRect((avail - w) / 2, row.top(), w, row.height());
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        const QRect col = column(QRect());
        const int w = col.width();
        if (w != m_width) {
            m_width = w;
            m_heights.clear();
        }
        const int row = index.row();
        // As wide as the list, so a tap anywhere on the row reaches it.
        const int rowWidth = col.right() + 1 + col.left();
        if (auto it = m_heights.constFind(row); it != m_heights.cend())
            return {rowWidth, *it};
        int h = 0;
        switch (m_model->kind(row)) {
        case SearchResultModel::Kind::Chips: {
            const auto rects = chipRects(col);
            h = rects.isEmpty() ? 0 : rects.last().bottom() + 1;
            h += kGap;
            break;
        }
        case SearchResultModel::Kind::Count:
            h = QFontMetrics(font(13, 700)).height() + kGap;
            break;
        case SearchResultModel::Kind::Ayah:
            h = kPad + kPillH + 10 + textHeight(m_model->ayah(row).text, w - 2 * kSide - 2 * kPad) + kPad +
                kGap;
            break;
        }
        m_heights.insert(row, h);
        return {rowWidth, h};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const int row = index.row();
        switch (m_model->kind(row)) {
        case SearchResultModel::Kind::Chips:
            paintChips(p, column(option.rect), option.state & QStyle::State_HasFocus);
            break;
        case SearchResultModel::Kind::Count:
            paintCount(p, column(option.rect));
            break;
        case SearchResultModel::Kind::Ayah:
            paintAyah(p, column(option.rect), m_model->ayah(row), option.state & QStyle::State_MouseOver,
                      option.state & QStyle::State_HasFocus);
            break;
        }
        p->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override {
        if (event->type() != QEvent::MouseButtonRelease ||
            m_model->kind(index.row()) != SearchResultModel::Kind::Chips)
            return false;
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        const auto rects = chipRects(column(option.rect));
        for (int i = 0; i < rects.size(); ++i)
            if (rects.at(i).contains(pos)) {
                if (onChip)
                    onChip(i);
                return true;
            }
        return false;
    }

    // The chips' places inside a chips row drawn in the column rect (the caption first).
    QList<QRect> chipRects(const QRect &rect) const {
        QList<QRect> out;
        const bool rtl = l10n::isArabic();
        const QFontMetrics caption(font(13, 700));
        const QFontMetrics fm(font(14, 700));
        const int left = rect.left() + kSide, right = rect.right() - kSide;
        int y = rect.top() + caption.height() + 8;
        int x = 0; // used width on the current line
        const int chipH = 36;
        for (const SurahModel &s : m_model->surahs()) {
            const int cw = 12 + 16 + 6 + fm.horizontalAdvance(surahLabel(s.surahNumber)) + 14;
            if (x > 0 && x + cw > right - left) {
                x = 0;
                y += chipH + 8;
            }
            out << (rtl ? QRect(right - x - cw + 1, y, cw, chipH) : QRect(left + x, y, cw, chipH));
            x += cw + 8;
        }
        return out;
    }

  private:
    QFont font(double px, int weight) const { return scaledFont(m_view, px, weight); }

    // marks: formats that change no metrics (set before the lines are laid out).
    QTextLayout *layoutFor(const QString &text, int width,
                           const QList<QTextLayout::FormatRange> &marks = {}) const {
        auto *layout = new QTextLayout(text, font(20, 600));
        layout->setFormats(marks);
        QTextOption opt(Qt::AlignRight | Qt::AlignAbsolute);
        opt.setTextDirection(Qt::RightToLeft);
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(opt);
        layout->setCacheEnabled(true);
        const qreal lineH = lineHeight();
        layout->beginLayout();
        qreal y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(qMax(40, width));
            // Centre the glyphs within the taller line.
            line.setPosition(QPointF(0, y + (lineH - line.height()) / 2));
            y += lineH;
        }
        layout->endLayout();
        return layout;
    }
    qreal lineHeight() const { return QFontInfo(font(20, 600)).pixelSize() * 1.9; }
    int textHeight(const QString &text, int width) const {
        std::unique_ptr<QTextLayout> layout(layoutFor(text, width));
        return int(std::ceil(layout->lineCount() * lineHeight()));
    }

    // focused: the row holds the keyboard; Return opens its first chip, which wears the ring.
    void paintChips(QPainter *p, const QRect &rect, bool focused) const {
        const bool rtl = l10n::isArabic();
        const QColor primary = Kit::theme(m_view).scheme.primary;
        p->setFont(font(13, 700));
        p->setPen(Kit::color(Kit::Role::Muted, m_view));
        const QFontMetrics caption(p->font());
        p->drawText(QRect(rect.left() + kSide, rect.top(), rect.width() - 2 * kSide, caption.height()),
                    (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter,
                    l10n::tr("سور مطابقة", "Matching surahs"));
        const auto rects = chipRects(rect);
        QColor tint = primary;
        tint.setAlphaF(0.10);
        p->setFont(font(14, 700));
        for (int i = 0; i < rects.size(); ++i) {
            const QRect r = rects.at(i);
            QPainterPath path;
            path.addRoundedRect(QRectF(r), 18, 18);
            p->fillPath(path, tint);
            if (focused && i == 0) {
                p->setPen(QPen(Kit::color(Kit::Role::Primary, m_view), 2));
                p->drawPath(path);
            }
            const QRect icon = rtl ? QRect(r.right() - 12 - 16 + 1, r.center().y() - 8, 16, 16)
                                   : QRect(r.left() + 12, r.center().y() - 8, 16, 16);
            p->drawPixmap(icon, Fa::pixmap(Fa::Book, primary, 16));
            p->setPen(primary);
            const QRect text = rtl ? QRect(r.left() + 14, r.top(), r.width() - 14 - 34, r.height())
                                   : QRect(r.left() + 34, r.top(), r.width() - 14 - 34, r.height());
            p->drawText(text, Qt::AlignCenter, surahLabel(m_model->surahs().at(i).surahNumber));
        }
    }

    void paintCount(QPainter *p, const QRect &rect) const {
        p->setFont(font(13, 700));
        p->setPen(Kit::color(Kit::Role::Muted, m_view));
        const QString n = l10n::number(m_model->ayahCount());
        p->drawText(QRect(rect.left() + kSide, rect.top(), rect.width() - 2 * kSide, rect.height() - kGap),
                    (l10n::isArabic() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                        Qt::AlignVCenter,
                    n + l10n::tr(" نتيجة في الآيات", " results in ayahs"));
    }

    void paintAyah(QPainter *p, const QRect &rect, const AyahModel &a, bool hover, bool focused) const {
        const bool rtl = l10n::isArabic();
        const QRect card(rect.left() + kSide, rect.top(), rect.width() - 2 * kSide, rect.height() - kGap);
        QPainterPath path;
        path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p->fillPath(path, Kit::color(Kit::Role::SurfaceContainer, m_view));
        QColor border = Kit::theme(m_view).scheme.outlineVariant;
        if (hover)
            border = QColor::fromRgba(AppTheme::kBrandGold);
        // The result Return opens, reached by the keyboard: the kit's focus ring.
        if (focused)
            border = Kit::color(Kit::Role::Primary, m_view);
        p->setPen(QPen(border, focused ? 2 : 1));
        p->drawPath(path);

        // The pill: surah name · ayah number.
        p->setFont(font(13, 700));
        const QString pillText =
            surahLabel(a.surahNumber) + QStringLiteral(" · ") + l10n::number(a.ayahNumber);
        const int pw = QFontMetrics(p->font()).horizontalAdvance(pillText) + 24;
        const QRect pill = rtl ? QRect(card.right() - kPad - pw + 1, card.top() + kPad, pw, kPillH)
                               : QRect(card.left() + kPad, card.top() + kPad, pw, kPillH);
        QLinearGradient g(pill.topLeft(), pill.topRight());
        g.setColorAt(0, QColor::fromRgba(NavigationPalette::kResultPillFrom));
        g.setColorAt(1, QColor::fromRgba(NavigationPalette::kResultPillTo));
        QPainterPath pillPath;
        pillPath.addRoundedRect(QRectF(pill), kPillH / 2.0, kPillH / 2.0);
        p->fillPath(pillPath, g);
        p->setPen(NavigationPalette::onBrandGradient());
        p->drawText(pill, Qt::AlignCenter, pillText);
        const QRect chevron = rtl ? QRect(card.left() + kPad, pill.center().y() - 7, 14, 14)
                                  : QRect(card.right() - kPad - 14 + 1, pill.center().y() - 7, 14, 14);
        p->drawPixmap(chevron, Fa::pixmap(rtl ? Fa::ChevronLeft : Fa::ChevronRight,
                                          Kit::color(Kit::Role::Muted, m_view), 14));

        const int textW = card.width() - 2 * kPad;
        // The matched words, marked without changing the line breaks: a tint
        // behind them and the primary colour, same face and weight.
        const QColor primary = Kit::color(Kit::Role::Primary, m_view);
        QList<QTextLayout::FormatRange> marks;
        for (const auto &[from, length] : QuranSearchScreen::matchedWords(a.text, keys)) {
            QTextLayout::FormatRange mark;
            mark.start = from;
            mark.length = length;
            mark.format.setBackground(Kit::alpha(primary, 0.16));
            mark.format.setForeground(primary);
            marks << mark;
        }
        std::unique_ptr<QTextLayout> layout(layoutFor(a.text, textW, marks));
        p->setPen(Kit::theme(m_view).scheme.onSurface);
        layout->draw(p, QPointF(card.left() + kPad, pill.bottom() + 1 + 10));
    }

    SearchResultModel *m_model;
    QListView *m_view;
    mutable int m_width = -1;
    mutable QHash<int, int> m_heights;
};

// ---------------------------------------------------------------- screen

QuranSearchScreen::QuranSearchScreen(QWidget *parent) : QuranSearchScreen(Voice{}, parent) {}

QuranSearchScreen::QuranSearchScreen(Voice voice, QWidget *parent)
    : QWidget(parent), m_voice(std::move(voice)) {
    setObjectName(QStringLiteral("quranSearchScreen"));
    if (!m_voice.whisperAvailable)
        m_voice.whisperAvailable = [] { return QuranVoiceInput::whisperAvailable(); };
    if (!m_voice.makeInput)
        m_voice.makeInput = [] { return std::make_unique<QuranVoiceInput>(); };
    const bool rtl = l10n::isArabic();
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const QColor muted = Kit::color(Kit::Role::Muted, this);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(10);

    auto *box = new Card(this);
    box->setObjectName(QStringLiteral("searchBox"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 4, 8, 4);
    row->setSpacing(6);
    row->addWidget(Fa::label(Fa::Search, muted, 16, box));
    m_field = new QLineEdit(box);
    m_field->setObjectName(QStringLiteral("quranSearchField"));
    m_field->setPlaceholderText(l10n::tr("اكتب كلمة أو جزءًا من آية…", "Type a word or part of an ayah…"));
    m_field->setFrame(false);
    m_field->setProperty("kitBare", true);
    Kit::setTextStyle(m_field, Kit::TextStyle::Subtitle);
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText);
    row->addWidget(m_field, 1);
    const auto tool = [box](const char *name) {
        auto *b = new QToolButton(box);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setIconSize(QSize(18, 18));
        b->setFixedSize(36, 36);
        return b;
    };
    m_clear = tool("clearQuery");
    m_clear->setIcon(Fa::icon(Fa::Times, muted, 18));
    m_clear->setAccessibleName(l10n::tr("مسح", "Clear"));
    m_clear->hide();
    row->addWidget(m_clear);
    m_ring = new BusyIndicator(box); // while the on-device model transcribes
    m_ring->setObjectName(QStringLiteral("transcribingRing"));
    m_ring->hide();
    row->addWidget(m_ring);
    m_mic = tool("voiceSearch");
    row->addWidget(m_mic);
    box->setMaximumWidth(kMaxWidth - 2 * kSide);
    auto *boxRow = new QHBoxLayout;
    boxRow->setContentsMargins(kSide, 0, kSide, 0);
    boxRow->addWidget(box);
    col->addLayout(boxRow);

    m_stack = new QStackedWidget(this);
    const auto message = [this](char16_t glyph, const QString &title, const QString &sub, const char *name) {
        auto *page = new QWidget(m_stack);
        page->setObjectName(QString::fromLatin1(name));
        auto *v = new QVBoxLayout(page);
        v->setContentsMargins(32, 32, 32, 32);
        v->setSpacing(8);
        v->addStretch();
        QColor iconTint = Kit::iconColor(QColor::fromRgba(AppTheme::kBrandViolet), this);
        iconTint.setAlphaF(0.55);
        v->addWidget(Fa::label(glyph, iconTint, 54, page), 0, Qt::AlignHCenter);
        v->addSpacing(6);
        for (const auto &[text, style, role] :
             {std::tuple{title, Kit::TextStyle::Title, Kit::Role::OnSurface},
              std::tuple{sub, Kit::TextStyle::Body, Kit::Role::Muted}}) {
            if (text.isEmpty())
                continue;
            QLabel *l = Kit::textLabel(text, style, role, page);
            l->setAlignment(Qt::AlignCenter);
            v->addWidget(l);
        }
        v->addStretch(2);
        return page;
    };
    m_stack->addWidget(message(
        Fa::Search, l10n::tr("ابحث عن أي كلمة في القرآن الكريم", "Search for any word in the Holy Quran"),
        l10n::tr("اكتب حرفين على الأقل لبدء البحث", "Type at least two letters to start searching"),
        "searchHint"));
    // A word in another language finds nothing: the note says what is searched.
    m_stack->addWidget(message(
        Fa::SearchMinus, l10n::tr("لا توجد نتائج", "No results"),
        l10n::tr("يجري البحث في نص القرآن العربي، فاكتب كلمة عربية من الآية.",
                 "The search runs over the Arabic text of the Quran: type an Arabic word of the ayah."),
        "searchEmpty"));

    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("searchResults"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Reached from the field by Down or Tab; a click leaves the keyboard in the field.
    m_list->setFocusPolicy(Qt::TabFocus);
    m_list->setMouseTracking(true);
    m_list->setResizeMode(QListView::Adjust);
    // Only the first rows are measured before the list shows.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(40);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_model = new SearchResultModel(m_list);
    m_model->set(&m_ayahResults, &m_surahResults);
    m_delegate = new SearchResultDelegate(m_model, m_list);
    m_delegate->onChip = [this](int i) {
        if (i >= 0 && i < m_surahResults.size())
            _openSurah(m_surahResults.at(i));
    };
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && m_model->kind(index.row()) == SearchResultModel::Kind::Ayah)
            _open(m_model->ayah(index.row()));
    });
    m_field->installEventFilter(this);
    m_stack->addWidget(m_list);
    col->addWidget(m_stack, 1);

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this] { _run(m_field->text().trimmed()); });
    connect(m_field, &QLineEdit::textChanged, this, &QuranSearchScreen::_onChanged);
    connect(m_clear, &QToolButton::clicked, m_field, &QLineEdit::clear);
    connect(m_mic, &QToolButton::clicked, this, [this] { _toggleVoice(); });

    refreshMic();
    refresh();
    setFocusProxy(m_field);
    QTimer::singleShot(0, m_field, qOverload<>(&QWidget::setFocus));
}

QuranSearchScreen::~QuranSearchScreen() {
    m_debounce->stop();
    if (m_listening && !m_voiceInput) {
        try {
            speech().stop();
        } catch (...) {
        }
    }
    if (m_voiceInput) {
        // The capture is cancelled (its file deleted) after the screen is gone.
        [](std::unique_ptr<QuranVoiceInput> input) -> QCoro::Task<> {
            co_await input->cancel();
            co_await input->dispose();
        }(std::move(m_voiceInput));
    }
}

SystemSpeechRecognizer &QuranSearchScreen::speech() const {
    return m_voice.speech ? *m_voice.speech : SystemSpeechRecognizer::instance();
}

QStringList QuranSearchScreen::markedKeys() const {
    return m_delegate->keys;
}

bool QuranSearchScreen::debouncePending() const {
    return m_debounce->isActive();
}

QuranSearchScreen::View QuranSearchScreen::view() const {
    if (!m_searched)
        return View::Hint;
    return m_ayahResults.isEmpty() && m_surahResults.isEmpty() ? View::Empty : View::Results;
}

void QuranSearchScreen::_onChanged(const QString &text) {
    m_debounce->stop();
    m_clear->setVisible(!text.isEmpty());
    const QString query = text.trimmed();
    if (query.size() >= 2) {
        m_debounce->start();
        return;
    }
    m_ayahResults.clear();
    m_surahResults.clear();
    m_searched = false;
    refresh();
}

void QuranSearchScreen::_run(const QString &query) {
    QString normalized = ArabicNormalizer::stripDiacritics(query);
    if (normalized.isEmpty())
        normalized = query;
    Surafolio &facade = Surafolio::instance();
    QList<AyahModel> ayahs;
    try {
        ayahs = facade.search(normalized);
        if (ayahs.isEmpty() && normalized != query)
            ayahs = facade.search(query);
    } catch (...) {
        ayahs.clear();
    }
    QList<SurahModel> surahs;
    try {
        surahs = facade.surahSearch(normalized).mid(0, kMaxSurahs);
    } catch (...) {
        surahs.clear();
    }
    m_ayahResults = std::move(ayahs);
    m_surahResults = std::move(surahs);
    m_searched = true;
    m_delegate->keys = matchKeys(normalized);
    refresh();
}

void QuranSearchScreen::refresh() {
    m_delegate->forget();
    m_model->set(&m_ayahResults, &m_surahResults);
    switch (view()) {
    case View::Hint:
        m_stack->setCurrentIndex(0);
        break;
    case View::Empty:
        m_stack->setCurrentIndex(1);
        break;
    case View::Results:
        m_stack->setCurrentIndex(2);
        m_list->scrollToTop();
        break;
    }
}

void QuranSearchScreen::refreshMic() {
    m_ring->setVisible(m_transcribing);
    m_mic->setVisible(!m_transcribing);
    const QColor fg =
        m_listening ? QColor::fromRgba(AppTheme::kBrandViolet) : Kit::color(Kit::Role::Muted, this);
    m_mic->setIcon(Fa::icon(m_listening ? Fa::Stop : Fa::Microphone,
                            Kit::isDark(this) && m_listening
                                ? Kit::iconColor(QColor::fromRgba(AppTheme::kBrandViolet), this)
                                : fg,
                            18));
    const QString tip =
        m_listening ? l10n::tr("اضغط للإيقاف", "Tap to stop") : l10n::tr("بحث صوتي", "Voice search");
    m_mic->setToolTip(tip);
    m_mic->setAccessibleName(tip);
}

// The rows the keyboard stops at: the ayah results, and the surah chips'
// row, which Return opens at its first surah.
int QuranSearchScreen::keyRow(int from, int step) const {
    for (int row = from + step; row >= 0 && row < m_model->rowCount(); row += step)
        if (m_model->kind(row) != SearchResultModel::Kind::Count)
            return row;
    return -1;
}

bool QuranSearchScreen::openRow(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return false;
    if (m_model->kind(row) == SearchResultModel::Kind::Ayah) {
        _open(m_model->ayah(row));
        return true;
    }
    if (m_model->kind(row) == SearchResultModel::Kind::Chips && !m_surahResults.isEmpty()) {
        _openSurah(m_surahResults.first());
        return true;
    }
    return false;
}

bool QuranSearchScreen::searchKey(QObject *watched, QKeyEvent *key) {
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == m_field) {
        if (enter) {
            // No waiting for the pause after typing; the first result takes the keyboard.
            if (m_debounce->isActive()) {
                m_debounce->stop();
                _run(m_field->text().trimmed());
            }
        } else if (key->key() != Qt::Key_Down) {
            return false;
        }
        const int first = view() == View::Results ? keyRow(-1, 1) : -1;
        if (first < 0)
            return enter;
        m_list->setCurrentIndex(m_model->index(first));
        m_list->scrollTo(m_model->index(first));
        m_list->setFocus(Qt::TabFocusReason);
        return true;
    }
    const int row = m_list->currentIndex().row();
    if (enter)
        return openRow(row);
    // Tab walks the results one by one as Down does, and goes on past the
    // last one (Shift+Tab before the first) to the rest of the screen.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const int next = keyRow(row, key->key() == Qt::Key_Backtab ? -1 : 1);
        if (next < 0)
            return false;
        m_list->setCurrentIndex(m_model->index(next));
        m_list->scrollTo(m_model->index(next));
        return true;
    }
    if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
        const int next = keyRow(row, key->key() == Qt::Key_Down ? 1 : -1);
        if (next >= 0) {
            m_list->setCurrentIndex(m_model->index(next));
            m_list->scrollTo(m_model->index(next));
        } else if (key->key() == Qt::Key_Up) {
            m_field->setFocus(Qt::TabFocusReason);
        }
        return true;
    }
    // Typing goes on in the field.
    return FilterKeys::typeOn(m_field, key);
}

bool QuranSearchScreen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && (watched == m_field || watched == m_list) &&
        searchKey(watched, static_cast<QKeyEvent *>(event)))
        return true;
    // Reached by Tab, the results mark their first: Return opens it, the arrows walk on.
    if (watched == m_list && event->type() == QEvent::FocusIn && !m_list->currentIndex().isValid() &&
        view() == View::Results) {
        const int first = keyRow(-1, 1);
        if (first >= 0) {
            m_list->setCurrentIndex(m_model->index(first));
            m_list->scrollTo(m_model->index(first));
        }
    }
    // A list flowing top to bottom lays out again only when its height
    // changes; rows are measured for a width, so a new width needs it too.
    if (watched == m_list && event->type() == QEvent::Resize) {
        const auto *e = static_cast<QResizeEvent *>(event);
        if (e->size().width() != e->oldSize().width()) {
            m_delegate->forget();
            m_list->doItemsLayout();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuranSearchScreen::_open(const AyahModel &ayah) {
    ReaderTarget target;
    target.surah = ayah.surahNumber;
    target.ayah = ayah.ayahNumber;
    ReaderNavigation::openReader(this, target);
}

void QuranSearchScreen::_openSurah(const SurahModel &surah) {
    ReaderTarget target;
    target.surah = surah.surahNumber;
    target.ayah = 1;
    ReaderNavigation::openReader(this, target);
}

QRect QuranSearchScreen::surahChipRect(int i) const {
    if (view() != View::Results || m_surahResults.isEmpty())
        return {};
    const QRect row = m_list->visualRect(m_model->index(0));
    const auto rects = m_delegate->chipRects(m_delegate->column(row));
    return i >= 0 && i < rects.size() ? rects.at(i) : QRect();
}

void QuranSearchScreen::setVoiceText(const QString &text) {
    // Replaces what was typed; the caret goes to the end.
    m_field->setText(text);
    m_field->setCursorPosition(int(text.size()));
}

QCoro::Task<> QuranSearchScreen::_toggleVoice() {
    if (m_voiceBusy)
        co_return;
    m_voiceBusy = true;
    QPointer<QuranSearchScreen> self(this);
    try {
        co_await toggleVoiceSteps();
    } catch (const std::exception &e) {
        qWarning("[voice-search] toggle failed: %s", e.what());
    } catch (...) {
    }
    if (self) {
        self->m_voiceBusy = false;
        self->refreshMic();
    }
}

QCoro::Task<> QuranSearchScreen::toggleVoiceSteps() {
    QPointer<QuranSearchScreen> self(this);
    // Stop and transcribe the on-device capture.
    if (m_voiceInput) {
        std::unique_ptr<QuranVoiceInput> input = std::move(m_voiceInput);
        m_listening = false;
        m_transcribing = true;
        refreshMic();
        const std::optional<QString> text = co_await input->stopAndTranscribe();
        co_await input->dispose();
        input.reset();
        if (!self)
            co_return;
        m_transcribing = false;
        refreshMic();
        const QString heard = text.value_or(QString()).trimmed();
        if (!heard.isEmpty())
            setVoiceText(heard);
        else
            showSnackBar(this, l10n::tr("لم نتبيّن ما قلته، حاول مجدداً.", "Didn't catch that, try again."));
        co_return;
    }
    SystemSpeechRecognizer &recognizer = speech();
    // The system recogniser is listening: stop it.
    if (m_listening) {
        try {
            QFuture<void> stopped = recognizer.stop();
            co_await stopped;
        } catch (...) {
        }
        if (self) {
            m_listening = false;
            refreshMic();
        }
        co_return;
    }
    // Start: the on-device model first.
    QFuture<bool> available = m_voice.whisperAvailable();
    const bool modelReady = co_await available;
    if (!self)
        co_return;
    if (modelReady) {
        std::unique_ptr<QuranVoiceInput> input = m_voice.makeInput();
        const bool started = co_await input->startRecording();
        if (!self) {
            co_await input->cancel();
            co_await input->dispose();
            co_return;
        }
        if (started) {
            m_voiceInput = std::move(input);
            m_listening = true;
            refreshMic();
            co_return;
        }
        co_await input->dispose();
        if (!self)
            co_return;
    }
    // Otherwise the operating system's recogniser.
    // Named, not temporaries of the awaited expression: each copy of the
    // guard must be destroyed exactly once.
    const auto onError = [self](const SystemSpeechRecognizer::Error &) {
        if (self) {
            self->m_listening = false;
            self->refreshMic();
        }
    };
    const auto onStatus = [self](const QString &status) {
        if (self && (status == QLatin1String("done") || status == QLatin1String("notListening"))) {
            self->m_listening = false;
            self->refreshMic();
        }
    };
    bool ready = false;
    try {
        QFuture<bool> init = recognizer.initialize(onError, onStatus);
        ready = co_await init;
    } catch (...) {
        ready = false;
    }
    if (!self)
        co_return;
    if (!ready || !recognizer.isAvailable()) {
        showSnackBar(this, l10n::tr("البحث الصوتي غير متاح على هذا الجهاز.",
                                    "Voice search is not available on this device."));
        co_return;
    }
    if (!m_speechLocale) {
        QStringList locales;
        try {
            locales = recognizer.locales();
        } catch (...) {
            locales.clear();
        }
        for (const QString &id : std::as_const(locales))
            if (id.toLower().startsWith(QLatin1String("ar"))) {
                m_speechLocale = id;
                break;
            }
        if (!m_speechLocale)
            m_speechLocale = locales.isEmpty() ? QStringLiteral("ar_SA") : locales.first();
    }
    SystemSpeechRecognizer::ListenOptions options;
    options.localeId = *m_speechLocale;
    options.partialResults = true;
    options.listenMode = QStringLiteral("search");
    options.listenForSeconds = 30;
    options.pauseForSeconds = 3;
    options.cancelOnError = true;
    m_listening = true;
    refreshMic();
    try {
        recognizer.listen(
            [self](const QStringList &alternates, bool final) {
                if (!self)
                    return;
                const QString words = alternates.isEmpty() ? QString() : alternates.first().trimmed();
                if (!words.isEmpty())
                    self->setVoiceText(words);
                if (final) {
                    self->m_listening = false;
                    self->refreshMic();
                }
            },
            options);
    } catch (...) {
        m_listening = false;
        refreshMic();
    }
}
