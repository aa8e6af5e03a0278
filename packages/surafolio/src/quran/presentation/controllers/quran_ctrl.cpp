#include "quran/presentation/controllers/quran_ctrl.h"

#include "quran/data/storage_constants.h"
#include "quran/presentation/controllers/controller_ports.h"
#include "quran/presentation/controllers/quran_ranges.h"

#include "core/utils/breakpoints.h"
#include "preference_store.h"
#include "quran/core/quran_text_model.h"
#include "quran/data/quran_repository.h"
#include "quran/presentation/controllers/quran_text_search.h"
#include "quran/presentation/controllers/reading_prefs.h"
#include "service/work_pool.h"

#include <QCoroFuture>
#include <QKeyEvent>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcQuranCtrl, "QuranCtrl")

namespace {

std::function<std::shared_ptr<QuranTextSource>()> &defaultSourceFactory() {
    static std::function<std::shared_ptr<QuranTextSource>()> factory;
    return factory;
}

// The packaged data files, read and parsed off the UI thread by the text model.
class PackagedTextSource : public QuranTextSource {
  public:
    QCoro::Task<QList<SurahModel>> loadSurahs() override {
        co_await m_model.fillQuranText();
        co_return m_model.surahs();
    }
    QCoro::Task<QList<SurahNamesModel>> loadSurahNames() override {
        // A names file that cannot be read leaves the names empty: awaiting a
        // cancelled future for its value would read a result that is not there.
        QFuture<SurahResponseModel> names = m_model.fetchSurahNames();
        try {
            co_await QFuture<void>(names);
            if (names.resultCount() > 0)
                co_return names.result().surahs;
        } catch (const std::exception &) {
        }
        co_return QList<SurahNamesModel>{};
    }
    QCoro::Task<QStringList> loadImlaei() override {
        QFuture<QStringList> texts = QuranRepository().getImlaeiText();
        co_await QFuture<void>(texts); // throws what the load threw
        co_return texts.resultCount() > 0 ? texts.result() : QStringList{};
    }

  private:
    QuranTextModel m_model;
};

int clampPageIndex(int index) {
    return std::clamp(index, 0, QuranRanges::pageCount - 1);
}
int clampPage(qint64 page) {
    return int(std::clamp<qint64>(page, 1, QuranRanges::pageCount));
}

} // namespace

std::shared_ptr<QuranTextSource> QuranTextSource::makeDefault() {
    if (auto &factory = defaultSourceFactory())
        return factory();
    return std::make_shared<PackagedTextSource>();
}

void QuranTextSource::setDefaultFactory(std::function<std::shared_ptr<QuranTextSource>()> factory) {
    defaultSourceFactory() = std::move(factory);
}

QuranCtrl::QuranCtrl(std::shared_ptr<QuranTextSource> source, PreferenceStore *box)
    : m_source(std::move(source)),
      m_qpc(new QpcV4LayoutController([this] { return isQpcV4Enabled(); },
                                      [this](int surah, int ayah) { return resolveAyahUq(ayah, surah); },
                                      this)),
      m_box(box) {
    connect(m_qpc, &QpcV4LayoutController::updated, this, [this](const QString &channel) {
        update(channel.isEmpty() ? QStringList{} : QStringList{channel});
    });
}

QuranCtrl::~QuranCtrl() = default;

QuranCtrl &QuranCtrl::instance() {
    return *ControllerRegistry::instance().findOrPut<QuranCtrl>();
}

PreferenceStore &QuranCtrl::box() const {
    return m_box ? *m_box : PreferenceStore::boxInstance();
}

// ---------------------------------------------------------------- life cycle

void QuranCtrl::onInit() {
    SurafolioController::onInit();
    state.currentPageNumber.set(clampPage(box().getInt(StorageConstants::lastPage).value_or(1)));
    lastPage = state.currentPageNumber.value();
    if (lastPage != 0) {
        qCDebug(lcQuranCtrl) << "Jumping to last page: " << lastPage;
        jumpToPage(lastPage - 1);
    }
    QTimer::singleShot(0, this, [this] { ensureCoreDataLoaded(); });
    loadSavedDisplayMode();
    followReadingPrefs();
}

