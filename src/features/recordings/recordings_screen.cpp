#include "features/recordings/recordings_screen.h"

#include "widgets/card.h"

#include "widgets/kit_helpers.h"
#include "widgets/list_models.h"
#include "widgets/live_text.h"

#include "core/l10n/l10n.h"
#include "core/recording/recording_player.h"
#include "core/recording/recording_store.h"
#include "features/recordings/recording_actions.h"
#include "features/recordings/recordings_palette.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/modal_overlay.h"
#include "widgets/row_view.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

QPushButton *iconButton(char16_t glyph, const QColor &color, int px, const QString &tip, QWidget *parent) {
    auto *b = new QPushButton(parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(Fa::icon(glyph, color, px));
    b->setIconSize(QSize(px, px));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFixedSize(px + 16, px + 16);
    b->setProperty("variant", "icon");
    return b;
}

// "d MMM • h:mm a" in the interface language, with its digits.
QString cardDate(const QDateTime &when) {
    static const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return l10n::digits((l10n::isArabic() ? arabic : english)
                            .toString(when.toLocalTime(), QStringLiteral("d MMM • h:mm AP")));
}
} // namespace

RecordingCard::RecordingCard(const Recording &recording, RecordingStore &store, RecordingPlayer &player,
                             QWidget *parent)
    : Card(parent), m_recording(recording), m_store(store), m_player(player) {
    setObjectName(QStringLiteral("recordingCard"));
    const QColor primary = Kit::theme(parent).scheme.primary;
    const QColor fg = Kit::theme(parent).scheme.onSurface;
    const QColor muted = Kit::muted(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 8, 10);
    column->setSpacing(6);

    auto *main = new QHBoxLayout;
    main->setSpacing(10);
    m_play = new QPushButton(this);
    m_play->setObjectName(QStringLiteral("playButton"));
    m_play->setCursor(Qt::PointingHandCursor);
    m_play->setFixedSize(44, 44);
    m_play->setIconSize(QSize(18, 18));
    m_play->setProperty("variant", "tonalRound");
    connect(m_play, &QPushButton::clicked, this, &RecordingCard::onPlay);
    main->addWidget(m_play);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(this);
    title->setObjectName(QStringLiteral("cardTitle"));
    Kit::setTextStyle(title, Kit::TextStyle::Subtitle);
    Kit::setTone(title, Kit::Role::OnSurface);
    title->setMinimumWidth(40);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Titles are made as "<surah> — آية <n>": the number in the interface's digits.
    title->setText(l10n::digits(recording.title));
    title->setToolTip(recording.title);
    texts->addWidget(title);
    m_meta = new QLabel(cardDate(recording.createdAt) + QStringLiteral(" • ") +
                            l10n::digits(formatClock(recording.durationMs)),
                        this);
    m_meta->setObjectName(QStringLiteral("cardMeta"));
    Kit::setTextStyle(m_meta, Kit::TextStyle::Caption);
    Kit::setTone(m_meta, Kit::Role::Muted);
    m_meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_meta);
    m_dedication = nullptr;
    if (!recording.dedication.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(Fa::label(Fa::Gift, RecordingsPalette::gold, 12, this));
        m_dedication = new QLabel(recording.dedication, this);
        m_dedication->setObjectName(QStringLiteral("cardDedication"));
        Kit::setTextStyle(m_dedication, Kit::TextStyle::Overline);
        Kit::setTone(m_dedication, Kit::Role::BrandGold);
        m_dedication->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(m_dedication, 1);
        texts->addLayout(row);
    }
    main->addLayout(texts, 1);

    m_favourite = iconButton(recording.favorite ? Fa::Star : Fa::StarOutline,
                             recording.favorite ? RecordingsPalette::gold : muted, 18,
                             l10n::tr(QStringLiteral("مفضّلة"), QStringLiteral("Favourite")), this);
    m_favourite->setObjectName(QStringLiteral("favouriteButton"));
    connect(m_favourite, &QPushButton::clicked, this,
            [this] { m_store.setFavorite(m_recording.id, !m_recording.favorite); });
    main->addWidget(m_favourite);
    m_menu = iconButton(Fa::EllipsisV, muted, 18,
                        l10n::tr(QStringLiteral("خيارات"), QStringLiteral("Options")), this);
    m_menu->setObjectName(QStringLiteral("menuButton"));
    connect(m_menu, &QPushButton::clicked, this, [this] { RecordingActions::openMenu(this, m_recording); });
    main->addWidget(m_menu);
    column->addLayout(main);
    // Arabic titles in the English interface still start at the reading
    // side of the screen, next to their icons.
    const Qt::Alignment start =
        Qt::AlignAbsolute | Qt::AlignVCenter | (l10n::isArabic() ? Qt::AlignRight : Qt::AlignLeft);
    for (QLabel *l : {title, m_meta, m_dedication})
        if (l)
            l->setAlignment(start);

    connect(&m_player, &RecordingPlayer::changed, this, &RecordingCard::refreshPlayer);
    refreshPlayer();
}

