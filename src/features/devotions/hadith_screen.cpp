#include "features/devotions/hadith_screen.h"

#include "features/devotions/devotions_palette.h"

#include "widgets/card.h"
#include "widgets/kit_helpers.h"
#include "widgets/scroll_column.h"

#include "core/clock/app_clock.h"
#include "core/hadith/hadith_favorites.h"
#include "core/l10n/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/list_models.h"
#include "widgets/modal_overlay.h"
#include "widgets/row_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The centred icon, title and message of an empty list.
QWidget *emptyState(QWidget *parent, char16_t icon, const QString &title, const QString &message) {
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("emptyState"));
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(24, 40, 24, 40);
    col->setSpacing(10);
    col->addStretch();
    col->addWidget(new GlyphLabel(icon, Kit::Role::OutlineVariant, 64, w), 0, Qt::AlignHCenter);
    col->addWidget(Kit::textLabel(title, Kit::TextStyle::Title, Kit::Role::OnSurface, Qt::AlignCenter, w));
    col->addWidget(Kit::textLabel(message, Kit::TextStyle::Body, Kit::Role::Muted, Qt::AlignCenter, w));
    col->addStretch();
    return w;
}

char16_t collectionIcon(const QString &id) {
    static const QHash<QString, char16_t> icons{
        {QStringLiteral("forty"), Fa::Bookmark},  {QStringLiteral("faith"), Fa::University},
        {QStringLiteral("prayer"), Fa::Clock},    {QStringLiteral("akhlaq"), Fa::Leaf},
        {QStringLiteral("dhikr"), Fa::Heart},     {QStringLiteral("mercy"), Fa::HandshakeOutline},
        {QStringLiteral("patience"), Fa::Shield}, {QStringLiteral("virtues"), Fa::Star},
    };
    return icons.value(id, Fa::Book);
}

QString countText(int n, const QString &arSuffix, const QString &enSuffix) {
    return l10n::number(n) + l10n::tr(arSuffix, enSuffix);
}
} // namespace

std::function<void(QWidget *, const QString &, const QString &)> HadithCard::share =
    [](QWidget *context, const QString &text, const QString &) {
        QApplication::clipboard()->setText(text);
        showSnackBar(context, l10n::tr(QStringLiteral("نُسخ الحديث، ألصقه حيث تشاء."),
                                       QStringLiteral("The hadith was copied; paste it where you like.")));
    };

std::function<QDateTime()> HadithScreen::clock = [] { return Clock::app().localNow(); };

