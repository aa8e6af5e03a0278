#include "surafolio_facade.h"

#include "audio/audio_ctrl.h"

#include "quran/data/storage_constants.h"
#include "quran/presentation/controllers/bookmarks_ctrl.h"
#include "quran/presentation/controllers/controller_registry.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "quran/presentation/controllers/quran_ranges.h"
#include "words/word_audio_service.h"
#include "words/word_info_ctrl.h"

#include "core/utils/internet_connection.h"
#include "preference_store.h"
#include "service/work_pool.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSurafolio, "Surafolio")

namespace {

struct CacheEntry {
    QStringList texts;
    QList<AyahModel> ayahs;
    QList<SurahModel> surahs;
    bool withPlainText = false; // made after the plain spelling had loaded
};

struct FacadeStatics {
    QHash<QString, CacheEntry> cache;
    QStringList searchCacheOrder;
    bool initialized = false;
    QPointer<QuranCtrl> quranCtrl;
    std::function<void(int, QObject *, std::function<void()>)> scheduler;
};

FacadeStatics &statics() {
    static FacadeStatics s;
    return s;
}

void schedule(int ms, QObject *context, std::function<void()> fn) {
    if (statics().scheduler)
        statics().scheduler(ms, context, std::move(fn));
    else
        QTimer::singleShot(ms, context, std::move(fn));
}

// Ordinals 1 to 60 of the index lists.
const QStringList &ordinals() {
    static const QStringList list{QStringLiteral("الأول"),
                                  QStringLiteral("الثاني"),
                                  QStringLiteral("الثالث"),
                                  QStringLiteral("الرابع"),
                                  QStringLiteral("الخامس"),
                                  QStringLiteral("السادس"),
                                  QStringLiteral("السابع"),
                                  QStringLiteral("الثامن"),
                                  QStringLiteral("التاسع"),
                                  QStringLiteral("العاشر"),
                                  QStringLiteral("الحادي عشر"),
                                  QStringLiteral("الثاني عشر"),
                                  QStringLiteral("الثالث عشر"),
                                  QStringLiteral("الرابع عشر"),
                                  QStringLiteral("الخامس عشر"),
                                  QStringLiteral("السادس عشر"),
                                  QStringLiteral("السابع عشر"),
                                  QStringLiteral("الثامن عشر"),
                                  QStringLiteral("التاسع عشر"),
                                  QStringLiteral("العشرون"),
                                  QStringLiteral("الحادي والعشرون"),
                                  QStringLiteral("الثاني والعشرون"),
                                  QStringLiteral("الثالث والعشرون"),
                                  QStringLiteral("الرابع والعشرون"),
                                  QStringLiteral("الخامس والعشرون"),
                                  QStringLiteral("السادس والعشرون"),
                                  QStringLiteral("السابع والعشرون"),
                                  QStringLiteral("الثامن والعشرون"),
                                  QStringLiteral("التاسع والعشرون"),
                                  QStringLiteral("الثلاثون"),
                                  QStringLiteral("الحادي والثلاثون"),
                                  QStringLiteral("الثاني والثلاثون"),
                                  QStringLiteral("الثالث والثلاثون"),
                                  QStringLiteral("الرابع والثلاثون"),
                                  QStringLiteral("الخامس والثلاثون"),
                                  QStringLiteral("السادس والثلاثون"),
                                  QStringLiteral("السابع والثلاثون"),
                                  QStringLiteral("الثامن والثلاثون"),
                                  QStringLiteral("التاسع والثلاثون"),
                                  QStringLiteral("الاربعون"),
                                  QStringLiteral("الحادي والاربعون"),
                                  QStringLiteral("الثاني والاربعون"),
                                  QStringLiteral("الثالث والاربعون"),
                                  QStringLiteral("الرابع والاربعون"),
                                  QStringLiteral("الخامس والاربعون"),
                                  QStringLiteral("السادس والاربعون"),
                                  QStringLiteral("السابع والاربعون"),
                                  QStringLiteral("الثامن والاربعون"),
                                  QStringLiteral("التاسع والاربعون"),
                                  QStringLiteral("الخمسون"),
                                  QStringLiteral("الحادي والخمسون"),
                                  QStringLiteral("الثاني والخمسون"),
                                  QStringLiteral("الثالث والخمسون"),
                                  QStringLiteral("الرابع والخمسون"),
                                  QStringLiteral("الخامس والخمسون"),
                                  QStringLiteral("السادس والخمسون"),
                                  QStringLiteral("السابع والخمسون"),
                                  QStringLiteral("الثامن والخمسون"),
                                  QStringLiteral("التاسع والخمسون"),
                                  QStringLiteral("الستون")};
    return list;
}

} // namespace