void QuranCtrl::followReadingPrefs() {
    for (const QMetaObject::Connection &c : std::as_const(m_prefsWatch))
        QObject::disconnect(c);
    m_prefsWatch.clear();
    if (ReadingPrefs *prefs = ReadingPrefs::installed())
        m_prefsWatch = {connect(prefs, &ReadingPrefs::tajweedChanged, this, &QuranCtrl::followTajweed),
                        connect(prefs, &ReadingPrefs::textScaleChanged, this, &QuranCtrl::followTextScale)};
    followTajweed();
    followTextScale();
}

void QuranCtrl::followTajweed() {
    const ReadingPrefs *prefs = ReadingPrefs::installed();
    const bool on = prefs && prefs->tajweedEnabled();
    if (state.isTajweedEnabled.value() == on)
        return;
    state.isTajweedEnabled.set(on);
    update({QStringLiteral("_pageViewBuild")});
    update();
}

void QuranCtrl::followTextScale() {
    // Without preferences the scale stays where the host or a gesture put it.
    const ReadingPrefs *prefs = ReadingPrefs::installed();
    if (!prefs)
        return;
    const double scale = prefs->textScale();
    if (!std::isfinite(scale) || scale <= 0 || state.scaleFactor.value() == scale)
        return;
    state.scaleFactor.set(scale);
    state.baseScaleFactor.set(scale);
    update({QStringLiteral("_pageViewBuild")});
}

void QuranCtrl::onClose() {
    surahsNames.close();
    isLoading.close();
    selectedAyahs.close();
    isShowControl.close();
    state.close();
    if (m_pageController)
        delete m_pageController.data();
    m_qpc->close();
    ayahUqByKey.clear();
    ayahIndexByUq.clear();
    SurafolioController::onClose();
}

QCoro::Task<void> QuranCtrl::ensureCoreDataLoaded() {
    if (!state.pages.isEmpty() && !state.allAyahs.isEmpty())
        co_return;
    if (!m_coreLoad) {
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        m_coreLoad = done->future();
        // Held by the pending load, not by this caller.
        [](QuranCtrl *self, std::shared_ptr<QPromise<void>> finished) -> QCoro::Task<void> {
            co_await self->runCoreLoad();
            finished->finish();
        }(this, done);
    }
    QFuture<void> pending = *m_coreLoad;
    co_await pending;
}

QCoro::Task<void> QuranCtrl::runCoreLoad() {
    QPointer<QuranCtrl> alive(this);
    try {
        auto names = fetchSurahs();
        auto text = loadQuranDataV3();
        co_await names;
        co_await text;
    } catch (const std::exception &e) {
        qCWarning(lcQuranCtrl) << "Failed to load core Quran data: " << e.what();
    }
    if (!alive)
        co_return;
    update();
    update({QStringLiteral("_pageViewBuild")});
}

QCoro::Task<void> QuranCtrl::loadQuranDataV3() {
    lastPage = clampPage(box().getInt(StorageConstants::lastPage).value_or(1));
    state.currentPageNumber.set(lastPage);
    jumpToPage(lastPage - 1);
    if (!surahs.isEmpty())
        co_return;
    if (m_fill) {
        QFuture<void> pending = *m_fill;
        co_await pending;
        co_return;
    }
    auto filled = std::make_shared<QPromise<void>>();
    filled->start();
    m_fill = filled->future();
    QList<SurahModel> loaded;
    QPointer<QuranCtrl> alive(this);
    std::shared_ptr<QuranTextSource> source = m_source;
    try {
        loaded = co_await source->loadSurahs();
    } catch (...) {
        filled->finish();
        if (!alive)
            co_return;
        // A later call may try again; waiters see the text still empty.
        m_fill.reset();
        throw;
    }
    if (!alive) {
        filled->finish();
        co_return;
    }
    // The lists, indexes and folded search texts are built on a worker: on
    // the UI thread they held the splash for tens of milliseconds.
    QFuture<DerivedText> deriving =
        QtConcurrent::run(surafolio::workPool(), [loaded] { return deriveText(loaded); });
    co_await QFuture<void>(deriving);
    if (!alive) {
        filled->finish();
        co_return;
    }
    DerivedText derived = deriving.takeResult();
    surahs = loaded;
    state.allAyahs = std::move(derived.allAyahs);
    state.pages = std::move(derived.pages);
    ayahUqByKey = std::move(derived.ayahUqByKey);
    ayahIndexByUq = std::move(derived.ayahIndexByUq);
    state.hizbQuarterByPage.clear();
    // Folded once, so every typed query only compares.
    setSearchTexts(std::move(derived.search));
    filled->finish();
    emit textFilled();
    if (isQpcV4Enabled() && m_source->hasPageLayout())
        m_qpc->_ensureQpcV4AssetsLoaded();
    // The plain spelling only widens the search: it never holds up the page.
    buildSearchIndex();
}

