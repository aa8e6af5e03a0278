#include "features/reader/quran_reader_screen.h"
#include "features/reader/mushaf_page.h"
#include "pages/engine_page_source.h"
#include "quran/presentation/widgets/surah_info_sheet.h"

#include "core/khatma/khatma_service.h"
#include "core/l10n/l10n.h"
#include "core/memorization/difficult_ayahs_store.h"
#include "core/reading/last_read_tracker.h"
#include "core/reading/reading_progress.h"
#include "core/reading/surah_table.h"
#include "core/recording/wav_util.h"
#include "core/settings/app_settings.h"
#include "core/ui/reading_bg.h"
#include "core/ui/responsive.h"
#include "core/ui/screen_awake.h"
#include "features/reader/khatma_dialogs.h"
#include "features/reader/sheets/difficult_ayahs_sheet.h"
#include "features/reader/sheets/echo_studio_sheet.h"
#include "features/reader/sheets/reader_tools_sheet.h"
#include "features/reader/sheets/save_recitation_sheet.h"
#include "features/reader/sheets/share_card_sheet.h"
#include "features/reader/sheets/word_study_sheet.h"
#include "whole_file_writer.h"
#include "widgets/app_scope.h"
#include "widgets/feature_screens.h"
#include "widgets/modal_overlay.h"
#include "widgets/root_navigator.h"
#include "widgets/shared_views.h"
#include "widgets/sheet.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcReader, "nuravo.reader")

namespace {
constexpr int kPages = 604;
constexpr int kRejumpFirstMs = 200;
constexpr int kRejumpSecondMs = 600;
constexpr int kWordsOnOpenMs = 700;
constexpr int kEchoLogMs = 2000;
constexpr int kMaxCountedTries = 60;
constexpr double kRailMin = 240, kRailMax = 460;

// A callback into the reader that does nothing once the reader is gone.
template <typename R, typename... Args>
auto whileAlive(QuranReaderScreen *reader, R (QuranReaderScreen::*method)(Args...)) {
    return [self = QPointer<QuranReaderScreen>(reader), method](Args... args) {
        if (self)
            (self.data()->*method)(args...);
    };
}

QString pageAyahsUnreadable() {
    return l10n::tr("تعذّر قراءة آيات الصفحة الحالية.", "Could not read the ayahs of the current page.");
}
QString echoFailed() {
    return l10n::tr("تعذّر تشغيل الصدى على هذا الجهاز.", "Could not start echo on this device.");
}
QString saveFailed() {
    return l10n::tr("تعذّر حفظ التسجيل.", "Could not save the recording.");
}
} // namespace

// The tracker's view of the open mushaf and of the reader around it.
class ReaderLastReadSource : public LastReadSource {
  public:
    ReaderLastReadSource(const QuranReaderScreen *reader, ReaderMushaf *mushaf)
        : m_reader(reader), m_mushaf(mushaf) {}
    static TrackedAyah tracked(const ReaderAyah &a) { return {a.uq, a.surah, a.number}; }
    int lastPage() const override { return m_mushaf->lastPage(); }
    QList<TrackedAyah> ayahsByPage(int page) const override {
        QList<TrackedAyah> out;
        for (const ReaderAyah &a : m_mushaf->ayahsByPage(page))
            out << tracked(a);
        return out;
    }
    bool isPlaying() const override { return m_mushaf->isPlaying(); }
    std::optional<TrackedAyah> currentAyah() const override {
        const auto a = m_mushaf->playerAyah();
        return a ? std::optional<TrackedAyah>(tracked(*a)) : std::nullopt;
    }
    QList<int> selectedAyahs() const override { return m_mushaf->selectedAyahs(); }
    // What a reader shows before it reached its target, or while another
    // page covers it, is not where the user reads.
    bool isReading() const override { return m_reader->m_onScreen && m_reader->m_targetSettled; }
    std::optional<TrackedAyah> openedAyah(int page) const override {
        const auto &opened = m_reader->m_openedAt;
        if (!opened || opened->first != page)
            return std::nullopt;
        return tracked(opened->second);
    }

  private:
    const QuranReaderScreen *m_reader;
    ReaderMushaf *m_mushaf;
};

// The 6 px handle between the page and the rail.
class RailHandle : public QWidget {
  public:
    RailHandle(QuranReaderScreen *reader, QWidget *parent) : QWidget(parent), m_reader(reader) {
        setObjectName(QStringLiteral("readerRailHandle"));
        setFixedWidth(6);
        setCursor(Qt::SplitHCursor);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const AppScope *scope = AppScope::of(this);
        QColor c = scope ? scope->theme().scheme.outlineVariant : QColor();
        if (!c.isValid())
            c = scope ? scope->theme().scheme.onSurface : QColor(0xCC, 0xCC, 0xCC);
        p.fillRect(rect(), c);
    }
    void mousePressEvent(QMouseEvent *e) override { m_lastX = e->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent *e) override {
        const double x = e->globalPosition().x();
        m_reader->dragRailHandle(x - m_lastX);
        m_lastX = x;
    }

  private:
    QuranReaderScreen *m_reader;
    double m_lastX = 0;
};

std::function<void(QWidget *, bool, std::function<void()>)> QuranReaderScreen::indexOpener;

std::function<QuranReaderScreen *(ReaderTarget)> QuranReaderScreen::factory = [](ReaderTarget target) {
    return new QuranReaderScreen(target);
};

QuranReaderScreen::QuranReaderScreen(ReaderTarget target, QWidget *parent)
    : QuranReaderScreen(target, parent, Deps{}) {}

