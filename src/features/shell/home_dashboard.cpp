#include "features/shell/home_dashboard.h"

#include "widgets/kit_fonts.h"

#include "widgets/card.h"
#include "widgets/elided_label.h"
#include "widgets/kit_helpers.h"

#include "core/hadith/hadith_library.h"
#include "core/khatma/khatma_plan.h"
#include "core/l10n/l10n.h"
#include "core/reading/reading_progress.h"
#include "core/settings/app_settings.h"
#include "features/shell/daily_cards.h"
#include "features/shell/day_of.h"
#include "features/shell/home_screen.h"
#include "features/shell/more_screen.h"
#include "features/shell/today_sheet.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "surafolio_facade.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

std::function<QDateTime()> HomeDashboard::clock = [] { return QDateTime::currentDateTime(); };

namespace {
// A rounded card that runs an action on a click.
// A kit card that runs an action when tapped; a bare one draws nothing of
// its own (a cell inside another card).
class TapCard : public Card {
  public:
    TapCard(QWidget *parent, std::function<void()> onTap = {}, bool bare = false)
        : Card(parent), m_bare(bare) {
        setRadius(18);
        if (onTap) {
            setTappable(true);
            connect(this, &Card::clicked, this, std::move(onTap));
        }
    }

  protected:
    void paintEvent(QPaintEvent *e) override {
        if (!m_bare)
            Card::paintEvent(e);
    }

  private:
    bool m_bare;
};

// The verse card on the brand gradient.
class GradientCard : public TapCard {
  public:
    GradientCard(QWidget *parent, std::function<void()> onTap) : TapCard(parent, std::move(onTap), true) {
        Kit::setBrandPanel(this, 22);
    }
};

QProgressBar *bar(QWidget *parent, int height, const QColor &chunk) {
    auto *b = new QProgressBar(parent);
    b->setRange(0, 1000);
    b->setTextVisible(false);
    b->setFixedHeight(height);
    Q_UNUSED(chunk); // the kit's bar, in the primary
    return b;
}

QString surahName(int surah) {
    if (surah >= 1 && surah <= 114 && Surafolio::isInitialized()) {
        QuranCtrl &ctrl = Surafolio::quranCtrl();
        if (surah <= ctrl.surahs.size()) {
            const SurahModel &s = ctrl.surahs.at(surah - 1);
            const QString name = l10n::isArabic() ? s.arabicName : s.englishName;
            if (!name.isEmpty())
                return name;
        }
    }
    return l10n::tr(QStringLiteral("سورة %1"), QStringLiteral("Surah %1")).arg(l10n::number(surah));
}
} // namespace

void HomeDashboard::openReader(QWidget *context, std::optional<int> surah, std::optional<int> ayah) {
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *home = qobject_cast<HomeScreen *>(w)) {
            home->openReader(surah, ayah);
            return;
        }
    if (HomeScreen *home = HomeScreen::current())
        home->openReader(surah, ayah);
}

HomeDashboard::HomeDashboard(QWidget *parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("homeDashboard"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("dashboardList"));
    m_col = new QVBoxLayout(list);
    m_col->setContentsMargins(16, 8, 16, 110);
    m_col->setSpacing(16);
    m_col->addWidget(greetingRow());
    m_col->addWidget(searchBar());
    m_col->addWidget(makeVerseCard());
    m_col->addWidget(makeHadithCard());
    m_col->addWidget(makeContinueCard());
    m_col->addWidget(makeProgressCard());
    m_col->addWidget(makeKhatmaCard());
    m_col->addWidget(makeTrackersCard());
    m_col->addSpacing(6);
    m_col->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("الأقسام"), QStringLiteral("Sections")),
                                    Kit::TextStyle::Title, Kit::Role::OnSurface, list));
    m_col->addWidget(makeSectionsGrid());
    for (DailyCard::Kind kind : {DailyCard::Dua, DailyCard::Remembrance, DailyCard::Khatma}) {
        auto *c = new DailyCard(kind, list);
        m_daily << c;
        m_col->addWidget(c);
    }
    m_col->addStretch();
    setWidget(list);
    loadVerse();
}

