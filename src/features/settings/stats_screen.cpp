/*
 * Shows a page of figure tiles and earned badges about reading, memorization and worship.
 * AllStats::gather collects part of the figures in a coroutine, while rebuild reads the last
 * surah, reading streak, recordings and bookmarks directly each time it runs. Reloading drops the
 * gathered figures, draws the page without them and starts a new gathering, whose result counts
 * only while its generation is current. A rebuild replaces the cards and then lays them out; a
 * resize repeats only the layout.
 */
#include "features/settings/stats_screen.h"

#include "features/settings/settings_palette.h"

#include "core/app/startup_runner.h"
#include "core/clock/app_clock.h"
#include "core/devotions/ibadah_journal.h"
#include "core/hadith/hadith_favorites.h"
#include "core/khatma/khatma_plan.h"
#include "core/l10n/l10n.h"
#include "core/memorization/difficult_ayahs_store.h"
#include "core/memorization/memorization_store.h"
#include "core/prayer/fasting_days.h"
#include "core/reading/reading_progress.h"
#include "core/reading/surah_table.h"
#include "core/recording/recording_store.h"
#include "core/settings/app_settings.h"
#include "core/ui/responsive.h"
#include "preference_store.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "surafolio_facade.h"
#include "widgets/app_scope.h"
#include "widgets/card.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/scroll_column.h"
#include "widgets/shared_views.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// The whole for the memorized share: 3118 ayahs would give 50 percent.
constexpr int kTotalAyahs = 6236;
constexpr int kPages = 604;
// Wider pages would only stretch the tiles.
constexpr int kMaxWidth = 960;

// Searches the loaded surahs one by one. The result is 0 when the library is not initialized or
// the surah is not listed, so such a surah adds nothing to the memorized share.
int surahAyahsFromText(int surah) {
    if (!Surafolio::isInitialized())
        return 0;
    for (const SurahModel &s : Surafolio::quranCtrl().surahs)
        if (s.surahNumber == surah)
            return int(s.ayahs.size());
    return 0;
}

QString number(int n) {
    return l10n::number(n);
}

// The surah by its name in the interface language; by its number only past the table.
QString surahName(int surah) {
    if (surah < 1 || surah > int(surahTable.size()))
        return l10n::tr(QStringLiteral("سورة "), QStringLiteral("Surah ")) + number(surah);
    // The table starts at index 0 for surah 1, so the range check above has to come first.
    const SurahInfo &s = surahTable[size_t(surah - 1)];
    return l10n::tr(s.arabicName.toString(), s.englishName.toString());
}
} // namespace

// Each source left null is replaced by the app's shared store. The sources are taken by value, so
// they stay in the coroutine while it waits, but the stores they point to must outlive it. Apart
// from the due ayahs, an exception here ends the whole gathering and is caught in load.
QCoro::Task<AllStats> AllStats::gather(StatsSources src) {
    PreferenceStore &prefs = src.prefs ? *src.prefs : PreferenceStore::instance();
    MemorizationStore &memo = src.memorization ? *src.memorization : MemorizationStore::instance();
    if (!src.ayahsOf) {
        if (Surafolio::isInitialized()) {
            // The ayah counts are read from the controller's surah list, so its core data must be
            // loaded before the loop below runs. A caller that supplies its own ayahsOf skips this
            // wait.
            auto loading = Surafolio::quranCtrl().ensureCoreDataLoaded();
            co_await std::move(loading);
        }
        src.ayahsOf = surahAyahsFromText;
    }
    AllStats st;
    int memorizedAyahs = 0;
    // A surah counts with all its ayahs or not at all; one still being learned adds nothing. A
    // single memorized surah of 286 ayahs gives 286 * 100 / 6236, about 4.6 percent.
    for (int s = 1; s <= 114; ++s)
        if (memo.statusOf(s) == MemoStatus::memorized)
            memorizedAyahs += src.ayahsOf(s);
    st.memorizedPercent = std::clamp(memorizedAyahs * 100.0 / kTotalAyahs, 0.0, 100.0);
    st.fastingDays = FastingDays(&prefs).count();
    st.worshipStreak = IbadahJournal::prayerStreak(prefs, src.today.value_or(Clock::app().today()));
    // A failure in this store costs only this one figure; the others are still gathered.
    try {
        st.dueAyahs = (src.difficult ? *src.difficult : DifficultAyahsStore::instance()).dueCount();
    } catch (...) {
        st.dueAyahs = 0;
    }
    const KhatmaPlan &plan = src.khatma ? *src.khatma : KhatmaPlan::instance();
    // Without a started plan the khatma fields keep their defaults. With one, a target end of 302
    // gives 50 percent of the 604 pages.
    if (plan.start()) {
        st.khatmaActive = true;
        st.khatmaTargetPercent = std::clamp(plan.targetEnd() * 100.0 / kPages, 0.0, 100.0);
    }
    st.memorizedSurahs = memo.memorizedSurahCount();
    st.learningSurahs = memo.learningSurahCount();
    st.savedHadith = (src.hadith ? *src.hadith : HadithFavorites::instance()).count();
    co_return st;
}