QuranReaderScreen::QuranReaderScreen(ReaderTarget target, QWidget *parent, Deps deps)
    : QWidget(parent), m_target(target), m_mushaf(std::move(deps.mushaf)), m_engines(std::move(deps.engines)),
      m_settings(deps.settings), m_progress(deps.progress), m_difficult(deps.difficult),
      m_khatmaHooks(std::move(deps.khatma)), m_retryMs(deps.retryMs) {
    setObjectName(QStringLiteral("quranReader"));
    // Its sheets sit over the reader, not over the shell's sidebar beside it.
    Sheet::markArea(this);
    if (!m_mushaf)
        m_mushaf = makeSurafolioReaderMushaf();
    if (!m_engines)
        m_engines = makeDefaultReaderEngines();
    if (!m_settings && AppScope::of(this))
        m_settings = AppScope::of(this)->settings();
    _wakelockOwner = QStringLiteral("reader#%1").arg(quintptr(this), 0, 16);

    // Creation: the follow engine, the lifecycle, the word-audio hooks.
    _voiceFollow = _makeVoiceFollow();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A desktop window that merely loses focus keeps its live modes.
        if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
            _stopLiveFeatures();
            _setWakelock(false);
        } else if (state == Qt::ApplicationActive && shown() && m_target.active) {
            _setWakelock(true);
        }
    });
    QPointer<QuranReaderScreen> self(this);
    m_mushaf->setWordAudioHooks(
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->m_engines->echoPauseForPlayback();
        },
        [self] {
            if (self)
                self->m_engines->echoResumeAfterPlayback();
        });

    buildLayout();

    m_lastReadSource = std::make_unique<ReaderLastReadSource>(this, m_mushaf.get());
    m_tracker = new LastReadTracker(m_lastReadSource.get(),
                                    whileAlive(this, &QuranReaderScreen::_saveLastRead), this);

    // After the first frame: jump and wake lock (the package follows the reading preferences itself).
    QTimer::singleShot(0, this, [this] {
        m_started = true;
        _attemptInitialJump(0);
        _setWakelock(true);
    });
}

QuranReaderScreen::~QuranReaderScreen() {
    // The saves below notify the settings: a closing reader is not restyled.
    m_closing = true;
    // A change since the tracker's last tick is written first, while the
    // page is whole and before closing clears the ayah selection.
    if (m_tracker)
        m_tracker->deactivate();
    // The view goes next: leaving the continuous view must not restyle or
    // rebuild a closing page.
    delete m_view;
    m_view = nullptr;
    onPop();
    delete m_tracker;
    m_tracker = nullptr;
    m_mushaf->setWordAudioHooks({}, {});
    _setWakelock(false);
    m_mushaf->disableManualScroll();
    if (_recording)
        m_engines->recorderCancel();
    m_engines->echoStop();
    if (_voiceFollow)
        _voiceFollow->dispose();
}

AppSettings &QuranReaderScreen::settings() const {
    if (m_settings)
        return *m_settings;
    static AppSettings fallback;
    return fallback;
}

// ------------------------------------------------------------------ layout

ReaderViewConfig QuranReaderScreen::viewConfig() const {
    ReaderViewConfig c;
    QColor highlight = settings().ayahHighlightColorValue();
    highlight.setAlphaF(0.25);
    c.highlight = highlight;
    c.landscape = _lastOrientation.value_or(false);
    auto *reader = const_cast<QuranReaderScreen *>(this);
    QPointer<QuranReaderScreen> self(reader);
    c.onPageChanged = whileAlive(reader, &QuranReaderScreen::_onPageChanged);
    c.onPageTap = whileAlive(reader, &QuranReaderScreen::_onPageTap);
    c.onShare = [self](const ReaderAyah &a) {
        if (self)
            showAyahShareCard(self, {a.uq, a.surah, a.number, a.text, a.imlaei});
    };
    c.onSaveRecitation = [self](const ReaderAyah &a) {
        if (self)
            self->openSaveRecitation(a.surah, a.number);
    };
    c.onMarkDifficult = whileAlive(reader, &QuranReaderScreen::_markAyahDifficult);
    return c;
}