QCoro::Task<void> QuranCtrl::buildSearchIndex() {
    if (m_searchIndexBuild) {
        QFuture<void> pending = *m_searchIndexBuild;
        co_await pending;
        co_return;
    }
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_searchIndexBuild = done->future();
    struct FinishOnExit {
        std::shared_ptr<QPromise<void>> promise;
        ~FinishOnExit() { promise->finish(); }
    } finishOnExit{done};
    QPointer<QuranCtrl> alive(this);
    co_await loadImlaeiText();
    if (!alive || m_ayahSearchText.size() != state.allAyahs.size())
        co_return;
    const QList<QStringList> spellings{m_ayahSearchText, m_imlaeiSearchText};
    const int count = int(state.allAyahs.size());
    QFuture<std::shared_ptr<const AyahSearchIndex>> building =
        QtConcurrent::run(surafolio::workPool(), [spellings, count] {
            return std::make_shared<const AyahSearchIndex>(spellings, count);
        });
    auto index = co_await building;
    if (!alive || !index || index->ayahCount() != state.allAyahs.size())
        co_return;
    m_searchIndex = std::move(index);
}

QCoro::Task<void> QuranCtrl::loadImlaeiText() {
    if (m_imlaeiLoad) {
        QFuture<void> pending = *m_imlaeiLoad;
        co_await pending;
        co_return;
    }
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_imlaeiLoad = done->future();
    // Waiters resume once the folded text is in place, whichever way this ends.
    struct FinishOnExit {
        std::shared_ptr<QPromise<void>> promise;
        ~FinishOnExit() { promise->finish(); }
    } finishOnExit{done};
    QPointer<QuranCtrl> alive(this);
    std::shared_ptr<QuranTextSource> source = m_source;
    QStringList texts;
    try {
        texts = co_await source->loadImlaei();
    } catch (const std::exception &e) {
        qCWarning(lcQuranCtrl) << "Plain-spelling text not loaded; search reads the mushaf spelling only:"
                               << e.what();
    }
    if (!alive || texts.isEmpty())
        co_return;
    if (texts.size() != state.allAyahs.size()) {
        qCWarning(lcQuranCtrl) << "Plain-spelling text has" << texts.size() << "ayahs, the mushaf"
                               << state.allAyahs.size() << "- not used";
        co_return;
    }
    // Folded for search off the UI thread: about a million letters. Awaited
    // through a watcher, not a continuation on the worker's future.
    QFuture<QStringList> folding = QtConcurrent::run(surafolio::workPool(), [plain = texts] {
        QStringList folded;
        folded.reserve(plain.size());
        for (const QString &text : plain)
            folded << QuranTextSearch::normalizeText(QuranTextSearch::removeDiacriticsQuran(text).toLower());
        return folded;
    });
    co_await QFuture<void>(folding);
    if (!alive || texts.size() != state.allAyahs.size())
        co_return;
    imlaeiTexts = texts;
    m_imlaeiSearchText = folding.result();
}

QString QuranCtrl::imlaeiText(int ayahUq) const {
    const auto it = ayahIndexByUq.constFind(ayahUq);
    return it != ayahIndexByUq.cend() && *it < imlaeiTexts.size() ? imlaeiTexts.at(*it) : QString();
}

QCoro::Task<void> QuranCtrl::fetchSurahs() {
    isLoading.set(true);
    QPointer<QuranCtrl> alive(this);
    std::shared_ptr<QuranTextSource> source = m_source;
    try {
        QList<SurahNamesModel> names = co_await source->loadSurahNames();
        if (!alive)
            co_return;
        surahsNames.mutableValue() = names;
        surahsNames.refresh();
    } catch (const std::exception &e) {
        qCWarning(lcQuranCtrl) << "Error fetching data: " << e.what();
    }
    if (!alive)
        co_return;
    isLoading.set(false);
    update();
}