int StatsScreen::columnsFor(int width) {
    return gridColumnsFor(width, 220, 4);
}

StatsScreen::StatsScreen(StatsSources sources, QWidget *parent)
    : QWidget(parent), m_sources(std::move(sources)) {
    setObjectName(QStringLiteral("statsScreen"));
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    const CentredScroll page =
        Kit::centredColumn(this, QStringLiteral("statsBody"), QMargins(16, 12, 16, 24), kMaxWidth);
    QWidget *body = page.body;
    QVBoxLayout *col = page.column;
    col->setSpacing(0);
    m_progress = new QProgressBar(body);
    m_progress->setObjectName(QStringLiteral("statsProgress"));
    // An empty range makes Qt draw a busy bar, since the gathering reports no steps.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    col->addWidget(m_progress);
    col->addSpacing(8);
    m_grid = new QGridLayout;
    m_grid->setSpacing(12);
    col->addLayout(m_grid);
    col->addSpacing(20);
    auto *heading = new QLabel(l10n::tr(QStringLiteral("الأوسمة"), QStringLiteral("Badges")), body);
    heading->setObjectName(QStringLiteral("badgesHeading"));
    Kit::styleLabel(heading, Kit::TextStyle::Title, Kit::Role::OnSurface);
    col->addWidget(heading);
    col->addSpacing(10);
    m_badgeBox = new QWidget(body);
    m_badgeRows = new QVBoxLayout(m_badgeBox);
    m_badgeRows->setContentsMargins(0, 0, 0, 0);
    m_badgeRows->setSpacing(10);
    col->addWidget(m_badgeBox);
    col->addStretch();
    Kit::stackOverArt(this, page.scroll);

    // The connection is made only here, so a scope that is not found now will not refresh the page
    // later.
    if (AppScope *scope = AppScope::of(this); scope && scope->settings())
        connect(scope->settings(), &AppSettings::changed, this, &StatsScreen::rebuild);
    // The reading streak is read afresh in rebuild, so no new gathering is needed.
    connect(&ReadingProgress::instance(), &ReadingProgress::changed, this, &StatsScreen::rebuild);
    // Another account signing in here sees its own figures.
    if (AppScope *scope = AppScope::of(this))
        connect(scope, &AppScope::sessionChanged, this, &StatsScreen::reload);
    // Comes last because rebuild uses the progress bar, the grid and the badge box created above.
    reload();
}

// Old figures are cleared and the page redrawn before loading starts, so they are not shown while
// the new ones are gathered. Raising the generation makes a gathering still under way out of date.
void StatsScreen::reload() {
    m_stats.reset();
    m_failed = false;
    rebuild();
    StartupRunner::detach(load(m_sources, ++m_generation));
}

QCoro::Task<> StatsScreen::load(StatsSources sources, int generation) {
    // The page may be destroyed during the wait, and the coroutine does not keep it alive, so the
    // guard is set before the first suspension.
    QPointer<StatsScreen> self(this);
    std::optional<AllStats> stats;
    try {
        auto gathering = AllStats::gather(std::move(sources));
        stats = co_await std::move(gathering);
    } catch (...) {
        stats.reset();
    }
    // The guard is tested first because m_generation belongs to the page. If load 1 finishes after
    // load 2 has started, 1 no longer equals 2 and its result is dropped.
    if (!self || generation != m_generation)
        co_return;
    m_stats = stats;
    m_failed = !stats;
    rebuild();
}

QStringList StatsScreen::tileValues() const {
    return m_values;
}

QStringList StatsScreen::badgeLabels() const {
    return m_badgeLabels;
}