HadithCard::HadithCard(const HadithEntry &entry, bool highlighted, bool showCollection, QWidget *parent)
    : QWidget(parent), m_entry(entry) {
    setObjectName(QStringLiteral("hadithCard"));
    const Hadith &h = *entry.hadith;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new Card(this);
    card->setObjectName(QStringLiteral("devCard"));
    card->column()->setContentsMargins(16, 14, 16, 14);
    if (highlighted)
        card->setTint(Kit::color(Kit::Role::BrandGold, this));
    card->setLayoutDirection(Qt::RightToLeft);
    outer->addWidget(card);

    auto *head = new QHBoxLayout;
    if (h.number) {
        m_number = new QLabel(l10n::number(*h.number), card);
        m_number->setObjectName(QStringLiteral("numberBadge"));
        m_number->setAlignment(Qt::AlignCenter);
        Kit::setBadge(m_number, Kit::Role::Primary, true);
        head->addWidget(m_number);
    }
    if (showCollection) {
        auto *pill = Kit::badge(entry.collection->title, Kit::Role::Primary, card);
        pill->setObjectName(QStringLiteral("collectionPill"));
        pill->setMaximumWidth(260);
        head->addWidget(pill);
    }
    head->addStretch();
    head->addWidget(Fa::label(Fa::QuoteLeft, QColor::fromRgba(AppTheme::kBrandGold), 18, card));
    card->column()->addLayout(head);

    auto *text = Kit::textLabel(h.text, highlighted ? Kit::TextStyle::Headline : Kit::TextStyle::Title,
                                Kit::Role::OnSurface, Qt::AlignRight, card);
    text->setObjectName(QStringLiteral("hadithText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    card->column()->addWidget(text);
    card->column()->addWidget(Kit::divider(card));
    auto addRow = [&](char16_t icon, const QString &t, Kit::TextStyle style, Kit::Role tone) {
        auto *row = new QHBoxLayout;
        row->addWidget(Fa::label(icon, Kit::color(tone, this), 14, card), 0, Qt::AlignTop);
        row->addWidget(Kit::textLabel(t, style, tone, card), 1);
        card->column()->addLayout(row);
    };
    addRow(Fa::User, h.narrator, Kit::TextStyle::Body, Kit::Role::Muted);
    addRow(Fa::Check, h.source, Kit::TextStyle::BodyStrong, Kit::Role::Primary);
    if (h.note) {
        auto *box = new Card(card);
        box->setTint(Kit::color(Kit::Role::BrandGold, this));
        box->setRadius(10);
        auto *br = new QHBoxLayout(box);
        br->addWidget(new GlyphLabel(Fa::Lightbulb, Kit::Role::BrandGold, 14, box), 0, Qt::AlignTop);
        br->addWidget(Kit::textLabel(*h.note, Kit::TextStyle::Body, Kit::Role::OnSurface, box), 1);
        card->column()->addWidget(box);
    }
    auto *actions = new QHBoxLayout;
    m_save = new QPushButton(card);
    m_save->setObjectName(QStringLiteral("saveHadith"));
    m_save->setFlat(true);
    m_save->setCursor(Qt::PointingHandCursor);
    m_share = new QPushButton(Fa::icon(Fa::ShareAlt, Kit::color(Kit::Role::Primary, this), 16),
                              l10n::tr(QStringLiteral("مشاركة"), QStringLiteral("Share")), card);
    m_share->setObjectName(QStringLiteral("shareHadith"));
    m_share->setFlat(true);
    m_share->setCursor(Qt::PointingHandCursor);
    actions->addWidget(m_save);
    actions->addWidget(m_share);
    actions->addStretch();
    card->column()->addLayout(actions);

    connect(m_save, &QPushButton::clicked, this, [this] {
        // A failed write is undone by the store; only a card still shown says so.
        const QPointer<HadithCard> self(this);
        const bool ok = HadithFavorites::instance().toggle(m_entry.key);
        if (!ok && self)
            showSnackBar(self, l10n::tr(QStringLiteral("تعذّر حفظ الحديث."),
                                        QStringLiteral("Could not save the hadith.")));
    });
    connect(m_share, &QPushButton::clicked, this,
            [this] { share(this, HadithSearch::shareText(*m_entry.hadith), HadithSearch::shareSubject()); });
    connect(&HadithFavorites::instance(), &HadithFavorites::changed, this, &HadithCard::refreshSave);
    refreshSave();
}

void HadithCard::refreshSave() {
    const bool saved = HadithFavorites::instance().isSaved(m_entry.key);
    const QColor gold = QColor::fromRgba(DevotionsPalette::kSavedStar);
    m_save->setIcon(
        Fa::icon(saved ? Fa::Star : Fa::StarOutline, saved ? gold : Kit::theme(this).scheme.primary, 16));
    m_save->setText(saved ? l10n::tr(QStringLiteral("محفوظ"), QStringLiteral("Saved"))
                          : l10n::tr(QStringLiteral("حفظ"), QStringLiteral("Save")));
}

HadithScreen::HadithScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hadithScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    HadithFavorites::instance().load();
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("hadithTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->setUsesScrollButtons(true);
    for (const auto &[ar, en] :
         {std::pair{"حديث اليوم", "Hadith of the Day"}, std::pair{"المجموعات", "Collections"},
          std::pair{"بحث", "Search"}, std::pair{"المحفوظة", "Saved"}})
        m_tabs->addTab(l10n::tr(QString::fromUtf8(ar), QString::fromUtf8(en)));
    auto *tabRow = new QHBoxLayout;
    tabRow->addStretch();
    tabRow->addWidget(m_tabs);
    tabRow->addStretch();
    lay->addLayout(tabRow);
    m_stack = new QStackedWidget(this);
    lay->addWidget(m_stack, 1);
    m_pages = {buildDaily(), buildCollections(), buildSearch(), buildSaved()};
    for (QWidget *p : std::as_const(m_pages))
        m_stack->addWidget(p);
    connect(m_tabs, &QTabBar::currentChanged, m_stack, &QStackedWidget::setCurrentIndex);
    connect(&HadithFavorites::instance(), &HadithFavorites::changed, this, [this] {
        // After the current click has finished: the saved tab may delete the
        // very card whose button sent it.
        QTimer::singleShot(0, this, &HadithScreen::refreshSaved);
    });
}

void HadithScreen::showTab(int tab) {
    m_tabs->setCurrentIndex(tab);
}

QWidget *HadithScreen::buildDaily() {
    auto *page = ScrollColumn::overArt(this);
    const auto entry = HadithLibrary::dailyEntry(clock());
    auto *head = new QHBoxLayout;
    head->addStretch();
    head->addWidget(Fa::label(Fa::Star, QColor::fromRgba(AppTheme::kBrandGold), 18, page));
    head->addWidget(
        Kit::textLabel(l10n::tr(QStringLiteral("حديثُ اليوم"), QStringLiteral("Hadith of the Day")),
                       Kit::TextStyle::Title, Kit::Role::OnSurface, page));
    head->addStretch();
    page->column()->addLayout(head);
    if (entry)
        page->column()->addWidget(new HadithCard(*entry, true, false, page));
    page->column()->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("يتجدّد كل يوم بإذن الله — ") +
                                                          l10n::number(HadithLibrary::totalHadithCount()) +
                                                          QStringLiteral(" حديثًا صحيحًا في التطبيق"),
                                                      QStringLiteral("Renewed daily, God willing — ") +
                                                          l10n::number(HadithLibrary::totalHadithCount()) +
                                                          QStringLiteral(" authentic hadith in the app")),
                                             Kit::TextStyle::Caption, Kit::Role::Muted, Qt::AlignCenter,
                                             page));
    return page;
}