const RecordingCard *RecordingCard::rows() const {
    if (!m_active)
        const_cast<RecordingCard *>(this)->makeActiveRows();
    return this;
}

// The rows of the recording the player holds.
void RecordingCard::makeActiveRows() {
    m_active = new QWidget(this);
    m_active->setObjectName(QStringLiteral("activeRows"));
    auto *rows = new QVBoxLayout(m_active);
    rows->setContentsMargins(4, 0, 4, 0);
    rows->setSpacing(2);
    m_position = new QSlider(Qt::Horizontal, m_active);
    m_position->setObjectName(QStringLiteral("positionSlider"));
    m_position->setRange(0, 1000);
    rows->addWidget(m_position);
    auto *ends = new QHBoxLayout;
    m_positionText = new QLabel(m_active);
    m_totalText = new QLabel(m_active);
    for (QLabel *l : {m_positionText, m_totalText}) {
        Kit::setTextStyle(l, Kit::TextStyle::Caption);
        Kit::setTone(l, Kit::Role::Muted);
    }
    ends->addWidget(m_positionText);
    ends->addStretch();
    ends->addWidget(m_totalText);
    rows->addLayout(ends);
    auto *speedRow = new QHBoxLayout;
    speedRow->setSpacing(8);
    speedRow->addWidget(Fa::label(Fa::Tachometer, Kit::muted(this), 14, m_active));
    m_speed = new QSlider(Qt::Horizontal, m_active);
    m_speed->setObjectName(QStringLiteral("speedSlider"));
    m_speed->setRange(0, 6); // 0.5 .. 2.0 in steps of 0.25
    m_speed->setPageStep(1);
    speedRow->addWidget(m_speed, 1);
    m_rateText = new QLabel(m_active);
    m_rateText->setObjectName(QStringLiteral("rateText"));
    Kit::setTextStyle(m_rateText, Kit::TextStyle::BodyStrong);
    Kit::setTone(m_rateText, Kit::Role::OnSurface);
    speedRow->addWidget(m_rateText);
    rows->addLayout(speedRow);
    m_active->hide();
    static_cast<QVBoxLayout *>(layout())->addWidget(m_active);

    connect(m_position, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
    connect(m_position, &QSlider::sliderReleased, this, [this] { m_dragging = false; });
    connect(m_position, &QSlider::valueChanged, this, [this](int value) {
        if (!m_position->isSliderDown() && !m_position->property("userMove").toBool())
            return;
        m_player.seek(std::llround(double(value) / 1000.0 * double(totalMs())));
    });
    connect(m_position, &QSlider::actionTriggered, this, [this](int) {
        // Clicks and keys move the slider without pressing it.
        m_position->setProperty("userMove", true);
    });
    // The drag label: the rate being chosen.
    connect(m_speed, &QSlider::sliderMoved, this,
            [this](int step) { QToolTip::showText(QCursor::pos(), rateLabel(0.5 + 0.25 * step), m_speed); });
    connect(m_speed, &QSlider::valueChanged, this, [this](int step) {
        const double rate = 0.5 + 0.25 * step;
        if (std::abs(rate - m_player.rate) > 1e-9)
            m_player.setRate(rate);
    });
}

qint64 RecordingCard::totalMs() const {
    return m_player.duration > 0 ? m_player.duration : m_recording.durationMs;
}

QString RecordingCard::rateLabel(double rate) {
    return l10n::number(rate, 2) + QStringLiteral("×");
}

void RecordingCard::refreshPlayer() {
    const bool active = m_player.isActive(m_recording.id);
    const bool playing = active && m_player.isPlaying;
    const QColor primary = Kit::iconColor(Kit::color(Kit::Role::Primary, this), this);
    m_play->setIcon(Fa::icon(playing ? Fa::Pause : char16_t(Fa::Play), primary, 18));
    m_play->setAccessibleName(playing ? l10n::tr(QStringLiteral("إيقاف مؤقت"), QStringLiteral("Pause"))
                                      : l10n::tr(QStringLiteral("تشغيل"), QStringLiteral("Play")));
    if (!active) {
        if (m_active)
            m_active->hide();
        return;
    }
    if (!m_active)
        makeActiveRows();
    m_active->show();
    const qint64 total = totalMs();
    const double progress = total > 0 ? std::clamp(double(m_player.position) / double(total), 0.0, 1.0) : 0.0;
    m_position->setEnabled(total > 0);
    if (!m_position->isSliderDown()) {
        const QSignalBlocker block(m_position);
        m_position->setProperty("userMove", false);
        m_position->setValue(int(std::lround(progress * 1000)));
    }
    m_positionText->setText(formatClock(m_player.position));
    m_totalText->setText(formatClock(total));
    const double rate = std::clamp(m_player.rate, 0.5, 2.0);
    {
        const QSignalBlocker block(m_speed);
        m_speed->setValue(int(std::lround((rate - 0.5) / 0.25)));
    }
    m_rateText->setText(rateLabel(rate));
}

void RecordingCard::onPlay() {
    QPointer<RecordingCard> self(this);
    const bool ok = m_player.toggle(m_recording.id, m_recording.filePath);
    if (!ok && self)
        showSnackBar(
            self, l10n::tr(QStringLiteral("تعذّر تشغيل التسجيل. قد يكون الملف محذوفاً."),
                           QStringLiteral("Could not play the recording. The file may have been deleted.")));
}

RecordingsScreen::RecordingsScreen(bool embedded, QWidget *parent)
    : RecordingsScreen(embedded, RecordingStore::instance(), RecordingPlayer::instance(), parent) {}

RecordingsScreen::RecordingsScreen(bool embedded, RecordingStore &store, RecordingPlayer &player,
                                   QWidget *parent)
    : QWidget(parent), m_store(store), m_player(player) {
    setObjectName(QStringLiteral("recordingsScreen"));
    installRecordingServices();
    if (!m_store.isLoaded())
        m_store.load();
    m_model = new ItemListModel<Recording>({}, this);
    m_model->setTextOf(recordingSearchText);
    m_model->setItems(m_store.items());
    build(embedded);
    // The model tells the lists only the rows a change touched.
    connect(&m_store, &RecordingStore::changed, this, [this] { m_model->setItems(m_store.items()); });
    showEmpty();
}

// The user heads for the recordings: libmpv opens meanwhile, off the UI
// thread, so the first play does not wait for it.
void RecordingsScreen::showEvent(QShowEvent *e) {
    m_player.prepare();
    QWidget::showEvent(e);
}

void RecordingsScreen::build(bool embedded) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!embedded) {
        QLabel *title = nullptr;
        outer->addWidget(makeTitleBar(QString(), nullptr, this, &title));
        Live::setText(title, QStringLiteral("تسجيلاتي"), QStringLiteral("My recordings"));
    }
    const QColor fg = Kit::theme(this).scheme.onSurface;
    const QColor muted = Kit::muted(this);
    const QColor accent = Kit::iconColor(QColor::fromRgba(AppTheme::kBrandViolet), this);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("recordingsTabs"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->addTab(QString());
    m_tabs->addTab(QString());
    nameTabs();
    outer->addWidget(m_tabs);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(16, 8, 16, 8);
    toolbar->setSpacing(6);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("recordingsSearch"));
    Live::setPlaceholder(m_search, QStringLiteral("بحث…"), QStringLiteral("Search…"));
    m_search->setLayoutDirection(Qt::RightToLeft);
    m_search->addAction(Fa::icon(Fa::Search, muted, 16), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _query = text;
        m_needle = foldedRecordingQuery(text);
        refilter();
    });
    toolbar->addWidget(m_search, 1);
    m_favourites = iconButton(Fa::StarOutline, muted, 18,
                              l10n::tr(QStringLiteral("المفضّلة"), QStringLiteral("Favourites")), this);
    m_favourites->setObjectName(QStringLiteral("favouritesToggle"));
    Live::setToolTip(m_favourites, QStringLiteral("المفضّلة"), QStringLiteral("Favourites"));
    connect(m_favourites, &QPushButton::clicked, this, [this, muted] {
        _favouritesOnly = !_favouritesOnly;
        m_favourites->setIcon(_favouritesOnly ? Fa::icon(Fa::Star, RecordingsPalette::gold, 18)
                                              : Fa::icon(Fa::StarOutline, muted, 18));
        refilter();
    });
    toolbar->addWidget(m_favourites);
    m_sortButton = iconButton(Fa::SortAmountAsc, muted, 18,
                              l10n::tr(QStringLiteral("ترتيب"), QStringLiteral("Sort")), this);
    m_sortButton->setObjectName(QStringLiteral("sortButton"));
    Live::setToolTip(m_sortButton, QStringLiteral("ترتيب"), QStringLiteral("Sort"));
    auto *menu = new QMenu(m_sortButton);
    const struct {
        RecordingSort sort;
        QString ar, en;
    } sorts[] = {
        {RecordingSort::newest, QStringLiteral("الأحدث"), QStringLiteral("Newest")},
        {RecordingSort::oldest, QStringLiteral("الأقدم"), QStringLiteral("Oldest")},
        {RecordingSort::longest, QStringLiteral("الأطول"), QStringLiteral("Longest")},
        {RecordingSort::surah, QStringLiteral("حسب السورة"), QStringLiteral("By surah")},
    };
    for (const auto &entry : sorts)
        Live::setText(menu->addAction(QString(), this, [this, sort = entry.sort] { setSort(sort); }),
                      entry.ar, entry.en);
    connect(m_sortButton, &QPushButton::clicked, this,
            [this, menu] { menu->popup(m_sortButton->mapToGlobal(QPoint(0, m_sortButton->height()))); });
    toolbar->addWidget(m_sortButton);
    outer->addLayout(toolbar);

    m_pages = new QStackedWidget(this);
    for (int tab = 0; tab < 2; ++tab) {
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        auto *proxy = new FilterProxy(this);
        proxy->setSourceModel(m_model);
        proxy->setAccept([this, saved = tab == SavedTab](int row) {
            const Recording &r = m_model->at(row);
            return r.isSaved() == saved && recordingKept(r, m_model->textAt(row), m_needle, _favouritesOnly);
        });
        m_proxies[tab] = proxy;
        auto *view = new RowView(page);
        view->setObjectName(tab == OwnTab ? QStringLiteral("ownList") : QStringLiteral("savedList"));
        // The narrow home's floating tab bar covers the bottom of its tabs.
        view->setColumnMargins(QMargins(16, 4, 16, embedded ? 120 : 16));
        view->setSpacing(12);
        view->setMaker([this, proxy](int row) -> QWidget * {
            return new RecordingCard(m_model->at(proxy->sourceRow(row)), m_store, m_player, this);
        });
        // A new search or order keeps the cards of the takes still in sight.
        view->setRowKey([this, proxy](int row) { return m_model->at(proxy->sourceRow(row)).id; });
        view->setModel(proxy);
        m_views[tab] = view;
        pageLayout->addWidget(view);
        m_empty[tab] = new QLabel(page);
        m_empty[tab]->setObjectName(QStringLiteral("emptyText"));
        m_empty[tab]->setAlignment(Qt::AlignCenter);
        m_empty[tab]->setWordWrap(true);
        Kit::setTextStyle(m_empty[tab], Kit::TextStyle::Subtitle);
        Kit::setTone(m_empty[tab], Kit::Role::Muted);
        pageLayout->addWidget(m_empty[tab], 1);
        m_pages->addWidget(page);
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(proxy, signal, this, &RecordingsScreen::showEmpty);
        connect(proxy, &QAbstractItemModel::layoutChanged, this, &RecordingsScreen::showEmpty);
        connect(proxy, &QAbstractItemModel::modelReset, this, &RecordingsScreen::showEmpty);
    }
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        // The tab behind caught up with the search and the filter first.
        fresh(Tab(tab));
        m_pages->setCurrentIndex(tab);
    });
    outer->addWidget(m_pages, 1);
}