QuranCtrl::DerivedText QuranCtrl::deriveText(const QList<SurahModel> &surahs) {
    DerivedText d;
    qsizetype count = 0;
    for (const SurahModel &surah : surahs)
        count += surah.ayahs.size();
    d.allAyahs.reserve(count);
    for (const SurahModel &surah : surahs)
        d.allAyahs.append(surah.ayahs);
    d.pages = QList<QList<AyahModel>>(QuranRanges::pageCount);
    d.ayahUqByKey.reserve(count);
    d.ayahIndexByUq.reserve(count);
    for (int i = 0; i < d.allAyahs.size(); ++i) {
        const AyahModel &ayah = d.allAyahs.at(i);
        if (ayah.page >= 1 && ayah.page <= QuranRanges::pageCount)
            d.pages[ayah.page - 1].append(ayah);
        d.ayahUqByKey.insert(ayah.surahNumber * 1000 + ayah.ayahNumber, ayah.ayahUQNumber);
        d.ayahIndexByUq.insert(ayah.ayahUQNumber, i);
    }
    d.search = foldSearchTexts(d.allAyahs, surahs);
    return d;
}

void QuranCtrl::buildAyahUqIndexIfNeeded() {
    if (!ayahUqByKey.isEmpty())
        return;
    for (int i = 0; i < state.allAyahs.size(); ++i) {
        const AyahModel &ayah = state.allAyahs.at(i);
        ayahUqByKey.insert(ayah.surahNumber * 1000 + ayah.ayahNumber, ayah.ayahUQNumber);
        ayahIndexByUq.insert(ayah.ayahUQNumber, i);
    }
}

const AyahModel &QuranCtrl::getAyahByUq(int uq) {
    buildAyahUqIndexIfNeeded();
    if (auto it = ayahIndexByUq.constFind(uq); it != ayahIndexByUq.cend())
        return state.allAyahs.at(*it);
    for (const AyahModel &ayah : std::as_const(state.allAyahs))
        if (ayah.ayahUQNumber == uq)
            return ayah;
    return AyahModel::empty();
}

int QuranCtrl::resolveAyahUq(int ayahNumber, int surahNumber) {
    buildAyahUqIndexIfNeeded();
    return ayahUqByKey.value(surahNumber * 1000 + ayahNumber, 0);
}

// ---------------------------------------------------------------- selection

static QString joinNumbers(const QList<int> &numbers) {
    QStringList parts;
    for (int n : numbers)
        parts << QString::number(n);
    return parts.join(QStringLiteral(", "));
}

void QuranCtrl::toggleAyahSelection(int uq, bool forceAddition) {
    if (isClosed())
        return;
    qCDebug(lcQuranCtrl) << "selectedAyahs: " << joinNumbers(selectedAyahs.value());
    QList<int> &selection = selectedAyahs.mutableValue();
    if (forceAddition || !selection.contains(uq))
        selection = {uq};
    else if (selection.size() >= 2)
        selection.removeAll(uq);
    selectedAyahs.refresh();
    update();
    qCDebug(lcQuranCtrl) << "selectedAyahs: " << joinNumbers(selectedAyahs.value());
}

void QuranCtrl::clearSelection() {
    if (isClosed())
        return;
    selectedAyahs.mutableValue().clear();
    selectedAyahs.refresh();
    update();
}

void QuranCtrl::showControlToggle() {
    state.isShowMenu.set(false);
    const AudioPlayingPort *audio = ControllerRegistry::instance().peek<AudioPlayingPort>();
    if (!(audio && audio->isPlaying())) {
        const bool hadSelection = !selectedAyahs.value().isEmpty();
        clearSelection();
        if (hadSelection)
            return;
    }
    isShowControl.set(!isShowControl.value());
    update({QStringLiteral("isShowControl"),
            QStringLiteral("selection_page_") + QString::number(state.currentPageNumber.value() - 1)});
}

// ---------------------------------------------------------------- display mode and scale

void QuranCtrl::setDisplayMode(QuranDisplayMode mode) {
    if (mode == currentDisplayMode())
        return;
    int index = state.currentPageNumber.value() - 1;
    if (m_pageController && m_pageController->hasClients() && m_pageController->page())
        index = int(std::lround(*m_pageController->page()));
    index = clampPageIndex(index);
    state.currentPageNumber.set(index + 1);
    setQuranPagesController(new PageController(index, true, 1.0, this));
    state.displayMode.set(mode);
    box().setInt(StorageConstants::displayMode, displayModeIndex(mode));
    update({QStringLiteral("display_mode"), QStringLiteral("quran_display_content")});
}

void QuranCtrl::loadSavedDisplayMode() {
    if (auto stored = box().getInt(StorageConstants::displayMode))
        state.displayMode.set(displayModeFromIndex(*stored));
}