QWidget *HadithScreen::buildCollections() {
    auto *page = ScrollColumn::overArt(this);
    const bool ar = l10n::isArabic();
    for (const HadithCollection &c : HadithLibrary::collections()) {
        auto *card = new Card(page);
        card->setObjectName(QStringLiteral("devCard"));
        card->column()->setContentsMargins(16, 14, 16, 14);
        card->setTappable(true);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *icon = new Avatar(QString(), Kit::Role::Primary, 44, card);
        icon->setGlyph(collectionIcon(c.id));
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->addWidget(Kit::textLabel(c.title, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, card));
        texts->addWidget(Kit::textLabel(c.description, Kit::TextStyle::Small, Kit::Role::Muted, card));
        row->addLayout(texts, 1);
        row->addWidget(Kit::badge(l10n::number(c.hadiths.size()), Kit::Role::Primary, card));
        row->addWidget(Fa::label(ar ? Fa::ChevronLeft : Fa::ChevronRight, Kit::muted(this), 14, card));
        card->column()->addLayout(row);
        const QString id = c.id;
        connect(card, &Card::clicked, this, [this, id] {
            for (const HadithCollection &col : HadithLibrary::collections())
                if (col.id == id)
                    FeatureScreens::push(
                        this, [col] { return new PageFrame(col.title, new HadithCollectionScreen(col)); });
        });
        page->column()->addWidget(card);
        m_collectionCards.append(card);
    }
    return page;
}

QWidget *HadithScreen::buildSearch() {
    auto *w = new QWidget(this);
    auto *lay = new QVBoxLayout(w);
    lay->setContentsMargins(16, 12, 16, 0);
    auto *fieldRow = new QHBoxLayout;
    m_query = new QLineEdit(w);
    m_query->setObjectName(QStringLiteral("hadithQuery"));
    m_query->setPlaceholderText(l10n::tr(QStringLiteral("ابحث في متن الحديث أو الراوي أو التخريج…"),
                                         QStringLiteral("Search the hadith text, narrator, or source…")));
    m_query->addAction(Fa::icon(Fa::Search, Kit::muted(this), 16), QLineEdit::LeadingPosition);
    Kit::setTextStyle(m_query, Kit::TextStyle::Subtitle);
    m_clear = new QPushButton(Fa::icon(Fa::Times, Kit::muted(this), 16), QString(), w);
    m_clear->setObjectName(QStringLiteral("clearQuery"));
    m_clear->setFlat(true);
    m_clear->setAccessibleName(l10n::tr(QStringLiteral("مسح"), QStringLiteral("Clear")));
    m_clear->hide();
    fieldRow->addWidget(m_query, 1);
    fieldRow->addWidget(m_clear);
    lay->addLayout(fieldRow);
    m_results = makeCardList(w, 0.0, QStringLiteral("hadithResults"));
    lay->addWidget(m_results.page, 1);
    connect(m_query, &QLineEdit::textChanged, this, &HadithScreen::runSearch);
    connect(m_clear, &QPushButton::clicked, m_query, &QLineEdit::clear);
    runSearch();
    return w;
}

HadithScreen::CardList HadithScreen::makeCardList(QWidget *parent, double art, const QString &name) {
    auto *page = new QWidget(parent);
    page->setAutoFillBackground(true); // the theme's surface
    auto *model = new ItemListModel<HadithEntry>(
        [](const HadithEntry &a, const HadithEntry &b) { return a.key == b.key; }, page);
    auto *view = new RowView(page);
    view->setObjectName(name);
    view->setColumnMargins(QMargins(16, 12, 16, 24));
    view->setSpacing(12);
    view->setMaxColumnWidth(760);
    view->setMaker(
        [this, model](int row) -> QWidget * { return new HadithCard(model->at(row), false, true, this); });
    view->setModel(model);
    if (art > 0) {
        Kit::stackOverArt(page, view);
    } else {
        auto *lay = new QVBoxLayout(page);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(view);
    }
    return {page, model, view};
}