void RecordingsScreen::nameTabs() {
    m_tabs->setTabText(OwnTab, l10n::tr(QStringLiteral("تسجيلاتي"), QStringLiteral("My recordings")));
    m_tabs->setTabText(SavedTab, l10n::tr(QStringLiteral("المحفوظات"), QStringLiteral("Saved")));
}

void RecordingsScreen::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The cards and the empty texts are written in the new language; the
    // player and the search stay as they are.
    if (e->type() == QEvent::LanguageChange) {
        nameTabs();
        for (RowView *view : m_views)
            view->remakeRows();
        showEmpty();
    }
}

void RecordingsScreen::setSort(RecordingSort sort) {
    _sort = sort;
    // The store keeps the newest first: that order needs no sorting.
    for (FilterProxy *proxy : m_proxies)
        proxy->setLess(sort == RecordingSort::newest ? FilterProxy::Less() : [this, sort](int a, int b) {
            return recordingBefore(m_model->at(a), m_model->at(b), sort);
        });
}

QString RecordingsScreen::emptyTextFor(Tab tab, const QString &query, bool favouritesOnly) {
    if (!query.trimmed().isEmpty() || favouritesOnly)
        return l10n::tr(QStringLiteral("لا نتائج"), QStringLiteral("No matches"));
    if (tab == SavedTab)
        return l10n::tr(
            QStringLiteral("لا توجد تلاوات محفوظة بعد.\nاحفظ آية أو سورة من القارئ داخل المصحف."),
            QStringLiteral(
                "No saved recitations yet.\nSave an ayah or surah from the reciter in the mushaf."));
    return l10n::tr(QStringLiteral("لا توجد تسجيلات بعد.\nسجّل تلاوتك من المصحف."),
                    QStringLiteral("No recordings yet.\nRecord your recitation from the mushaf."));
}