QColor Surafolio::wordHighlightColor = QColor::fromRgba(0xFFCDAD80);
std::function<QCoro::Task<void>()> Surafolio::beforeWordAudioPlay;
std::function<void()> Surafolio::afterWordAudioStop;

Surafolio &Surafolio::instance() {
    static Surafolio facade;
    return facade;
}

QuranCtrl &Surafolio::quranCtrl() {
    QPointer<QuranCtrl> &cached = statics().quranCtrl;
    if (!cached)
        cached = &QuranCtrl::instance();
    return *cached;
}

QThreadPool *Surafolio::workPool() {
    return surafolio::workPool();
}

bool Surafolio::isInitialized() {
    return statics().initialized;
}

QCoro::Task<void> Surafolio::init(std::function<QCoro::Task<void>()> startTafsir) {
    if (statics().initialized)
        co_return;
    PreferenceStore &box = PreferenceStore::boxInstance();
    // Connectivity first: the audio and word-audio code asks it before going online.
    InternetConnectionService::instance().init();
    InternetConnectionController::instance();
    QuranCtrl &ctrl = quranCtrl();
    ctrl.state.fontsSelected.set(int(box.getInt(StorageConstants::fontsSelected).value_or(0)));
    {
        auto text = ctrl.loadQuranDataV3();
        auto names = ctrl.fetchSurahs();
        co_await names;
        co_await text;
    }
    ReadersConstants::loadOverrides(&box);
    // Word audio: the setting when it holds an https base, else the hosts file's.
    WordAudioService::baseUrl() =
        ReadersConstants::wordAudioBaseFor(box.getString(StorageConstants::wordAudioBaseUrl));
    AudioCtrl::instance();
    if (startTafsir) {
        // A tafsir that cannot start leaves the mushaf usable; the sheet says why later.
        try {
            co_await startTafsir();
        } catch (const std::exception &e) {
            qWarning("Surafolio: tafsir start failed: %s", e.what());
        }
    }
    BookmarksCtrl::instance().initBookmarks();
    statics().initialized = true;
}

// ---------------------------------------------------------------- audio

QCoro::Task<void> Surafolio::startDownloadSurah() {
    co_await AudioCtrl::instance().startDownloadOrPlayExistsSurah();
}

QCoro::Task<void> Surafolio::playLastPosition() {
    AudioCtrl &audio = AudioCtrl::instance();
    co_await audio.lastAudioSource();
    audio.state.isSurahMode = true;
    audio.enableSurahPositionSaving();
    audio.state.isPlaying.set(true);
    audio.state.audioPlayer->play();
}

QString Surafolio::formatLastPositionToTime() const {
    return AudioCtrl::formatDuration(AudioCtrl::instance().state.lastPosition.value());
}

int Surafolio::currentAndLastSurahNumber() const {
    return AudioCtrl::instance().state.selectedSurahIndex.value() + 1;
}

void Surafolio::setWordAudioPlaybackHooks(std::function<QCoro::Task<void>()> beforePlay,
                                          std::function<void()> afterStop) {
    beforeWordAudioPlay = std::move(beforePlay);
    afterWordAudioStop = std::move(afterStop);
}

// ---------------------------------------------------------------- word audio and word study

std::function<QCoro::Task<void>(QWidget *, bool, WordRef)> Surafolio::wordInfoSheet;

void Surafolio::initWordAudio() {
    WordAudioService::instance().init();
}

void Surafolio::prepareWordAudio() {
    WordAudioService::instance().preparePlayer();
}

QCoro::Task<void> Surafolio::playWordAudioByNumbers(int surah, int ayah, int word) {
    co_await playWordAudio(WordRef{surah, ayah, word});
}