bool HomeDashboard::isSettled() const {
    if (!m_verseDone)
        return false;
    for (DailyCard *c : m_daily)
        if (!c->networkDone())
            return false;
    return true;
}

QWidget *HomeDashboard::card(const QString &name) {
    auto *w = new Card(this);
    w->setObjectName(name);
    w->setRadius(18);
    return w;
}

QWidget *HomeDashboard::greetingRow() {
    const ColorScheme &s = Kit::theme(this).scheme;
    auto *row = new QWidget(this);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 0);
    h->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_greeting = Kit::textLabel(DayOf::greeting(clock().time().hour(), l10n::isArabic()),
                                Kit::TextStyle::Body, Kit::Role::Muted, row);
    m_greeting->setObjectName(QStringLiteral("greeting"));
    texts->addWidget(m_greeting);
    texts->addWidget(Kit::textLabel(
        l10n::tr(QStringLiteral("لنبدأ تلاوة اليوم"), QStringLiteral("Let's begin today's recitation")),
        Kit::TextStyle::Headline, Kit::Role::OnSurface, row));
    h->addLayout(texts, 1);
    auto addButton = [&](char16_t icon, const QString &name, const QString &key,
                         std::function<void()> onTap) {
        auto *button = new IconButton(icon, Kit::Role::Primary, row, 18);
        button->setObjectName(QStringLiteral("greet_") + key);
        button->setAccessibleName(name);
        button->setToolTip(name);
        connect(button, &QPushButton::clicked, this, std::move(onTap));
        h->addWidget(button, 0, Qt::AlignVCenter);
    };
    addButton(Fa::Th, l10n::tr(QStringLiteral("كل الميزات"), QStringLiteral("All features")),
              QStringLiteral("features_menu"),
              [this] { FeatureScreens::push(this, [] { return new FeaturesMenuScreen; }); });
    for (const FeatureScreens::Shown &b :
         FeatureScreens::shownAll({"profile", "my_messages", "janazah"}, FeatureScreens::Place::Greeting))
        addButton(b.icon, b.label, b.key, [this, key = b.key] { FeatureScreens::open(this, key); });
    return row;
}

QWidget *HomeDashboard::searchBar() {
    const ColorScheme &s = Kit::theme(this).scheme;
    auto *bar = new TapCard(this, [this] { FeatureScreens::open(this, QStringLiteral("quran_search")); });
    bar->setObjectName(QStringLiteral("dashboardSearch"));
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(16, 14, 16, 14);
    h->setSpacing(10);
    h->addWidget(Fa::label(Fa::Search, s.primary, 18, bar));
    auto *hint = Kit::textLabel(
        l10n::tr(QStringLiteral("ابحث في القرآن الكريم…"), QStringLiteral("Search the Holy Quran…")),
        Kit::TextStyle::Subtitle, Kit::Role::Muted, bar);
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(hint, 1);
    return bar;
}

QWidget *HomeDashboard::makeVerseCard() {
    auto *c = new GradientCard(this, [this] { openVerseOfDay(this); });
    c->setObjectName(QStringLiteral("verseOfDayCard"));
    m_verseCard = c;
    auto *col = new QVBoxLayout(c);
    col->setContentsMargins(20, 18, 20, 20);
    col->setSpacing(12);
    auto *heading = Kit::textLabel(l10n::tr(QStringLiteral("آية اليوم"), QStringLiteral("Verse of the Day")),
                                   Kit::TextStyle::Subtitle, Kit::Role::BrandGold, c);
    heading->setAlignment(Qt::AlignCenter);
    col->addWidget(heading);
    m_verseLabel = new QLabel(c);
    m_verseLabel->setObjectName(QStringLiteral("verseText"));
    m_verseLabel->setWordWrap(true);
    m_verseLabel->setAlignment(Qt::AlignCenter);
    m_verseLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFont f = KitFonts::quran(26, QFont::Bold, this);
    m_verseLabel->setFont(f);
    Kit::setTone(m_verseLabel, Kit::Role::OnPrimary);
    col->addWidget(m_verseLabel);
    m_verseRefLabel = new QLabel(c);
    m_verseRefLabel->setObjectName(QStringLiteral("verseRef"));
    m_verseRefLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    Kit::setTextStyle(m_verseRefLabel, Kit::TextStyle::BodyStrong);
    Kit::setTone(m_verseRefLabel, Kit::Role::OnPrimary);
    col->addWidget(m_verseRefLabel, 0, Qt::AlignHCenter);
    // Nothing is shown until the mushaf text has loaded.
    c->hide();
    return c;
}