void QuranCtrl::restoreDisplayMode(QuranDisplayMode firstStart) {
    const auto stored = box().getInt(StorageConstants::displayMode);
    if (stored && *stored >= 0 && *stored <= 4) {
        loadSavedDisplayMode();
        return;
    }
    setDisplayMode(firstStart);
    // A first start with the mode already in place still stores it.
    box().setInt(StorageConstants::displayMode, displayModeIndex(firstStart));
}

void QuranCtrl::updateTextScale(double gestureScale) {
    const AutoScrollPort *autoScroll = ControllerRegistry::instance().peek<AutoScrollPort>();
    updateTextScale(gestureScale, autoScroll && autoScroll->isManualScroll());
}

void QuranCtrl::updateTextScale(double gestureScale, bool manualScroll) {
    const double lower = manualScroll ? 0.4 : 1.0;
    const double wanted = state.baseScaleFactor.value() * gestureScale;
    if (!std::isfinite(wanted))
        return;
    state.scaleFactor.set(std::clamp(wanted, lower, 4.0));
    update({QStringLiteral("_pageViewBuild")});
}

// ---------------------------------------------------------------- navigation

PageController *QuranCtrl::quranPagesController() {
    if (!m_pageController) {
        const int page = clampPage(box().getInt(StorageConstants::lastPage).value_or(1));
        m_pageController = new PageController(page - 1, true, 1.0, this);
    }
    return m_pageController;
}

void QuranCtrl::setQuranPagesController(PageController *controller) {
    PageController *old = m_pageController;
    m_pageController = controller;
    // Views hold the controller weakly; the old one goes once this event is done.
    if (old && old != controller)
        old->deleteLater();
}

PageController *QuranCtrl::getPageController(QSize screenSize) {
    const bool wide = Responsive::isDesktop(screenSize.width()) && screenSize.width() > screenSize.height();
    const double target = (wide && currentDisplayMode() == QuranDisplayMode::defaultMode) ? 0.5 : 1.0;
    PageController *current = quranPagesController();
    if (current->viewportFraction() == target)
        return current;
    int index;
    if (current->hasClients())
        index = current->page() ? int(std::lround(*current->page())) : state.currentPageNumber.value() - 1;
    else
        index = clampPage(box().getInt(StorageConstants::lastPage).value_or(1)) - 1;
    index = clampPageIndex(index);
    if (target < 1.0)
        index -= index % 2;
    qCDebug(lcQuranCtrl) << "Creating new PageController with initialPage: " << index;
    auto *next = new PageController(index, true, target, this);
    setQuranPagesController(next);
    return next;
}

void QuranCtrl::detachAyahView() {
    m_ayahViews = std::max(0, m_ayahViews - 1);
    if (m_ayahViews == 0 && m_pendingInView)
        ayahInView(m_pendingInView);
}

void QuranCtrl::requestAyahInView(int ayahUq) {
    m_pendingInView = ayahUq;
    emit ayahInViewRequested(ayahUq);
}

void QuranCtrl::ayahInView(int ayahUq) {
    if (!ayahUq || ayahUq != m_pendingInView)
        return;
    m_pendingInView = 0;
    emit ayahShownInView(ayahUq);
}

void QuranCtrl::jumpToPage(int pageIndex) {
    const int i = clampPageIndex(pageIndex);
    // Another page: the ayah waited for is not coming into sight. The same
    // page again (a jump repeated while the views settle) leaves the wait.
    if (m_pendingInView && getAyahByUq(m_pendingInView).page != i + 1)
        ayahInView(m_pendingInView);
    if (AutoScrollPort *autoScroll = ControllerRegistry::instance().peek<AutoScrollPort>();
        autoScroll && autoScroll->isActive() && autoScroll->isManualScroll()) {
        state.currentPageNumber.set(i + 1);
        autoScroll->jumpToPageInManualMode(i + 1);
        return;
    }
    PageController *controller = quranPagesController();
    const bool dual = controller->viewportFraction() < 1.0;
    const int target = dual ? i - (i % 2) : i;
    state.currentPageNumber.set(i + 1);
    if (controller->hasClients()) {
        qCDebug(lcQuranCtrl) << "Jumping to page: " << target << " (requested: " << i << ", isDual: " << dual
                             << ")";
        controller->jumpToPage(target);
    } else {
        qCDebug(lcQuranCtrl) << "Creating new PageController for page: " << target;
        setQuranPagesController(new PageController(target, true, 1.0, this));
    }
}