void StatsScreen::rebuild() {
    m_progress->setVisible(!ready());
    // The cards are deleted at once, so the lists must be emptied before the layout methods walk
    // them again.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    qDeleteAll(m_badges);
    m_badges.clear();
    m_values.clear();
    m_badgeLabels.clear();

    AppScope *scope = AppScope::of(this);
    const int lastSurah = scope && scope->settings() ? scope->settings()->lastSurah() : 1;
    const int readingStreak = ReadingProgress::instance().streak();
    const int recordings = int(RecordingStore::instance().items().size());
    int bookmarks = 0;
    try {
        bookmarks = Surafolio::isInitialized() ? int(Surafolio::instance().usedBookmarks().size()) : 0;
    } catch (...) {
        bookmarks = 0;
    }
    // Until figures arrive, default values fill the tiles; the flag below tells them apart from
    // gathered ones.
    const AllStats st = m_stats.value_or(AllStats{});
    const bool have = m_stats.has_value();
    const bool ar = l10n::isArabic();
    QString percent = QStringLiteral("—");
    // Small shares keep one decimal so that slow progress shows: 4.59 is formatted with one, 45.9
    // with none.
    if (have)
        percent = l10n::percent(st.memorizedPercent, st.memorizedPercent < 10 ? 1 : 0);

    struct Tile {
        char16_t icon;
        const char *ar, *en;
        QString value;
        quint32 color;
    };
    // The order here is both the order in the grid and that of tileValues.
    const Tile tiles[] = {
        {Fa::FileTextOutline, "السورة الحالية", "Current Surah", surahName(lastSurah),
         SettingsPalette::kViolet},
        {Fa::Fire, "أيام متتالية", "Reading streak", number(readingStreak), SettingsPalette::kFlame},
        {Fa::Certificate, "سور محفوظة", "Memorized surahs", number(st.memorizedSurahs),
         SettingsPalette::kGreen},
        {Fa::Book, "نسبة الحفظ", "Memorized", percent, SettingsPalette::kViolet},
        {Fa::HourglassHalf, "قيد الحفظ", "In progress", number(st.learningSurahs), SettingsPalette::kGold},
        {Fa::Refresh, "آيات للمراجعة", "Ayahs due", number(st.dueAyahs), SettingsPalette::kFlame},
        {Fa::HandshakeOutline, "سلسلة العبادة", "Worship streak",
         number(st.worshipStreak) + (ar ? QStringLiteral(" يوم") : QStringLiteral("d")),
         SettingsPalette::kGreen},
        {Fa::Moon, "أيام صيام", "Fasting days", number(st.fastingDays), SettingsPalette::kBlue},
        {Fa::CalendarCheck, "هدف اليوم للختمة", "Khatma target",
         st.khatmaActive ? l10n::percent(st.khatmaTargetPercent) : QStringLiteral("—"),
         SettingsPalette::kGold},
        {Fa::BarChart, "التسجيلات", "Recordings", number(recordings), SettingsPalette::kGold},
        {Fa::QuoteLeft, "أحاديث مفضّلة", "Saved hadith", number(st.savedHadith), SettingsPalette::kPurple},
        {Fa::Bookmark, "العلامات المرجعية", "Bookmarks", number(bookmarks), SettingsPalette::kBlue},
    };
    for (const Tile &t : tiles) {
        // The card starts under the page and moves to the grid's own widget when placeTiles adds
        // it.
        auto *card = new Card(this);
        card->setObjectName(QStringLiteral("statTile"));
        card->setRadius(18);
        card->setMinimumHeight(110);
        auto *v = new QVBoxLayout(card);
        v->setContentsMargins(14, 12, 14, 12);
        v->setSpacing(4);
        v->addWidget(new GlyphLabel(t.icon, QColor::fromRgba(t.color), 26, card));
        v->addStretch();
        // Numbers alone would follow their own direction, not the page's.
        const Qt::Alignment side =
            Qt::AlignAbsolute | (ar ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        auto *value = new QLabel(t.value, card);
        value->setAlignment(side);
        Kit::styleLabel(value, Kit::TextStyle::Display, Kit::Role::OnSurface);
        value->setWordWrap(false);
        v->addWidget(value);
        auto *label = new QLabel(l10n::tr(QString::fromUtf8(t.ar), QString::fromUtf8(t.en)), card);
        Kit::styleLabel(label, Kit::TextStyle::Small, Kit::Role::Muted);
        label->setWordWrap(false);
        label->setAlignment(side);
        label->setMinimumWidth(0);
        // The label's text width is ignored, so a long caption cannot widen its column.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        v->addWidget(label);
        m_tiles.append(card);
        m_values.append(t.value);
    }

    struct Badge {
        char16_t icon;
        const char *ar, *en;
        bool earned;
    };
    // Badges based on gathered figures also require that these have arrived; recordings and the
    // reading streak are known at once. A streak of 6 earns nothing, 7 earns the badge.
    const Badge badges[] = {
        {Fa::Microphone, "أول تسجيل", "First Recording", recordings >= 1},
        {Fa::Certificate, "حافظ", "Memorizer", have && st.memorizedSurahs >= 1},
        {Fa::Calendar, "مواظب", "Consistent", readingStreak >= 7},
        {Fa::HandshakeOutline, "عابد مواظب", "Devoted", have && st.worshipStreak >= 7},
        {Fa::Moon, "صائم", "Faster", have && st.fastingDays >= 1},
        {Fa::Trophy, "أول تلاوة", "First Recitation", recordings >= 1 || (have && st.memorizedSurahs >= 1)},
    };
    for (const Badge &b : badges) {
        if (!b.earned)
            continue;
        // The brand gold as a tint: labels in the text colour stay readable.
        auto *pill = new Card(m_badgeBox);
        pill->setObjectName(QStringLiteral("badgePill"));
        pill->setTint(Kit::color(Kit::Role::BrandGold, this));
        pill->setRadius(20);
        auto *h = new QHBoxLayout(pill);
        h->setContentsMargins(14, 8, 16, 8);
        h->setSpacing(8);
        h->addWidget(new GlyphLabel(b.icon, Kit::Role::BrandGold, 18, pill));
        const QString text = l10n::tr(QString::fromUtf8(b.ar), QString::fromUtf8(b.en));
        auto *l = Kit::textLabel(text, Kit::TextStyle::BodyStrong, Kit::Role::OnSurface, pill);
        l->setWordWrap(false);
        h->addWidget(l);
        m_badges.append(pill);
        m_badgeLabels.append(text);
    }
    placeTiles();
    placeBadges();
}

// Takes the tiles out of the grid and puts them back row by row. With 3 columns, the tile at index
// 7 goes to row 2, column 1. The column count must be at least 1, as it is a divisor.
void StatsScreen::placeTiles() {
    for (QWidget *t : std::as_const(m_tiles))
        m_grid->removeWidget(t);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles[i], i / m_columns, i % m_columns);
    // All four possible columns are set, so those no longer used after narrowing give up their
    // share of the width.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);
    // 32 is the two side margins of 16, and 12 the grid spacing. A width of 992 with 4 columns
    // gives (960 - 36) / 4 = 231, hence a tile height of 177.
    const int cell = std::max(120, (std::min(width() - 32, kMaxWidth) - (m_columns - 1) * 12) / m_columns);
    for (QWidget *t : std::as_const(m_tiles))
        t->setFixedHeight(std::max(110, int(cell / 1.3)));
}