void QuranReaderScreen::buildLayout() {
    QPointer<QuranReaderScreen> self(this);
    ReaderCallbacks cb;
    cb.onEcho = whileAlive(this, &QuranReaderScreen::tapEcho);
    cb.onRecord = whileAlive(this, &QuranReaderScreen::tapRecord);
    cb.onFollow = whileAlive(this, &QuranReaderScreen::tapFollow);
    cb.onBoth = whileAlive(this, &QuranReaderScreen::tapBoth);
    cb.onPickSurah = whileAlive(this, &QuranReaderScreen::_jumpToSurah);
    cb.onEchoStudio = whileAlive(this, &QuranReaderScreen::openEchoStudio);
    cb.onTools = whileAlive(this, &QuranReaderScreen::openTools);
    cb.onSaveRecitation = [self] {
        if (self)
            self->openSaveRecitation(self->_currentPageSurah(), std::nullopt);
    };
    cb.onBack = [self] {
        if (RootNavigator *nav = self ? RootNavigator::of(self) : nullptr)
            nav->goBack();
    };
    cb.onSearch = [self] {
        if (self)
            FeatureScreens::open(self, QStringLiteral("quran_search"));
    };
    // Find, as everywhere on the desktop: while the reader is the screen shown
    // and no sheet lies over it.
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setObjectName(QStringLiteral("readerFindShortcut"));
    connect(find, &QShortcut::activated, this, [self, search = cb.onSearch] {
        if (!self)
            return;
        for (Sheet *sheet : self->window()->findChildren<Sheet *>(Qt::FindDirectChildrenOnly))
            if (sheet->isVisible() && !sheet->isClosed())
                return;
        search();
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("readerColumn"));
    m_root = new QVBoxLayout(m_column);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    m_toolbar = new ReaderToolbar(cb, m_column);
    m_banner = new ReaderModeBanner(m_column);
    m_view = m_mushaf->createView(AppScope::of(this), viewConfig());
    m_view->setParent(m_column);
    m_controlBar = new ReaderControlBar(cb, m_column);
    m_root->addWidget(m_toolbar);
    m_root->addWidget(m_banner);
    m_root->addWidget(m_view, 1);
    m_root->addWidget(m_controlBar);
    row->addWidget(m_column, 1);
    m_handle = new RailHandle(this, this);
    row->addWidget(m_handle);
    m_railBox = new QWidget(this);
    m_railBox->setObjectName(QStringLiteral("readerRailBox"));
    auto *railLayout = new QVBoxLayout(m_railBox);
    railLayout->setContentsMargins(0, 0, 0, 0);
    m_rail = new ReaderDesktopRail(cb, m_railBox);
    railLayout->addWidget(m_rail);
    m_railBox->setFixedWidth(int(_railWidth));
    row->addWidget(m_railBox);
    refreshControls();
    // The paper follows a new theme or a new choice of background at once.
    // Not once the scope is gone: a window closing saves the last read ayah.
    QPointer<AppScope> scope(AppScope::of(this));
    if (scope)
        connect(scope, &AppScope::appearanceChanged, this, &QuranReaderScreen::refreshControls);
    connect(&settings(), &AppSettings::changed, this, [this, scope] {
        if (scope)
            refreshControls();
    });
}

ReaderModeState QuranReaderScreen::modeState() const {
    ReaderModeState s;
    s.echoOn = _echoOn;
    s.recording = _recording;
    s.following = _following;
    s.both = _both;
    s.showBoth = s.showHeard = settings().smartRecitation();
    s.heardText = _heardText;
    s.heardMatched = _heardMatched;
    s.heardTotal = _heardTotal;
    s.micFrames = _micFrames;
    s.micLevel = _micLevel;
    return s;
}

void QuranReaderScreen::refreshControls() {
    if (!m_toolbar || m_closing)
        return;
    m_wide = isWide(width());
    const bool bars = !m_wide && _controlsVisible;
    const ReaderModeState s = modeState();
    // A reader of its own over the window always shows its way back: on the
    // rail, or in the top bar, which then stays while the page is read.
    const bool ownPage = isOwnPage();
    m_toolbar->setVisible(bars || (!m_wide && ownPage));
    m_toolbar->backButton()->setVisible(ownPage);
    m_rail->backButton()->setVisible(ownPage);
    m_controlBar->setVisible(bars);
    m_toolbar->setEchoOn(s.echoOn);
    m_controlBar->setState(s);
    m_banner->setState(s.echoOn, s.recording, s.following);
    if (!bars)
        m_banner->setVisible(false);
    m_handle->setVisible(m_wide);
    m_railBox->setVisible(m_wide);
    m_railBox->setFixedWidth(int(_railWidth));
    m_rail->setState(s);
    const ReadingBg &bg = readingBg();
    QPalette palette = m_column->palette();
    palette.setColor(QPalette::Window, bg.background);
    m_column->setPalette(palette);
    m_column->setAutoFillBackground(true);
    if (m_view) {
        m_view->setPalette(palette);
        m_view->setAutoFillBackground(true);
    }
    // The bars keep the theme's surface under their theme-coloured icons, so
    // they read on the night paper under a light theme and the other way round.
    const QColor surface = AppScope::of(this) ? AppScope::of(this)->theme().scheme.surface : QColor();
    for (QWidget *bar : {static_cast<QWidget *>(m_toolbar), static_cast<QWidget *>(m_controlBar)}) {
        QPalette own = bar->palette();
        own.setColor(QPalette::Window, surface.isValid() ? surface : palette.color(QPalette::Window));
        bar->setPalette(own);
        bar->setAutoFillBackground(true);
    }
}

bool QuranReaderScreen::isOwnPage() const {
    // Pushed as it is; a reader inside a framed page has the frame's back.
    auto *nav = qobject_cast<RootNavigator *>(parentWidget());
    return nav && nav->indexOf(const_cast<QuranReaderScreen *>(this)) > 0;
}

void QuranReaderScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    refreshControls();
    // After the frame, as the orientation is applied after every rebuild.
    QPointer<QuranReaderScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->width() > 0 && self->height() > 0)
            self->_applySystemUi(self->width() > self->height());
    });
}

void QuranReaderScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Shown again (a page over it closed, its destination chosen again): the
    // stored position stays when it lies on the page shown.
    if (!m_onScreen && m_targetSettled && !m_openedAt) {
        const int page = m_mushaf->lastPage();
        for (const ReaderAyah &a : m_mushaf->ayahsByPage(page))
            if (a.surah == settings().lastSurah() && a.number == settings().lastAyah())
                m_openedAt = std::make_pair(page, a);
    }
    m_onScreen = true;
    refreshControls();
}

void QuranReaderScreen::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    // A minimised window is still read (a recitation plays on); a page pushed
    // over the reader or another destination takes the place from here.
    if (e->spontaneous() || !m_onScreen)
        return;
    if (m_tracker)
        m_tracker->capture();
    m_onScreen = false;
}

void QuranReaderScreen::dragRailHandle(double dx) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _railWidth = std::clamp(_railWidth + (rtl ? dx : -dx), kRailMin, kRailMax);
    refreshControls();
}

// ------------------------------------------------------------------ opening

void QuranReaderScreen::_attemptInitialJump(int tries) {
    if (!shown())
        return;
    if (m_mushaf->isReady()) {
        _performInitialJump();
        return;
    }
    const bool loading = m_mushaf->isLoading();
    if (tries < kMaxCountedTries || loading) {
        const int next = loading ? tries : tries + 1;
        QPointer<QuranReaderScreen> self(this);
        QTimer::singleShot(m_retryMs, this, [self, next] {
            if (self)
                self->_attemptInitialJump(next);
        });
        return;
    }
    m_targetSettled = true;
    qCInfo(lcReader).noquote() << "QuranReader: initial jump abandoned — mushaf data never became ready";
}

void QuranReaderScreen::_performInitialJump() {
    m_targetSettled = true;
    int page = 0;
    std::optional<int> uq;
    if (m_target.juz) {
        page = m_mushaf->juzStartPage(std::clamp(*m_target.juz, 1, 30));
    } else if (m_target.hizb) {
        page = m_mushaf->hizbQuarterStartPage(std::clamp(*m_target.hizb, 1, 60) * 4 - 3);
    } else {
        const int surah = std::clamp(m_target.surah.value_or(settings().lastSurah()), 1, 114);
        const int ayah = m_target.ayah ? *m_target.ayah : (m_target.surah ? 1 : settings().lastAyah());
        const QList<ReaderAyah> ayahs = m_mushaf->surahAyahs(surah);
        if (ayahs.isEmpty())
            return;
        if (ayah < 1 || ayah > ayahs.size()) {
            page = ayahs.first().page;
        } else {
            const ReaderAyah &target = ayahs.at(ayah - 1);
            page = target.page;
            uq = target.uq;
            m_openedAt = std::make_pair(page, target);
        }
    }
    if (page < 1)
        return;
    m_jumpDone = true;
    _applyJump(page, uq);
    if (m_target.playWordsOnOpen && m_target.surah && m_target.ayah) {
        const int surah = *m_target.surah, ayah = *m_target.ayah;
        QPointer<QuranReaderScreen> self(this);
        QTimer::singleShot(kWordsOnOpenMs, this, [self, surah, ayah] {
            if (self && self->shown())
                self->m_mushaf->playAyahWords(surah, ayah);
        });
    }
}