void HadithScreen::runSearch() {
    const QString q = m_query->text();
    m_clear->setVisible(!q.isEmpty());
    const int total = HadithLibrary::totalHadithCount();
    if (HadithSearch::Index::tooShort(q)) {
        m_searchState = QStringLiteral("hint");
        m_results.model->setItems({});
        m_results.view->setHeader(emptyState(
            m_results.page, Fa::Book,
            l10n::tr(QStringLiteral("ابحث في ") + l10n::number(total) + QStringLiteral(" حديثًا صحيحًا"),
                     QStringLiteral("Search ") + l10n::number(total) + QStringLiteral(" authentic hadith")),
            l10n::tr(QStringLiteral("اكتب حرفين على الأقل لبدء البحث"),
                     QStringLiteral("Type at least two letters to start searching"))));
        return;
    }
    const QList<HadithEntry> found = m_index.search(q);
    m_results.model->setItems(found);
    if (found.isEmpty()) {
        m_searchState = QStringLiteral("empty");
        m_results.view->setHeader(
            emptyState(m_results.page, Fa::SearchPlus /* search-minus */,
                       l10n::tr(QStringLiteral("لا توجد نتائج"), QStringLiteral("No results")),
                       l10n::tr(QStringLiteral("جرّب كلمةً أخرى من متن الحديث."),
                                QStringLiteral("Try another word from the hadith text."))));
        return;
    }
    m_searchState = QStringLiteral("results");
    m_results.view->setHeader(
        Kit::textLabel(countText(int(found.size()), QStringLiteral(" نتيجة"), QStringLiteral(" results")),
                       Kit::TextStyle::BodyStrong, Kit::Role::Muted, m_results.page));
}

QString HadithScreen::searchState() const {
    return m_searchState;
}

QWidget *HadithScreen::buildSaved() {
    m_saved = makeCardList(this, 1.0, QStringLiteral("savedHadith"));
    refreshSaved();
    return m_saved.page;
}

void HadithScreen::refreshSaved() {
    if (!m_saved.page)
        return;
    QList<HadithEntry> saved;
    for (const HadithEntry &e : HadithLibrary::allHadithEntries())
        if (HadithFavorites::instance().isSaved(e.key))
            saved.append(e);
    // The cards of the others stay; the one saved or unsaved comes or goes.
    m_saved.model->setItems(saved);
    if (saved.isEmpty()) {
        m_saved.view->setHeader(emptyState(
            m_saved.page, Fa::Bookmark,
            l10n::tr(QStringLiteral("لا أحاديث محفوظة بعد"), QStringLiteral("No saved hadith yet")),
            l10n::tr(QStringLiteral("اضغط نجمة أيِّ حديث ليظهر هنا للرجوع إليه بسهولة."),
                     QStringLiteral("Tap the star on any hadith to keep it here for quick access."))));
        return;
    }
    m_saved.view->setHeader(Kit::textLabel(
        countText(int(saved.size()), QStringLiteral(" حديثًا محفوظًا"), QStringLiteral(" saved hadith")),
        Kit::TextStyle::BodyStrong, Kit::Role::Muted, m_saved.page));
}

QList<HadithCard *> HadithScreen::cards(int tab) const {
    QList<HadithCard *> out;
    if ((tab == Search || tab == Saved) && m_results.page && m_saved.page) {
        // The lists' cards in sight, in their order.
        for (QWidget *w : (tab == Search ? m_results : m_saved).view->rowWidgets())
            if (auto *card = qobject_cast<HadithCard *>(w))
                out << card;
        return out;
    }
    if (QWidget *p = m_pages.value(tab))
        out = p->findChildren<HadithCard *>();
    // Cards waiting for deletion are not shown any more.
    out.removeIf([](HadithCard *c) { return c->parentWidget() && c->parentWidget()->isHidden(); });
    return out;
}

HadithCollectionScreen::HadithCollectionScreen(const HadithCollection &collection, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("hadithCollection"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *page = ScrollColumn::overArt(this);
    lay->addWidget(page);
    auto *description =
        Kit::textLabel(collection.description, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, page);
    description->setObjectName(QStringLiteral("collectionDescription"));
    page->column()->addWidget(description);
    auto *count = new QHBoxLayout;
    count->addWidget(
        Fa::label(Fa::Book, Kit::iconColor(QColor::fromRgba(AppTheme::kBrandViolet), this), 14, page));
    count->addWidget(Kit::textLabel(countText(int(collection.hadiths.size()), QStringLiteral(" حديثًا"),
                                              QStringLiteral(" hadith")),
                                    Kit::TextStyle::BodyStrong, Kit::Role::Muted, page),
                     1);
    page->column()->addLayout(count);
    for (const HadithEntry &e : HadithLibrary::allHadithEntries())
        if (e.collection->id == collection.id)
            page->column()->addWidget(new HadithCard(e, false, false, page));
}

QList<HadithCard *> HadithCollectionScreen::cards() const {
    return findChildren<HadithCard *>();
}