void StatsScreen::placeBadges() {
    // Items taken from a layout belong to the caller and are deleted here. Deleting an item leaves
    // its widget alone, so the pills survive to be placed again.
    while (QLayoutItem *item = m_badgeRows->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *inner = row->takeAt(0))
                delete inner;
        }
        delete item;
    }
    // Rows filled up to the available width, then wrapped.
    const int available = std::max(200, std::min(width() - 32, kMaxWidth));
    QHBoxLayout *row = nullptr;
    int used = 0;
    for (QWidget *b : std::as_const(m_badges)) {
        const int w = b->sizeHint().width();
        // With 400 available and pills 150 wide, two fit; the third would need 320 + 150 and
        // starts a new row. A pill wider than the page still gets a row of its own.
        if (!row || used + w > available) {
            if (row)
                row->addStretch();
            row = new QHBoxLayout;
            row->setSpacing(10);
            m_badgeRows->addLayout(row);
            used = 0;
        }
        row->addWidget(b);
        used += w + 10;
    }
    // The last row is closed here, so its pills stay together at the start instead of spreading
    // out.
    if (row)
        row->addStretch();
}

void StatsScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // The column count must be updated before placeTiles divides by it.
    m_columns = columnsFor(std::min(width() - 32, kMaxWidth));
    placeTiles();
    placeBadges();
}