void QuranReaderScreen::_applyJump(int page, std::optional<int> uq) {
    // The view records the page once it settles there.
    _page = page;
    const auto jump = [this, page, uq] {
        if (!shown())
            return;
        if (uq)
            m_mushaf->jumpToAyah(page, *uq);
        else
            m_mushaf->jumpToPage(page);
    };
    jump();
    QPointer<QuranReaderScreen> self(this);
    for (int delay : {kRejumpFirstMs, kRejumpSecondMs}) {
        QTimer::singleShot(delay, this, [self, page, jump] {
            // A page turned by the user in between cancels the re-jumps, and so
            // does a reader opened over this one: the mushaf's place is that
            // reader's now, and a jump here would move its page.
            const bool covered = self && self->window()->isVisible() && !self->isVisible();
            if (self && self->_page == page && !covered)
                jump();
        });
    }
}

void QuranReaderScreen::_jumpToSurah(int surah) {
    const QList<ReaderAyah> ayahs = m_mushaf->surahAyahs(surah);
    if (ayahs.isEmpty() || ayahs.first().page <= 0)
        return;
    _applyJump(ayahs.first().page, ayahs.first().uq);
}

void QuranReaderScreen::openAt(int surah, int ayah) {
    const QList<ReaderAyah> ayahs = m_mushaf->surahAyahs(std::clamp(surah, 1, 114));
    if (ayahs.isEmpty())
        return;
    if (ayah < 1 || ayah > ayahs.size()) {
        _applyJump(ayahs.first().page, std::nullopt);
        return;
    }
    const ReaderAyah &target = ayahs.at(ayah - 1);
    m_openedAt = std::make_pair(target.page, target);
    _applyJump(target.page, target.uq);
}

void QuranReaderScreen::_setWakelock(bool on) {
    if (on)
        ScreenAwake::acquire(_wakelockOwner);
    else
        ScreenAwake::release(_wakelockOwner);
}

void QuranReaderScreen::_saveLastRead(int surah, int ayah) {
    // The same pair again changes nothing; not telling every listener spares
    // screens that close together with the reader.
    if (m_settings && (m_settings->lastSurah() != surah || m_settings->lastAyah() != ayah))
        m_settings->saveLastRead(surah, ayah);
}

int QuranReaderScreen::_resolveCurrentPage() const {
    const int current = m_mushaf->currentPage();
    return current >= 1 && current <= kPages ? current : _page;
}

int QuranReaderScreen::_currentPageSurah() const {
    const QList<ReaderAyah> ayahs = m_mushaf->ayahsByPage(_page);
    return ayahs.isEmpty() ? 1 : ayahs.first().surah;
}

// ------------------------------------------------------------------ page events

void QuranReaderScreen::_onPageChanged(int index) {
    const int page = index + 1;
    _page = page;
    // The opened ayah is kept while its page is shown.
    if (m_openedAt && m_openedAt->first != page)
        m_openedAt.reset();
    if (_following && _voiceFollow)
        _voiceFollow->setPage(_pageAyahs(page));
    // A reader under another page only follows: the page is counted and its
    // ayah taken by the reader the user turns.
    if (!m_onScreen)
        return;
    _recordReadingProgress(page);
    // The tracker takes the new page's ayah now rather than at its next tick.
    if (m_tracker)
        m_tracker->capture();
}

bool QuranReaderScreen::focusNextPrevChild(bool next) {
    if (!_controlsVisible && !m_wide && m_view && m_view->isAncestorOf(QApplication::focusWidget()))
        _onPageTap();
    return QWidget::focusNextPrevChild(next);
}

void QuranReaderScreen::_onPageTap() {
    _controlsVisible = !_controlsVisible;
    m_mushaf->setShowControl(_controlsVisible);
    refreshControls();
}

void QuranReaderScreen::_applySystemUi(bool landscape) {
    if (_lastOrientation == landscape)
        return;
    _lastOrientation = landscape;
    if (shown() && _controlsVisible == landscape) {
        _controlsVisible = !landscape;
        refreshControls();
    }
    if (landscape) {
        _page = _resolveCurrentPage();
        m_mushaf->enableManualScroll(_page);
    } else {
        m_mushaf->disableManualScroll();
        _page = _resolveCurrentPage();
        QPointer<QuranReaderScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->shown())
                self->m_mushaf->jumpToPage(self->_page);
        });
    }
    m_mushaf->refreshView(viewConfig());
}

void QuranReaderScreen::_markAyahDifficult(const ReaderAyah &ayah) {
    DifficultAyah entry;
    entry.uq = ayah.uq;
    entry.surah = ayah.surah;
    entry.ayah = ayah.number;
    entry.page = ayah.page;
    entry.text = ayah.imlaei.trimmed().isEmpty() ? ayah.text.trimmed() : ayah.imlaei.trimmed();
    DifficultAyahsStore &store = m_difficult ? *m_difficult : DifficultAyahsStore::instance();
    const bool added = store.toggle(entry);
    if (shown())
        _showModeSnackBar(added ? l10n::tr("أُضيفت إلى آياتك الصعبة.", "Added to your difficult ayahs.")
                                : l10n::tr("أُزيلت من آياتك الصعبة.", "Removed from your difficult ayahs."));
}

void QuranReaderScreen::setActive(bool active) {
    if (m_target.active == active)
        return;
    m_target.active = active;
    if (!active) {
        _stopLiveFeatures();
        _setWakelock(false);
    } else if (shown()) {
        _setWakelock(true);
    }
}