QCoro::Task<void> Surafolio::playWordAudio(WordRef ref) {
    co_await WordInfoCtrl::instance().playWordAudio(ref);
}

QCoro::Task<void> Surafolio::playAyahWordsAudioByNumbers(int surah, int ayah) {
    co_await playAyahWordsAudio(WordRef{surah, ayah, 1});
}

QCoro::Task<void> Surafolio::playAyahWordsAudio(WordRef ref) {
    co_await WordInfoCtrl::instance().playAyahWordsAudio(ref);
}

QCoro::Task<void> Surafolio::stopWordAudio() {
    co_await WordInfoCtrl::instance().stopWordAudio();
}

int Surafolio::getAyahWordCount(int surah, int ayah) const {
    return WordAudioService::getAyahWordCount(surah, ayah, &quranCtrl());
}

QCoro::Task<void> Surafolio::showWordInfoByNumbers(QWidget *context, bool isDark, int surah, int ayah,
                                                   int word) {
    co_await showWordInfo(context, isDark, WordRef{surah, ayah, word});
}

QCoro::Task<void> Surafolio::showWordInfo(QWidget *context, bool isDark, WordRef ref) {
    if (!wordInfoSheet)
        throw std::runtime_error("the word study sheet is not available");
    co_await wordInfoSheet(context, isDark, ref);
}

// ---------------------------------------------------------------- navigation

void Surafolio::jumpToPage(int page) {
    quranCtrl().jumpToPage(std::clamp(page, 1, QuranRanges::pageCount) - 1);
}

void Surafolio::jumpToAyah(int page, int ayahUq) {
    QuranCtrl &ctrl = quranCtrl();
    jumpToPage(page);
    ctrl.toggleAyahSelection(ayahUq);
    ctrl.setKeyboardAyah(ayahUq);
    QPointer<QuranCtrl> guard(&ctrl);
    const auto clearLater = [guard, ayahUq] {
        if (!guard)
            return;
        schedule(3000, guard, [guard, ayahUq] {
            if (!guard || guard->isClosed())
                return;
            if (guard->selectedAyahs.value() == QList<int>{ayahUq})
                guard->clearSelection();
        });
    };
    // The highlight's time runs once the ayah is in sight: at once where no
    // view is there to bring it.
    static QMetaObject::Connection waiting;
    QObject::disconnect(waiting);
    if (!ctrl.hasAyahViews()) {
        clearLater();
        return;
    }
    waiting = QObject::connect(&ctrl, &QuranCtrl::ayahShownInView, &ctrl, [ayahUq, clearLater](int shown) {
        if (shown != ayahUq)
            return;
        QObject::disconnect(waiting);
        clearLater();
    });
    ctrl.requestAyahInView(ayahUq);
}

void Surafolio::jumpToSurah(int surahNumber) {
    QuranCtrl &ctrl = quranCtrl();
    const int number = std::clamp(surahNumber, 1, QuranRanges::surahCount);
    if (number > ctrl.surahs.size() || ctrl.surahs.at(number - 1).ayahs.isEmpty()) {
        qCWarning(lcSurafolio) << "Surah" << number << "is not loaded; no jump";
        return;
    }
    const int page = ctrl.surahs.at(number - 1).ayahs.first().page;
    jumpToPage(page);
    qCDebug(lcSurafolio) << "Jumped to Surah " << number << " at page " << page;
}

void Surafolio::jumpToJoz(int juz) {
    const AyahModel &first = quranCtrl().getJuzStartPage(std::clamp(juz, 1, QuranRanges::juzCount));
    if (!first.isEmpty())
        jumpToPage(first.page);
}

void Surafolio::jumpToHizb(int hizb) {
    const int h = std::clamp(hizb, 1, QuranRanges::hizbCount);
    qCDebug(lcSurafolio) << "Jumping to Hizb " << h;
    const AyahModel &first = quranCtrl().getHizbStartPage(h * 4 - 3);
    if (!first.isEmpty())
        jumpToPage(first.page);
}

// ---------------------------------------------------------------- index lists