void RecordingsScreen::refilter() {
    // Only the tab in sight works its rows out at once; the other when
    // it is shown or asked about.
    for (int tab = 0; tab < 2; ++tab) {
        m_stale[tab] = true;
        if (tab == m_tabs->currentIndex())
            fresh(Tab(tab));
    }
}

void RecordingsScreen::fresh(Tab tab) const {
    if (!m_stale[tab])
        return;
    m_stale[tab] = false;
    m_proxies[tab]->refresh();
}

void RecordingsScreen::showEmpty() {
    for (int tab = 0; tab < 2; ++tab) {
        const bool empty = m_proxies[tab]->rowCount() == 0;
        m_views[tab]->setVisible(!empty);
        m_empty[tab]->setVisible(empty);
        m_empty[tab]->setText(emptyTextFor(Tab(tab), _query, _favouritesOnly));
    }
}

QList<RecordingCard *> RecordingsScreen::cards(Tab tab) const {
    fresh(tab);
    QList<RecordingCard *> out;
    for (QWidget *w : m_views[tab]->rowWidgets())
        if (auto *card = qobject_cast<RecordingCard *>(w))
            out.append(card);
    return out;
}

int RecordingsScreen::count(Tab tab) const {
    fresh(tab);
    return m_proxies[tab]->rowCount();
}

QString RecordingsScreen::emptyText(Tab tab) const {
    fresh(tab);
    return m_empty[tab]->isHidden() ? QString() : m_empty[tab]->text();
}

namespace RecordingsScreens {
void install() {
    FeatureScreens::add(
        {{.key = "recordings",
          .icon = Fa::BarChart,
          .title = {"تسجيلاتي", "My recordings"},
          .build = [](bool embedded) -> QWidget * { return new RecordingsScreen(embedded); },
          .ownBar = true,
          .sidebar = {.label = {"تسجيلاتي", "Recordings"}},
          .tab = {.label = {"تسجيلاتي", "My Recordings"}, .title = {"تسجيلاتي", "My Recordings"}},
          .followsLanguage = true}});
}
} // namespace RecordingsScreens