void QuranReaderScreen::onPop() {
    if (m_popped)
        return;
    // Gone from the screen first: nothing below redraws a closing reader.
    m_popped = true;
    _stopLiveFeatures();
    _setWakelock(false);
    // The last read position is the tracker's: its closing capture takes a
    // playing recitation's ayah too.
}

// ------------------------------------------------------------------ sheets

void QuranReaderScreen::openTools() {
    QPointer<QuranReaderScreen> self(this);
    ReaderToolsHooks hooks;
    hooks.page = [self] { return self ? self->_resolveCurrentPage() : 1; };
    hooks.surah = [self] { return self ? self->_currentPageSurah() : 1; };
    hooks.open = [self](const QString &which, bool dark) {
        if (!self)
            return;
        if (which == QLatin1String("difficult"))
            self->openDifficultAyahs();
        else if (which == QLatin1String("wordStudy"))
            self->openWordStudy(dark);
        else if (which == QLatin1String("index") && indexOpener)
            self->openIndex();
        else if (which.startsWith(QLatin1String("surahInfo:")) &&
                 self->showSurahInfo(which.mid(10).toInt(), dark))
            return;
        else
            self->_showModeSnackBar(l10n::tr("هذه الميزة غير متاحة في هذا الإصدار.",
                                             "This feature is not available in this version."));
    };
    auto *sheet =
        new ReaderToolsSheet(this, readingDark(), makeSurafolioToolsPort(std::move(hooks)), m_settings);
    // Its rows read the reader's state when made: a new language or theme makes them again.
    sheet->setReopen([self] {
        if (self)
            self->openTools();
    });
    sheet->exec();
}

bool QuranReaderScreen::showSurahInfo(int surah, bool dark) {
    auto *page = findChild<MushafPage *>();
    surafolio::EnginePageSource *source = page ? page->pageSource() : nullptr;
    if (!source || surah < 1 || surah > 114)
        return false;
    return surafolio::SurahInfoExtension::surahInfoBottomSheetWidget(
               this, source, surah - 1, dark, std::nullopt, QSizeF(window()->size())) != nullptr;
}

bool QuranReaderScreen::readingDark() const {
    return readingBg().isDark;
}

const ReadingBg &QuranReaderScreen::readingBg() const {
    const AppScope *scope = AppScope::of(this);
    return scope ? scope->readingBg(&settings()) : ReadingBg::byIndex(settings().quranBg());
}

void QuranReaderScreen::openEchoStudio() {
    // Not awaited: the reader carries on while the studio is open.
    (void)_echoStudioThenSync();
}

QCoro::Task<> QuranReaderScreen::_echoStudioThenSync() {
    QPointer<QuranReaderScreen> self(this);
    co_await showEchoStudioSheet(this, readingDark());
    if (self)
        self->syncEchoWithEngine();
}

void QuranReaderScreen::syncEchoWithEngine() {
    // A studio preview stops the live echo; the echo button must not stay lit.
    if (!_echoOn || m_engines->echoRunning())
        return;
    _echoOn = false;
    _both = false;
    refreshControls();
}

void QuranReaderScreen::openDifficultAyahs() {
    QPointer<QuranReaderScreen> self(this);
    showDifficultAyahsSheet(
        this, readingDark(),
        [self](const DifficultAyah &entry) {
            if (!self)
                return false;
            bool ok = true;
            try {
                self->m_mushaf->jumpToAyah(entry.page, entry.uq);
            } catch (...) {
                ok = false;
            }
            if (!ok)
                self->_showModeSnackBar(l10n::tr("تعذّر فتح هذه الآية.", "Could not open this ayah."), 2000);
            return ok;
        },
        m_difficult,
        [self](const DifficultAyah &entry) {
            if (!self)
                return QString();
            for (const ReaderAyah &a : self->m_mushaf->ayahsByPage(entry.page))
                if (a.uq == entry.uq)
                    return a.imlaei;
            return QString();
        },
        [self] {
            if (self)
                self->openDifficultAyahs();
        });
}

void QuranReaderScreen::openIndex() {
    if (!indexOpener)
        return;
    QPointer<QuranReaderScreen> self(this);
    indexOpener(this, readingDark(), [self] {
        if (self)
            self->openIndex();
    });
}

void QuranReaderScreen::openWordStudy(bool dark) {
    // Not awaited: word audio keeps playing after the sheet closes.
    showWordStudySheet(this, dark);
}

void QuranReaderScreen::openSaveRecitation(int surah, std::optional<int> ayah) {
    showSaveRecitationSheet(this, surah, ayah);
}

void QuranReaderScreen::_showModeSnackBar(const QString &text, int durationMs) {
    m_messages << text;
    emit messageShown(text);
    showSnackBar(this, text, durationMs);
}

// ------------------------------------------------------------------ reading progress

QCoro::Task<> QuranReaderScreen::_recordReadingProgress(int page) {
    ReadingProgress &progress = m_progress ? *m_progress : ReadingProgress::instance();
    bool completed = false;
    try {
        completed = progress.recordPage(page);
    } catch (...) {
        co_return;
    }
    if (completed && shown())
        co_await _celebrateKhatma();
}

QCoro::Task<> QuranReaderScreen::_celebrateKhatma() {
    ReadingProgress &progress = m_progress ? *m_progress : ReadingProgress::instance();
    const int count = progress.khatmaCount();
    QPointer<QuranReaderScreen> self(this);
    KhatmaCompletionHooks hooks = m_khatmaHooks;
    hooks.stillShown = [self] { return self && self->shown(); };
    if (!hooks.requireLogin)
        hooks.requireLogin = [self](QString reason) -> QCoro::Task<bool> {
            // The sign-in the root view offers (the account screens'), if any.
            const AppScope *scope = self ? AppScope::of(self) : nullptr;
            const AppScope::LoginGate gate = scope ? scope->loginGate() : AppScope::LoginGate();
            if (!gate)
                co_return false;
            co_return co_await gate(self, reason);
        };
    if (!hooks.makeSender)
        hooks.makeSender = [] { return std::make_unique<KhatmaService>(); };
    if (!hooks.askConsent)
        hooks.askConsent =
            [self](std::optional<QString> initial) -> QCoro::Task<std::optional<KhatmaConsent>> {
            if (!self)
                co_return std::nullopt;
            co_return co_await askKhatmaConsent(self, initial);
        };
    if (!hooks.showCompletionDialog)
        hooks.showCompletionDialog = [self](bool shared) -> QCoro::Task<> {
            if (self)
                co_await showKhatmaCompletionDialog(self, shared);
        };
    co_await celebrateKhatma(count, settings(), hooks);
}