void QuranCtrl::saveLastPage(int page) {
    lastPage = clampPage(page);
    if (box().getInt(StorageConstants::lastPage) == lastPage)
        return;
    box().setInt(StorageConstants::lastPage, lastPage);
    if (!m_pageLog) {
        m_pageLog = new QTimer(this);
        m_pageLog->setSingleShot(true);
        m_pageLog->setInterval(500);
        connect(m_pageLog, &QTimer::timeout, this, [this] {
            if (lastPage != m_loggedPage)
                qCDebug(lcQuranCtrl) << "Saved last page: " << lastPage;
            m_loggedPage = lastPage;
        });
    }
    m_pageLog->start();
}

bool QuranCtrl::controlRLByKeyboard(const QKeyEvent *event) {
    if (!event || event->type() != QEvent::KeyPress)
        return false;
    PageController *controller = m_pageController;
    if (!controller || !controller->hasClients())
        return false;
    const int step = controller->viewportFraction() < 1.0 ? 2 : 1;
    const int current = controller->page() ? int(std::lround(*controller->page())) : 0;
    int target;
    // Right-to-left book: the left arrow turns to the next page.
    if (event->key() == Qt::Key_Left) {
        qCDebug(lcQuranCtrl) << "Left Arrow Pressed";
        target = current + step;
        if (target > QuranRanges::pageCount - 1)
            return true;
    } else if (event->key() == Qt::Key_Right) {
        qCDebug(lcQuranCtrl) << "Right Arrow Pressed";
        target = current - step;
        if (target < 0)
            return true;
    } else {
        return false;
    }
    controller->animateToPage(target, 600, QEasingCurve::InOutCubic);
    return true;
}

// ---------------------------------------------------------------- line anchors

int QuranCtrl::lineAnchorKey(int lineKey) {
    auto it = m_lineAnchorKeys.find(lineKey);
    if (it == m_lineAnchorKeys.end())
        it = m_lineAnchorKeys.insert(lineKey, m_nextAnchor++);
    return *it;
}

void QuranCtrl::registerLineWords(int lineKey, const QList<int> &wordKeys, int page) {
    for (int wordKey : wordKeys)
        m_wordLineKeys.insert(wordKey, lineKey);
    if (page > 0)
        m_linePages.insert(lineKey, page);
    // A word asked to be centred on a page that was not built yet.
    if (m_pendingCenterWord && wordKeys.contains(*m_pendingCenterWord)) {
        const int anchor = lineAnchorKey(lineKey);
        m_pendingCenterWord.reset();
        QTimer::singleShot(0, this, [this, anchor] { emit centerLineRequested(anchor, 300); });
    }
}

void QuranCtrl::bindAyahAnchorToLine(int ayahUq, int lineKey) {
    m_ayahLineKeys.insert(ayahUq, lineAnchorKey(lineKey));
}

void QuranCtrl::centerWord(int surahNumber, int ayahNumber, int wordNumber) {
    const int wordKey = surahNumber * 1000000 + ayahNumber * 1000 + wordNumber;
    auto line = m_wordLineKeys.constFind(wordKey);
    const int current = state.currentPageNumber.value();
    if (line == m_wordLineKeys.cend()) {
        // Not built yet: turn to the word's page; its line is centred once built.
        const int page =
            state.allAyahs.isEmpty() ? 0 : getPageNumberByAyahAndSurahNumber(ayahNumber, surahNumber);
        if (page < 1 || page == current)
            return;
        m_pendingCenterWord = wordKey;
        jumpToPage(page - 1);
        return;
    }
    auto anchor = m_lineAnchorKeys.constFind(*line);
    if (anchor == m_lineAnchorKeys.cend())
        return;
    const int page = m_linePages.value(*line);
    if (page > 0 && page != current) {
        // On another page: turn to it first, then centre once it is shown.
        jumpToPage(page - 1);
        const int key = *anchor;
        QTimer::singleShot(0, this, [this, key] { emit centerLineRequested(key, 300); });
        return;
    }
    emit centerLineRequested(*anchor, 300);
}

void QuranCtrl::centerAyah(int ayahUq) {
    auto anchor = m_ayahLineKeys.constFind(ayahUq);
    if (anchor != m_ayahLineKeys.cend())
        emit centerLineRequested(*anchor, 350);
}
