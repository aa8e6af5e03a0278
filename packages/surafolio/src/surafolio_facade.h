#pragma once

#include "quran/data/quran_models.h"
#include "quran/presentation/controllers/bookmark_model.h"
#include "words/word_info_models.h"

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QThreadPool;
class QuranCtrl;
class QWidget;

Q_DECLARE_LOGGING_CATEGORY(lcSurafolio)

// Raised by Surafolio::getSurahInfo for a surah number outside 1..count.
class SurahRangeError : public std::out_of_range {
  public:
    SurahRangeError(int value, int minValue, int maxValue)
        : std::out_of_range("surahNumber: surah number is 1-based (valid range " + std::to_string(minValue) +
                            ".." + std::to_string(maxValue) + ", got " + std::to_string(value) + ")"),
          value(value), minValue(minValue), maxValue(maxValue) {}
    const char *name() const { return "surahNumber"; }
    int value, minValue, maxValue;
};

// The one entry point through which the application drives the display
// package: start-up, jumps, index lists, surah information, cached search,
// bookmarks in use, and the statics the application writes.
class Surafolio {
  public:
    static Surafolio &instance();

    // ---- start-up and statics
    // Runs the package's start-up once; a failure reaches the caller and a
    // later call runs it again.
    // startTafsir: the tafsir part's start (it builds on this library, not
    // under it), awaited after the audio; a failure there leaves the mushaf usable.
    static QCoro::Task<void> init(std::function<QCoro::Task<void>()> startTafsir = {});
    static bool isInitialized();
    static QuranCtrl &quranCtrl();
    // The pool for long background work, the package's own loads among it;
    // the global pool stays free for the painter's helpers.
    static QThreadPool *workPool();
    static QColor wordHighlightColor;
    static std::function<QCoro::Task<void>()> beforeWordAudioPlay;
    static std::function<void()> afterWordAudioStop;
    void setWordAudioPlaybackHooks(std::function<QCoro::Task<void>()> beforePlay,
                                   std::function<void()> afterStop);

    // ---- word audio and word study
    // Switches word audio on; requests before this are ignored.
    static void initWordAudio();
    // Opens the word player (libmpv) in the background: a screen that can
    // play words opened.
    static void prepareWordAudio();
    QCoro::Task<void> playWordAudioByNumbers(int surah, int ayah, int word);
    QCoro::Task<void> playWordAudio(WordRef ref);
    QCoro::Task<void> playAyahWordsAudioByNumbers(int surah, int ayah);
    QCoro::Task<void> playAyahWordsAudio(WordRef ref);
    QCoro::Task<void> stopWordAudio();
    // The ayah's words without its end mark; 0 when unknown.
    int getAyahWordCount(int surah, int ayah) const;
    QCoro::Task<void> showWordInfoByNumbers(QWidget *context, bool isDark, int surah, int ayah, int word);
    // Completes when the study sheet is closed.
    QCoro::Task<void> showWordInfo(QWidget *context, bool isDark, WordRef ref);
    // The study sheet, installed by the package's views.
    static std::function<QCoro::Task<void>(QWidget *context, bool isDark, WordRef ref)> wordInfoSheet;

    // ---- navigation (1-based; out-of-range numbers are clamped)
    void jumpToPage(int page);
    // Selects the ayah as a tap does; 3 s later clears it when it is still the only selection.
    void jumpToAyah(int page, int ayahUq);
    void jumpToSurah(int surahNumber);
    void jumpToJoz(int juz);
    void jumpToHizb(int hizb);

    // ---- index lists and surah information
    static QStringList allHizb();
    static QStringList allJoz();
    static QStringList getAllSurahs(bool isArabic = true);
    // Throws SurahRangeError outside 1..number of loaded surah names.
    SurahNamesModel getSurahInfo(int surahNumber) const;

    // ---- search through the cache of the 20 most recently added queries
    QList<AyahModel> search(const QString &query);
    QList<SurahModel> surahSearch(const QString &query);

    // ---- bookmarks
    QList<BookmarkModel> usedBookmarks() const;

    // ---- recitation audio
    // Plays surah 1 of the surah reciter, downloading it first when online.
    QCoro::Task<void> startDownloadSurah();
    // Restores the last surah and its position, then plays it.
    QCoro::Task<void> playLastPosition();
    // The last surah position as HH:MM:SS.
    QString formatLastPositionToTime() const;
    int currentAndLastSurahNumber() const;

    // ---- test seams
    // Runs fn after ms on the event loop (replaced by tests to move time).
    static void
    setScheduler(std::function<void(int ms, QObject *context, std::function<void()> fn)> scheduler);
    // Forgets the cache, the initialised flag and the cached QuranCtrl.
    static void resetForTesting();
    // The search keys in the cache, oldest first.
    static QStringList searchCacheOrder();

    static constexpr int searchCacheSize = 20;

  private:
    Surafolio() = default;
    static void putSearchCache(const QString &key);
};