// ------------------------------------------------------------------ live modes

QCoro::Task<> QuranReaderScreen::_guardedMode(std::function<QCoro::Task<>()> action) {
    if (_busy)
        co_return;
    _busy = true;
    QPointer<QuranReaderScreen> self(this);
    try {
        co_await action();
    } catch (...) {
        if (self)
            self->_busy = false;
        throw;
    }
    if (self)
        _busy = false;
}

QCoro::Task<> QuranReaderScreen::tapEcho() {
    return _guardedMode([this] { return _onEchoTap(); });
}
QCoro::Task<> QuranReaderScreen::tapRecord() {
    return _guardedMode([this] { return _onRecordTap(); });
}
QCoro::Task<> QuranReaderScreen::tapFollow() {
    return _guardedMode([this] { return _onFollowTap(); });
}
QCoro::Task<> QuranReaderScreen::tapBoth() {
    return _guardedMode([this] { return _onCombineTap(); });
}

QCoro::Task<bool> QuranReaderScreen::_ensureMicPermission(QString refusal) {
    QPointer<QuranReaderScreen> self(this);
    const MicPermission answer = co_await m_engines->requestMicrophone();
    if (answer == MicPermission::granted)
        co_return bool(self);
    if (self && self->shown()) {
        if (answer == MicPermission::permanentlyDenied)
            self->_showModeSnackBar(
                l10n::tr("إذن الميكروفون مرفوض دائماً. افتح الإعدادات للسماح به.",
                         "Microphone permission is permanently denied. Open settings to allow it."));
        self->_showModeSnackBar(refusal);
    }
    co_return false;
}

QList<PageAyah> QuranReaderScreen::_currentPageAyahs() {
    _page = _resolveCurrentPage();
    const QList<PageAyah> ayahs = _pageAyahs(_page);
    if (ayahs.isEmpty())
        _showModeSnackBar(pageAyahsUnreadable());
    return ayahs;
}

QList<PageAyah> QuranReaderScreen::_pageAyahs(int page) const {
    QList<PageAyah> out;
    for (const ReaderAyah &a : m_mushaf->ayahsByPage(page)) {
        const QStringList words = ArabicNormalizer::words(a.matchText.isEmpty() ? a.text : a.matchText);
        if (!words.isEmpty())
            out << PageAyah{a.uq, a.surah, a.number, words};
    }
    return out;
}

std::unique_ptr<ReaderFollow> QuranReaderScreen::_makeVoiceFollow(bool forceWhisper) {
    const bool whisper = forceWhisper || settings().smartRecitation();
    QPointer<QuranReaderScreen> self(this);
    FollowCallbacks cb;
    cb.highlightAyah = [self](int uq) {
        if (!self)
            return;
        self->m_mushaf->clearSelection();
        self->m_mushaf->selectAyah(uq);
        if (self->m_mushaf->isManualScroll())
            self->m_mushaf->centerAyah(uq);
    };
    cb.pageDone = whileAlive(this, &QuranReaderScreen::_advanceToNextPage);
    cb.highlightWord = [self](int surah, int ayah, int word) {
        if (!self)
            return;
        self->m_mushaf->selectWord(surah, ayah, word);
        if (self->m_mushaf->isManualScroll())
            self->m_mushaf->centerWord(surah, ayah, word);
    };
    cb.clearWord = [self] {
        if (self)
            self->m_mushaf->clearWord();
    };
    cb.error = [self](const QString &message) {
        if (!self || !self->shown())
            return;
        self->_clearAyahSelection();
        const bool wasBoth = self->_both;
        self->_following = false;
        self->_both = false;
        if (wasBoth) {
            self->m_engines->echoStop();
            self->_echoOn = false;
        }
        self->refreshControls();
        self->_showModeSnackBar(message);
    };
    cb.heard = [self](const QString &text, int matched, int total) {
        if (!self || !self->shown() || !self->_following)
            return;
        self->_heardText = text;
        self->_heardMatched = matched;
        self->_heardTotal = total;
        self->refreshControls();
    };
    cb.diag = [self](int frames, double level) {
        if (!self || !self->shown() || !self->_following)
            return;
        self->_micFrames = frames;
        self->_micLevel = level;
        self->refreshControls();
    };
    return m_engines->makeFollow(std::move(cb), whisper);
}

void QuranReaderScreen::_clearAyahSelection() {
    m_mushaf->clearSelection();
    m_mushaf->clearWord();
}

void QuranReaderScreen::_advanceToNextPage() {
    const int next = _page + 1;
    if (next > kPages)
        return;
    _page = next;
    if (!m_mushaf->isManualScroll()) {
        m_mushaf->jumpToPage(next);
    } else if (_following && _voiceFollow) {
        _voiceFollow->setPage(_pageAyahs(next));
    }
}

QCoro::Task<> QuranReaderScreen::_applyEchoConfig() {
    try {
        m_engines->echoSetConfig(m_engines->loadEchoSettings().toConfig());
    } catch (...) {
    }
    co_return;
}

QCoro::Task<> QuranReaderScreen::_repointFollow(bool forceWhisper) {
    QPointer<QuranReaderScreen> self(this);
    const bool wasFollowing = _following;
    if (_voiceFollow) {
        co_await _voiceFollow->stop();
        if (!self)
            co_return;
        _voiceFollow->dispose();
    }
    _voiceFollow = _makeVoiceFollow(forceWhisper);
    const QList<PageAyah> ayahs = _pageAyahs(_resolveCurrentPage());
    if (wasFollowing && !ayahs.isEmpty()) {
        const std::optional<QString> error = co_await _voiceFollow->start(ayahs);
        if (self && self->shown()) {
            self->_following = !error.has_value();
            self->refreshControls();
        }
    }
}