TodaySheet *HomeDashboard::openVerseOfDay(QWidget *context) {
    if (m_verseText.isEmpty())
        return nullptr;
    const DayOf::Verse &v = DayOf::verse(DayOf::verseIndex(clock()));
    return showTodaySheet(
        context, m_verseText,
        l10n::isArabic() ? QString::fromUtf8(v.explanationAr) : QString::fromUtf8(v.explanationEn),
        m_verseRef, l10n::tr(QStringLiteral("آية اليوم"), QStringLiteral("Verse of the Day")));
}

void HomeDashboard::loadVerse() {
    if (!Surafolio::isInitialized()) {
        m_verseDone = true;
        return;
    }
    QPointer<HomeDashboard> self(this);
    auto run = [](QPointer<HomeDashboard> self) -> QCoro::Task<> {
        try {
            auto load = Surafolio::quranCtrl().ensureCoreDataLoaded();
            co_await std::move(load);
        } catch (const std::exception &e) {
            qWarning("[home] verse of the day: mushaf text not loaded: %s", e.what());
        }
        if (!self)
            co_return;
        const DayOf::Verse &v = DayOf::verse(DayOf::verseIndex(clock()));
        QuranCtrl &ctrl = Surafolio::quranCtrl();
        const AyahModel &ayah = ctrl.getSingleAyahByAyahAndSurahNumber(v.ayah, v.surah);
        const QString words = ayah.isEmpty() ? QString() : DayOf::verseWords(ayah.text, v);
        if (!words.isEmpty() && v.surah <= ctrl.surahs.size()) {
            self->m_verseText = words;
            // The reference in Arabic-Indic digits in both languages.
            self->m_verseRef =
                ctrl.surahs.at(v.surah - 1).arabicName + QLatin1Char(' ') + DayOf::arabicDigits(v.ayah);
            self->m_verseLabel->setText(words);
            self->m_verseRefLabel->setText(self->m_verseRef);
            self->m_verseCard->show();
        }
        self->m_verseDone = true;
        emit self->verseReady();
    };
    run(self);
}