static QStringList cachedTexts(const QString &key, const std::function<QStringList()> &build) {
    auto &cache = statics().cache;
    if (auto it = cache.constFind(key); it != cache.cend())
        return it->texts;
    QStringList texts = build();
    // A list asked for before the names are loaded is not kept, so it is not empty for good.
    if (!texts.isEmpty())
        cache.insert(key, CacheEntry{texts, {}, {}});
    return texts;
}

QStringList Surafolio::allHizb() {
    return cachedTexts(QStringLiteral("allHizb"), [] {
        QStringList list;
        for (const QString &ordinal : ordinals())
            list << QStringLiteral("الحزب ") + ordinal;
        return list;
    });
}

QStringList Surafolio::allJoz() {
    return cachedTexts(QStringLiteral("allJoz"), [] {
        QStringList list;
        for (const QString &ordinal : ordinals().mid(0, QuranRanges::juzCount))
            list << QStringLiteral("الجزء ") + ordinal;
        return list;
    });
}

QStringList Surafolio::getAllSurahs(bool isArabic) {
    return cachedTexts(
        QStringLiteral("allSurahs_") + (isArabic ? QStringLiteral("ar") : QStringLiteral("en")), [isArabic] {
            QStringList list;
            for (const SurahNamesModel &names : quranCtrl().surahsNames.value())
                list << (isArabic ? names.name : names.englishName);
            return list;
        });
}

SurahNamesModel Surafolio::getSurahInfo(int surahNumber) const {
    const QList<SurahNamesModel> &names = quranCtrl().surahsNames.value();
    if (surahNumber < 1 || surahNumber > names.size())
        throw SurahRangeError(surahNumber, 1, int(names.size()));
    return names.at(surahNumber - 1);
}

// ---------------------------------------------------------------- search

void Surafolio::putSearchCache(const QString &key) {
    FacadeStatics &s = statics();
    if (s.searchCacheOrder.contains(key))
        return;
    s.searchCacheOrder << key;
    if (s.searchCacheOrder.size() > searchCacheSize)
        s.cache.remove(s.searchCacheOrder.takeFirst());
}

QList<AyahModel> Surafolio::search(const QString &query) {
    if (query.isEmpty())
        return {};
    const QString key = QStringLiteral("search_") + query;
    auto &cache = statics().cache;
    // An answer given before the plain spelling arrived may miss ayahs it finds.
    const bool withPlainText = !quranCtrl().imlaeiTexts.isEmpty();
    if (auto it = cache.constFind(key); it != cache.cend() && (it->withPlainText || !withPlainText))
        return it->ayahs;
    QList<AyahModel> found = quranCtrl().search(query);
    putSearchCache(key);
    cache.insert(key, CacheEntry{{}, found, {}, withPlainText});
    return found;
}

QList<SurahModel> Surafolio::surahSearch(const QString &query) {
    if (query.isEmpty())
        return {};
    const QString key = QStringLiteral("surah_search_") + query;
    auto &cache = statics().cache;
    if (auto it = cache.constFind(key); it != cache.cend())
        return it->surahs;
    QList<SurahModel> found = quranCtrl().searchSurah(query);
    putSearchCache(key);
    cache.insert(key, CacheEntry{{}, {}, found});
    return found;
}

// ---------------------------------------------------------------- bookmarks

QList<BookmarkModel> Surafolio::usedBookmarks() const {
    QList<BookmarkModel> used;
    const BookmarksCtrl *bookmarks = ControllerRegistry::instance().peek<BookmarksCtrl>();
    if (!bookmarks)
        return used;
    for (const BookmarkModel &bookmark : bookmarks->flattened())
        if (bookmark.page != -1)
            used << bookmark;
    return used;
}

// ---------------------------------------------------------------- test seams

void Surafolio::setScheduler(std::function<void(int, QObject *, std::function<void()>)> scheduler) {
    statics().scheduler = std::move(scheduler);
}

void Surafolio::resetForTesting() {
    FacadeStatics &s = statics();
    s.cache.clear();
    s.searchCacheOrder.clear();
    s.initialized = false;
    s.quranCtrl = nullptr;
}

QStringList Surafolio::searchCacheOrder() {
    return statics().searchCacheOrder;
}