QCoro::Task<> QuranReaderScreen::_onEchoTap() {
    QPointer<QuranReaderScreen> self(this);
    if (_both) {
        co_await _onCombineTap();
        co_return;
    }
    if (_echoOn) {
        co_await m_engines->echoStop();
        if (!self || !shown())
            co_return;
        _echoOn = false;
        refreshControls();
        if (settings().smartRecitation() && _following)
            co_await _repointFollow(false);
        co_return;
    }
    if (!co_await _ensureMicPermission(l10n::tr("يلزم إذن الميكروفون لتفعيل الصدى.",
                                                "Microphone permission is required to enable echo.")))
        co_return;
    const bool ok = co_await m_engines->echoStart(0.5);
    if (!self || !shown())
        co_return;
    if (ok) {
        _echoOn = true;
        refreshControls();
        co_await _applyEchoConfig();
        if (!self)
            co_return;
        if (settings().smartRecitation() && _following)
            co_await _repointFollow(false);
        if (!self)
            co_return;
        QTimer::singleShot(kEchoLogMs, this, [self] {
            if (self && self->shown() && self->_echoOn)
                qCInfo(lcReader).noquote() << "[echo] native WASAPI capture live — captureFrames=" +
                                                  QString::number(self->m_engines->echoCaptureFrames());
        });
        _showModeSnackBar(l10n::tr("وضع الصدى مُفعّل — استخدم السماعات لأفضل نتيجة",
                                   "Echo mode is on — use headphones for the best result"));
    } else if (_recording) {
        settings().setConcurrentMic(1);
        _showModeSnackBar(l10n::tr(
            "عذراً، هاتفك لا يدعم التسجيل والمتابعة الصوتية معاً — استخدم كلّ ميزة وحدها.",
            "Sorry, your phone can't record and voice-follow at the same time — use each on its own."));
    } else {
        _showModeSnackBar(echoFailed());
    }
}

QCoro::Task<> QuranReaderScreen::_onFollowTap() {
    QPointer<QuranReaderScreen> self(this);
    if (_both) {
        co_await _onCombineTap();
        co_return;
    }
    if (_following) {
        if (_voiceFollow)
            co_await _voiceFollow->stop();
        if (!self)
            co_return;
        _clearAyahSelection();
        _following = false;
        refreshControls();
        co_return;
    }
    if (!co_await _ensureMicPermission(
            l10n::tr("يلزم إذن الميكروفون لمتابعة التلاوة.",
                     "Microphone permission is required to follow the recitation.")))
        co_return;
    const QList<PageAyah> ayahs = _currentPageAyahs();
    if (ayahs.isEmpty())
        co_return;
    const bool needModel = settings().smartRecitation() || _recording;
    if (needModel) {
        const bool downloaded = co_await m_engines->modelDownloaded();
        if (!self)
            co_return;
        if (!downloaded) {
            _showModeSnackBar(l10n::tr("حمّل نموذج التلاوة الذكية أولاً من الإعدادات.",
                                       "Download the Smart Recitation model first (from Settings)."));
            co_return;
        }
    }
    if (_echoOn || _recording) {
        if (_voiceFollow)
            _voiceFollow->dispose();
        _voiceFollow = _makeVoiceFollow(_echoOn ? needModel : true);
    }
    const std::optional<QString> error = co_await _voiceFollow->start(ayahs);
    if (!self)
        co_return;
    if (error) {
        _showModeSnackBar(*error);
        co_return;
    }
    if (!shown())
        co_return;
    _following = true;
    _heardText.clear();
    _heardMatched = _heardTotal = _micFrames = 0;
    _micLevel = 0.0;
    refreshControls();
}

QCoro::Task<> QuranReaderScreen::_onRecordTap() {
    QPointer<QuranReaderScreen> self(this);
    if (_recording) {
        co_await _stopRecordingAndSave();
        co_return;
    }
    if (!settings().recordIntroSeen()) {
        const bool confirmed = co_await showFeatureConfirmDialog(
            this,
            l10n::tr("اضغط زر التسجيل لبدء تسجيل تلاوتك، واضغطه مرة أخرى للإيقاف والحفظ. يمكنك المتابعة في "
                     "القراءة دون "
                     "انقطاع. (تظهر هذه الرسالة مرة واحدة فقط)",
                     "Tap the record button to start recording your recitation, and tap it again to stop and "
                     "save. "
                     "You can keep reading without interruption. (This message appears only once.)"),
            l10n::tr("تسجيل التلاوة", "Record recitation"));
        if (!confirmed || !self || !shown())
            co_return;
        settings().markRecordIntroSeen();
    }
    const std::optional<QString> error = m_engines->recorderStart();
    if (!self || !shown())
        co_return;
    if (error) {
        _showModeSnackBar(*error);
        co_return;
    }
    _recording = true;
    refreshControls();
    if (_following && !_both && !_echoOn)
        co_await _repointFollow(true);
}

QCoro::Task<> QuranReaderScreen::_onCombineTap() {
    QPointer<QuranReaderScreen> self(this);
    if (_both) {
        if (_voiceFollow)
            co_await _voiceFollow->stop();
        if (!self)
            co_return;
        _clearAyahSelection();
        co_await m_engines->echoStop();
        if (self && shown()) {
            _both = _following = _echoOn = false;
            refreshControls();
        }
        co_return;
    }
    if (!co_await _ensureMicPermission(
            l10n::tr("يلزم إذن الميكروفون.", "Microphone permission is required.")))
        co_return;
    const QList<PageAyah> ayahs = _currentPageAyahs();
    if (ayahs.isEmpty())
        co_return;
    const bool ok = co_await m_engines->echoStart(0.5);
    if (!self || !shown())
        co_return;
    if (!ok) {
        _showModeSnackBar(echoFailed());
        co_return;
    }
    if (_voiceFollow)
        _voiceFollow->dispose();
    _voiceFollow = _makeVoiceFollow(true);
    const std::optional<QString> error = co_await _voiceFollow->start(ayahs);
    if (!self || !shown())
        co_return;
    if (!error) {
        _both = _echoOn = _following = true;
        refreshControls();
        co_await _applyEchoConfig();
        if (self && shown())
            _showModeSnackBar(l10n::tr("وضع «معاً» مُفعّل: صدى + متابعة على ميكروفون واحد.",
                                       "“Both” on: echo + follow on one microphone."));
    } else {
        _showModeSnackBar(*error);
        co_await m_engines->echoStop();
    }
}