QWidget *HomeDashboard::makeHadithCard() {
    const auto &entries = HadithLibrary::allHadithEntries();
    const auto index = DayOf::hadithIndex(clock(), int(entries.size()));
    if (!index) {
        // No built-in hadith in this build: the card takes no room.
        m_hadithCard = new QWidget(this);
        m_hadithCard->setObjectName(QStringLiteral("hadithOfDayCard"));
        m_hadithCard->hide();
        return m_hadithCard;
    }
    const ColorScheme &s = Kit::theme(this).scheme;
    const Hadith *h = entries.at(*index).hadith;
    const HadithCollection *coll = entries.at(*index).collection;
    auto *tap = new TapCard(this, [this, h, coll] {
        showTodaySheet(this, h->text, h->note, h->narrator,
                       l10n::tr(QStringLiteral("حديث اليوم"), QStringLiteral("Hadith of the Day")),
                       h->source + QStringLiteral(" — ") + coll->title);
    });
    tap->setObjectName(QStringLiteral("hadithOfDayCard"));
    m_hadithCard = tap;
    auto *col = new QVBoxLayout(tap);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(new GlyphLabel(Fa::Book, Kit::Role::Primary, 18, tap));
    head->addWidget(
        Kit::textLabel(l10n::tr(QStringLiteral("حديث اليوم"), QStringLiteral("Hadith of the Day")),
                       Kit::TextStyle::Subtitle, Kit::Role::OnSurface, tap),
        1);
    head->addWidget(Fa::label(Fa::Expand, s.onSurfaceVariant, 14, tap));
    col->addLayout(head);
    auto *words = new ElidedLabel(QString(), tap);
    Kit::styleLabel(words, Kit::TextStyle::Subtitle);
    words->setMaxLines(3);
    words->setFullText(h->text);
    col->addWidget(words);
    col->addWidget(Kit::textLabel(h->source, Kit::TextStyle::BodyStrong, Kit::Role::BrandViolet, tap));
    for (QLabel *l : tap->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tap;
}

QWidget *HomeDashboard::makeContinueCard() {
    const ColorScheme &s = Kit::theme(this).scheme;
    auto *c = new TapCard(this, [this] {
        AppSettings *settings = AppScope::of(this) ? AppScope::of(this)->settings() : nullptr;
        openReader(this, settings ? std::optional<int>(settings->lastSurah()) : std::nullopt,
                   settings ? std::optional<int>(settings->lastAyah()) : std::nullopt);
    });
    c->setObjectName(QStringLiteral("continueCard"));
    auto *h = new QHBoxLayout(c);
    h->setContentsMargins(14, 12, 14, 12);
    h->setSpacing(12);
    auto *badge = new Avatar(QString(), Kit::Role::Primary, 44, c);
    badge->setObjectName(QStringLiteral("playBadge"));
    badge->setGlyph(Fa::Play);
    badge->setFilled(true);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(badge);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(
        Kit::textLabel(l10n::tr(QStringLiteral("متابعة القراءة"), QStringLiteral("Continue Reading")),
                       Kit::TextStyle::BodyStrong, Kit::Role::Muted, c));
    m_continueLine = Kit::textLabel(QString(), Kit::TextStyle::Subtitle, Kit::Role::OnSurface, c);
    m_continueLine->setObjectName(QStringLiteral("continueLine"));
    col->addWidget(m_continueLine);
    h->addLayout(col, 1);
    for (QLabel *l : c->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    updateContinue();
    if (AppScope *scope = AppScope::of(this); scope && scope->settings())
        connect(scope->settings(), &AppSettings::changed, this, &HomeDashboard::updateContinue);
    return c;
}

void HomeDashboard::updateContinue() {
    AppSettings *settings = AppScope::of(this) ? AppScope::of(this)->settings() : nullptr;
    const int surah = settings ? settings->lastSurah() : 1;
    const int ayah = settings ? settings->lastAyah() : 1;
    m_continueLine->setText(
        surahName(surah) +
        l10n::tr(QStringLiteral(" — آية %1"), QStringLiteral(" — Ayah %1")).arg(l10n::number(ayah)));
}

QWidget *HomeDashboard::makeProgressCard() {
    const ColorScheme &s = Kit::theme(this).scheme;
    auto *c = card(QStringLiteral("progressCard"));
    m_progressCard = c;
    auto *col = new QVBoxLayout(c);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new GlyphLabel(Fa::Fire, Kit::Role::BrandGold, 18, c));
    m_streak = Kit::textLabel(QString(), Kit::TextStyle::Subtitle, Kit::Role::OnSurface, c);
    m_streak->setObjectName(QStringLiteral("streakText"));
    row->addWidget(m_streak, 1);
    m_khatmaChip = new QLabel(c);
    m_khatmaChip->setObjectName(QStringLiteral("khatmaChip"));
    Kit::setBadge(m_khatmaChip, Kit::Role::BrandGold, true);
    row->addWidget(m_khatmaChip);
    col->addLayout(row);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(Kit::textLabel(l10n::tr(QStringLiteral("ختمتي"), QStringLiteral("My khatma")),
                                   Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, c),
                    1);
    m_pagesRead = Kit::textLabel(QString(), Kit::TextStyle::BodyStrong, Kit::Role::Muted, c);
    m_pagesRead->setObjectName(QStringLiteral("pagesRead"));
    m_pagesRead->setWordWrap(false);
    row2->addWidget(m_pagesRead);
    col->addLayout(row2);
    m_progressBar = bar(c, 10, QColor::fromRgba(AppTheme::kBrandViolet));
    col->addWidget(m_progressBar);
    col->addWidget(Kit::textLabel(
        l10n::tr(QStringLiteral("يُحتسب تقدّمك تلقائياً بقراءة صفحات المصحف."),
                 QStringLiteral("Your progress is tracked automatically as you read mushaf pages.")),
        Kit::TextStyle::Caption, Kit::Role::Muted, c));
    updateProgress();
    connect(&ReadingProgress::instance(), &ReadingProgress::changed, this, &HomeDashboard::updateProgress);
    return c;
}

void HomeDashboard::updateProgress() {
    const ReadingProgress &p = ReadingProgress::instance();
    const bool hidden = p.streak() == 0 && p.uniquePagesRead() == 0 && p.khatmaCount() == 0;
    m_progressCard->setVisible(!hidden);
    m_streak->setText(DayOf::streakText(p.streak(), l10n::isArabic()));
    m_khatmaChip->setVisible(p.khatmaCount() > 0);
    m_khatmaChip->setText(
        l10n::tr(QStringLiteral("%1 ختمة"), QStringLiteral("%1 khatma")).arg(l10n::number(p.khatmaCount())));
    m_pagesRead->setText(QStringLiteral("%1 / %2").arg(l10n::number(p.uniquePagesRead()),
                                                       l10n::number(ReadingProgress::kPages)));
    m_progressBar->setValue(qRound(std::clamp(p.khatmaProgress(), 0.0, 1.0) * 1000));
}

QWidget *HomeDashboard::makeKhatmaCard() {
    const ColorScheme &s = Kit::theme(this).scheme;
    auto *c = new TapCard(this, [this] { FeatureScreens::open(this, QStringLiteral("khatma_planner")); });
    c->setObjectName(QStringLiteral("khatmaPlanCard"));
    c->setTint(Kit::color(Kit::Role::BrandGold, this));
    m_khatmaCard = c;
    auto *col = new QVBoxLayout(c);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(6);
    col->addWidget(
        Kit::textLabel(l10n::tr(QStringLiteral("وِرد الختمة اليوم"), QStringLiteral("Today's khatma portion")),
                       Kit::TextStyle::Subtitle, Kit::Role::OnSurface, c));
    m_khatmaPages = Kit::textLabel(QString(), Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, c);
    m_khatmaPages->setObjectName(QStringLiteral("khatmaPages"));
    col->addWidget(m_khatmaPages);
    m_khatmaDay = Kit::textLabel(QString(), Kit::TextStyle::Small, Kit::Role::Muted, c);
    m_khatmaDay->setObjectName(QStringLiteral("khatmaDay"));
    col->addWidget(m_khatmaDay);
    m_khatmaBar = bar(c, 8, QColor::fromRgba(AppTheme::kBrandGold));
    col->addWidget(m_khatmaBar);
    for (QLabel *l : c->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    updateKhatma();
    connect(&KhatmaPlan::instance(), &KhatmaPlan::changed, this, &HomeDashboard::updateKhatma);
    return c;
}

void HomeDashboard::updateKhatma() {
    const KhatmaPlan &plan = KhatmaPlan::instance();
    const bool shown = plan.start().has_value() && !plan.done();
    m_khatmaCard->setVisible(shown);
    if (!shown)
        return;
    m_khatmaPages->setText(
        l10n::tr(QStringLiteral("اقرأ الصفحات %1 – %2"), QStringLiteral("Read pages %1 – %2"))
            .arg(l10n::number(plan.targetStart()), l10n::number(plan.targetEnd())));
    m_khatmaDay->setText(l10n::tr(QStringLiteral("اليوم %1 من %2"), QStringLiteral("Day %1 of %2"))
                             .arg(l10n::number(plan.dayIndex() + 1), l10n::number(plan.goalDays())));
    m_khatmaBar->setValue(qRound(std::clamp(plan.targetEnd() / 604.0, 0.0, 1.0) * 1000));
}

QWidget *HomeDashboard::makeTrackersCard() {
    const ColorScheme &s = Kit::theme(this).scheme;
    auto *c = card(QStringLiteral("trackersCard"));
    auto *col = new QVBoxLayout(c);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(
        Kit::textLabel(l10n::tr(QStringLiteral("متابعة عباداتك"), QStringLiteral("Track your worship")),
                       Kit::TextStyle::Subtitle, Kit::Role::OnSurface, c),
        1);
    auto *hint = Kit::textLabel(l10n::tr(QStringLiteral("تذكير يومي"), QStringLiteral("Daily reminders")),
                                Kit::TextStyle::Overline, Kit::Role::Muted, c);
    hint->setWordWrap(false);
    head->addWidget(hint);
    col->addLayout(head);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (const FeatureScreens::Shown &t :
         FeatureScreens::shownAll({"memorization", "ibadah_journal", "fasting", "khatma_planner"},
                                  FeatureScreens::Place::Tracker)) {
        const QString key = t.key;
        auto *cell = new TapCard(
            c, [this, key] { FeatureScreens::open(this, key); }, true);
        cell->setObjectName(QStringLiteral("tracker_") + key);
        auto *v = new QVBoxLayout(cell);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        QWidget *badge = Kit::tintedBadge(cell, t.icon, QColor::fromRgba(t.color), 48, 24, 20,
                                          QStringLiteral("trackerBadge"));
        v->addWidget(badge, 0, Qt::AlignHCenter);
        auto *label = Kit::textLabel(t.label, Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, cell);
        label->setAlignment(Qt::AlignHCenter);
        v->addWidget(label);
        for (QLabel *l : cell->findChildren<QLabel *>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(cell, 1);
    }
    col->addLayout(row);
    return c;
}

namespace {
// A tile of the sections grid, 1.12 times as wide as high.
class FeatureTile : public TapCard {
  public:
    using TapCard::TapCard;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return qRound(w / 1.12); }
    QSize sizeHint() const override { return {180, 160}; }

  protected:
    // The grid gives every tile its width; the height follows it.
    void resizeEvent(QResizeEvent *e) override {
        TapCard::resizeEvent(e);
        const int h = heightForWidth(width());
        if (minimumHeight() != h)
            setMinimumHeight(h);
    }
};
} // namespace

QWidget *HomeDashboard::makeSectionsGrid() {
    const ColorScheme &s = Kit::theme(this).scheme;
    auto *grid = new QWidget(this);
    auto *g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(12);
    int i = 0;
    for (const FeatureScreens::Shown &f :
         FeatureScreens::shownAll({"reader", "surah_list", "prayer", "qibla"}, FeatureScreens::Place::Tile)) {
        const QString key = f.key;
        auto *tile = new FeatureTile(grid, [this, key] {
            if (key == QLatin1String("reader"))
                openReader(this);
            else
                FeatureScreens::open(this, key);
        });
        tile->setObjectName(QStringLiteral("featureTile"));
        tile->setProperty("featureKey", key);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        tile->setSizePolicy(sp);
        tile->setRadius(20);
        auto *v = new QVBoxLayout(tile);
        v->setContentsMargins(14, 14, 14, 14);
        v->setSpacing(4);
        QWidget *badge = Kit::tintedBadge(tile, f.icon, QColor::fromRgba(f.color), 46, 14, 22,
                                          QStringLiteral("tileBadge"));
        v->addWidget(badge);
        v->addStretch();
        v->addWidget(Kit::textLabel(f.label, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, tile));
        v->addWidget(Kit::textLabel(f.subtitle, Kit::TextStyle::Caption, Kit::Role::Muted, tile));
        for (QLabel *l : tile->findChildren<QLabel *>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        g->addWidget(tile, i / 2, i % 2);
        ++i;
    }
    return grid;
}