QCoro::Task<> QuranReaderScreen::_stopLiveFeatures() {
    QPointer<QuranReaderScreen> self(this);
    const bool wasRecording = _recording;
    QFuture<void> followStopped = _voiceFollow ? _voiceFollow->stop() : QtFuture::makeReadyFuture();
    _clearAyahSelection();
    QFuture<void> echoStopped = m_engines->echoStop();
    // The unfinished take is stopped and its file deleted.
    if (wasRecording)
        m_engines->recorderCancel();
    m_mushaf->stopWordAudio();
    _following = _echoOn = _recording = _both = false;
    if (shown())
        refreshControls();
    co_await followStopped;
    co_await echoStopped;
    if (self && self->shown())
        self->refreshControls();
}

QCoro::Task<> QuranReaderScreen::_stopRecordingAndSave() {
    QPointer<QuranReaderScreen> self(this);
    const std::optional<ReaderEngines::Take> take = m_engines->recorderStop();
    _recording = false;
    refreshControls();
    if (!take) {
        _showModeSnackBar(saveFailed());
        co_return;
    }
    int surah = settings().lastSurah(), ayah = settings().lastAyah();
    if (const auto player = m_mushaf->playerAyah()) {
        surah = player->surah;
        ayah = player->number;
    }
    const QString surahName = surah >= 1 && surah <= 114 ? surahTable[surah - 1].arabicName.toString()
                                                         : QStringLiteral("سورة ") + l10n::number(surah);
    QString path = take->path;
    qint64 durationMs = take->durationMs;
    bool baked = false, tooLong = false;
    // The take is registered even when the reader closes while it is baked.
    std::shared_ptr<ReaderEngines> engines = m_engines;
    if (_echoOn) {
        const std::optional<Baked> result =
            co_await _bakeEchoIntoRecording(path, [&tooLong] { tooLong = true; });
        if (result) {
            path = result->path;
            durationMs = result->durationMs;
            baked = true;
        }
    }
    Recording rec;
    rec.id = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    rec.filePath = path;
    rec.surahNumber = surah;
    rec.surahName = surahName;
    rec.ayahNumber = ayah;
    rec.title = surahName + QStringLiteral(" — آية ") + QString::number(ayah) +
                (baked ? QStringLiteral(" 🕌") : QString());
    rec.durationMs = durationMs;
    rec.createdAt = QDateTime::currentDateTime();
    rec.kind = QStringLiteral("own");
    bool ok = false;
    try {
        ok = engines->addRecording(rec);
    } catch (...) {
        ok = false;
    }
    if (baked) {
        // The dry file goes only once the baked take is on the list.
        if (ok)
            QFile::remove(take->path);
    }
    if (!self)
        co_return;
    emit takeSaved(ok);
    if (!shown())
        co_return;
    const QString quotedAr = QStringLiteral("\"تسجيلاتي\"");
    const QString quotedEn = QStringLiteral("\"My Recordings\"");
    if (!ok)
        _showModeSnackBar(saveFailed());
    else if (baked)
        _showModeSnackBar(l10n::tr(QStringLiteral("تم حفظ تلاوتك بالصدى في ") + quotedAr,
                                   QStringLiteral("Saved your recitation WITH echo to ") + quotedEn));
    else if (tooLong)
        _showModeSnackBar(l10n::tr(
            QStringLiteral("التسجيل أطول من حدّ دمج الصدى — تم حفظه بدون صدى في ") + quotedAr,
            QStringLiteral("Recording too long to bake the echo — saved WITHOUT echo to ") + quotedEn));
    else
        _showModeSnackBar(l10n::tr(QStringLiteral("تم حفظ التسجيل في ") + quotedAr,
                                   QStringLiteral("Recording saved to ") + quotedEn));
}

QCoro::Task<std::optional<QuranReaderScreen::Baked>>
QuranReaderScreen::_bakeEchoIntoRecording(QString path, std::function<void()> onTooLong) {
    if (!path.toLower().endsWith(QStringLiteral(".wav")))
        co_return std::nullopt;
    QFileInfo info(path);
    if (info.size() > kBakeLimitBytes) {
        if (onTooLong)
            onTooLong();
        co_return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    const std::optional<WavInfo> header = WavUtil::readHeader(bytes);
    if (!header)
        co_return std::nullopt;
    const std::optional<QByteArrayView> pcm = WavUtil::pcmOf(bytes, *header);
    if (!pcm)
        co_return std::nullopt;
    const int bits = header->bitsPerSample == 0 ? 16 : header->bitsPerSample;
    std::shared_ptr<ReaderEngines> engines = m_engines;
    const EchoConfig config = engines->loadEchoSettings().toConfig();
    QFuture<std::optional<QByteArray>> processing = engines->echoProcessOffline(
        pcm->toByteArray(), int(header->sampleRate), header->channels, bits, config);
    const std::optional<QByteArray> processed = co_await processing;
    if (!processed)
        co_return std::nullopt;
    const QByteArray wav = WavUtil::buildWav(header->channels, *processed, int(header->sampleRate), bits);
    if (wav.isEmpty())
        co_return std::nullopt;
    const QString bakedPath =
        QDir(info.absolutePath())
            .filePath(QStringLiteral("rec_%1_echo.wav").arg(QDateTime::currentMSecsSinceEpoch()));
    if (!WholeFileWriter::write(bakedPath, wav))
        co_return std::nullopt;
    const qint64 byteRate = qint64(header->sampleRate) * header->channels * (header->bitsPerSample / 8);
    const qint64 durationMs =
        byteRate == 0 ? 0 : qint64(std::llround(double(processed->size()) * 1000.0 / byteRate));
    co_return Baked{durationMs, bakedPath};
}
