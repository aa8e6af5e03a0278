#pragma once

#include <QTimer>

#include "quran/core/qpc_v4_layout_controller.h"
#include "quran/data/quran_models.h"
#include "quran/presentation/controllers/ayah_search_index.h"
#include "quran/presentation/controllers/controller_registry.h"
#include "quran/presentation/controllers/observable.h"
#include "quran/presentation/controllers/page_controller.h"
#include "quran/presentation/controllers/quran_display_mode.h"
#include "quran/presentation/controllers/quran_state.h"
#include "quran/presentation/controllers/quran_text_source.h"

#include <QColor>
#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <vector>

#include <memory>
#include <optional>

class PreferenceStore;
class QKeyEvent;

Q_DECLARE_LOGGING_CATEGORY(lcQuranCtrl)

// The central controller of the display package: the loaded mushaf text,
// the current page, the selection, the display mode, the text scale, the
// memorisation mask and the shared page controller.
class QuranCtrl : public SurafolioController {
    Q_OBJECT
  public:
    // box: the package's key-value box (PreferenceStore::boxInstance() when null).
    explicit QuranCtrl(std::shared_ptr<QuranTextSource> source = QuranTextSource::makeDefault(),
                       PreferenceStore *box = nullptr);
    ~QuranCtrl() override;

    // The registered controller, created and registered on first use.
    static QuranCtrl &instance();

    // ---- life cycle
    void onInit() override;
    void onClose() override;
    // Loads the text and the surah names once; every caller waits for the one load.
    QCoro::Task<void> ensureCoreDataLoaded();
    // Takes the tajweed switch and the text scale from the installed reading
    // preferences and follows their changes (called at init and when other
    // preferences are installed).
    void followReadingPrefs();
    void followTajweed();
    // The stored text scale again (a changed preference, or the hand-scrolled
    // list giving the pages back).
    void followTextScale();
    // Restores the last page, then fills the text once (a second caller waits for the fill).
    QCoro::Task<void> loadQuranDataV3();
    // Replaces the surah names; a failure keeps the previous list.
    QCoro::Task<void> fetchSurahs();

    // ---- data
    QList<SurahModel> surahs;
    Observable<QList<SurahNamesModel>> surahsNames;
    Observable<bool> isLoading{true};
    int lastPage = 1;
    Observable<QList<int>> selectedAyahs;
    Observable<bool> isShowControl{false};
    QuranState state;

    bool isQpcV4Enabled() const { return state.fontsSelected.value() == 0; }
    const AyahModel &getAyahByUq(int uq);
    int resolveAyahUq(int ayahNumber, int surahNumber);

    // ---- selection
    void toggleAyahSelection(int uq, bool forceAddition = false);
    void clearSelection();
    void showControlToggle();

    // ---- display mode
    QuranDisplayMode currentDisplayMode() const { return state.displayMode.value(); }
    void setDisplayMode(QuranDisplayMode mode);
    void loadSavedDisplayMode();
    // A start in the mode the reader was left in (loaded with the text);
    // before any mode was chosen, or when the stored one is unreadable, the
    // mode given.
    void restoreDisplayMode(QuranDisplayMode firstStart);

    // ---- text scale: gestureScale is the scale of the current pinch.
    void updateTextScale(double gestureScale);
    // The same with the hand-scrolled list's state given by the caller.
    void updateTextScale(double gestureScale, bool manualScroll);

    // ---- lookups (pages 1-based, indices 0-based)
    QList<AyahModel> getAyahsByPage(int page) const;
    const AyahModel &getJuzStartPage(int juz) const;
    const AyahModel &getHizbStartPage(int quarter) const;
    const AyahModel &getJuzByPage(int page) const;
    const SurahModel &getCurrentSurahByPageNumber(int page) const;
    const SurahModel &getSurahDataByAyah(const AyahModel &ayah) const;
    const SurahModel &getSurahDataByAyahUQ(int uq) const;
    QList<SurahModel> getSurahsByPageNumber(int page) const;
    int getPageNumberByAyahUqNumber(int uq) const;
    int getPageNumberByAyahAndSurahNumber(int ayahNumber, int surahNumber) const;
    const AyahModel &getSingleAyahByAyahAndSurahNumber(int ayahNumber, int surahNumber) const;
    bool isThereAnySajdaInPage(int pageIndex) const;
    QString getHizbQuarterDisplayByPage(int page);
    QList<QList<AyahModel>> getCurrentPageAyahsSeparatedForBasmalah(int pageIndex) const;
    QList<AyahModel> search(const QString &query);
    QList<SurahModel> searchSurah(const QString &query);

    // ---- the plain (imla'i) spelling beside the mushaf text
    // Loaded after the text (started by it); search reads it once loaded.
    QCoro::Task<void> loadImlaeiText();
    // The ayah's plain spelling, vowelled as published; empty when not loaded.
    QString imlaeiText(int ayahUq) const;
    QStringList imlaeiTexts; // in allAyahs order
    // The index search reads once both spellings are settled; built once,
    // off the UI thread. Until it is in, search scans every text.
    QCoro::Task<void> buildSearchIndex();
    bool hasSearchIndex() const { return m_searchIndex != nullptr; }

    // ---- navigation
    PageController *quranPagesController();
    void setQuranPagesController(PageController *controller);
    // screenSize: the window's size in logical pixels.
    PageController *getPageController(QSize screenSize);
    void jumpToPage(int pageIndex);
    // Remembers the page a view settled on (MushafState::pageSettled is the
    // one caller); the box is written only when the page differs.
    void saveLastPage(int page);
    // The arrow keys of the page views; true when the key was handled.
    bool controlRLByKeyboard(const QKeyEvent *event);

    // ---- line anchors, filled by the page views
    int lineAnchorKey(int lineKey);
    // page: the 1-based page the line lies on (0 when unknown).
    void registerLineWords(int lineKey, const QList<int> &wordKeys, int page = 0);
    void bindAyahAnchorToLine(int ayahUq, int lineKey);
    void centerWord(int surahNumber, int ayahNumber, int wordNumber);
    void centerAyah(int ayahUq);

    // ---- a jumped-to ayah brought into sight
    // The mushaf views that bring an ayah into sight (each mushaf screen).
    void attachAyahView() { ++m_ayahViews; }
    void detachAyahView();
    bool hasAyahViews() const { return m_ayahViews > 0; }
    // Asks the views to bring the ayah into sight; a page jump or the last
    // view going ends the wait as if it were shown.
    void requestAyahInView(int ayahUq);
    int pendingAyahInView() const { return m_pendingInView; }
    // The ayah the reader was last brought to (a jump, a search result) or
    // whose menu last opened: the menu key opens its menu while its page is
    // in sight, also once its brief highlight is gone.
    int keyboardAyah() const { return m_keyboardAyah; }
    void setKeyboardAyah(int ayahUq) { m_keyboardAyah = ayahUq; }
    // A view shows the ayah asked for.
    void ayahInView(int ayahUq);

    // ---- memorisation mask
    bool hifzActive = false;
    std::optional<int> hifzSurah;
    QColor hifzMaskColor = QColor::fromRgba(0xFFF8F4E9);
    double hifzMaskOpacity = 1.0;
    QSet<int> hifzRevealedAyahs;
    QSet<int> hifzStruggledAyahs;
    QHash<int, int> hifzRevealedWordCounts;
    QHash<int, QSet<int>> hifzHiddenWords;

    void hifzStart(std::optional<int> surahNumber, double opacity);
    void hifzStop();
    void hifzResetAll();
    void hifzReveal(int uq);
    void hifzRevealAll(const QList<int> &uqs);
    void hifzRevealWords(int uq, int n);
    void hifzStruggle(int uq);
    void hifzReHide(int uq);
    void hifzSetHiddenWords(const QHash<int, QSet<int>> &map);
    void hifzRevealHiddenWord(int uq, int word);
    void hifzSetMaskOpacity(double x);
    // Whether word w of ayah uq (of surah surahNumber) is under the plain mask.
    bool hifzIsWordHidden(int surahNumber, int uq, int w) const;

    // The page-layout caches: blocks per page, prewarm and the idle pre-build.
    // Their channels ("qpc_page_" + index, "") arrive as this controller's updates.
    QpcV4LayoutController &qpcV4() { return *m_qpc; }

    // Indexes built from the text (exposed for the page renderer).
    QHash<int, int> ayahUqByKey;
    QHash<int, int> ayahIndexByUq; // running number → index in allAyahs

  signals:
    // The text and the page lists were filled (the page layout load starts here).
    void textFilled();
    // The views scroll the line with this anchor to the middle of the viewport.
    void centerLineRequested(int anchorKey, int durationMs);
    void ayahInViewRequested(int ayahUq);
    // The ayah asked for is in sight (or no view will bring it there).
    void ayahShownInView(int ayahUq);

  private:
    // The page a swipe or wheel settles on is logged once, not every step.
    QTimer *m_pageLog = nullptr;
    int m_loggedPage = 0;
    PreferenceStore &box() const;
    QCoro::Task<void> runCoreLoad();
    void buildAyahUqIndexIfNeeded();
    void ensureSearchIndex();

    // What the text's lists, indexes and folded search texts are, built from
    // the surahs on a worker so the UI thread only moves them in.
    struct SearchTexts {
        QStringList ayahs;
        QHash<int, QStringList> surahNameKeys;
        QStringList surahArabic, surahEnglish;
    };
    struct DerivedText {
        QList<AyahModel> allAyahs;
        QList<QList<AyahModel>> pages;
        QHash<int, int> ayahUqByKey, ayahIndexByUq;
        SearchTexts search;
    };
    static SearchTexts foldSearchTexts(const QList<AyahModel> &allAyahs, const QList<SurahModel> &surahs);
    static DerivedText deriveText(const QList<SurahModel> &surahs);
    void setSearchTexts(SearchTexts &&texts);
    // The indexes of the named surahs' ayahs, ascending; false when the
    // ayahs do not lie surah by surah (out is then to be built by a scan).
    bool namedSurahRuns(const QSet<int> &named, std::vector<int> &out) const;
    void replacePageController(PageController *next);
    void hifzRefresh();

    std::shared_ptr<QuranTextSource> m_source;
    QpcV4LayoutController *m_qpc;
    PreferenceStore *m_box;
    QList<QMetaObject::Connection> m_prefsWatch;
    std::optional<QFuture<void>> m_coreLoad;
    std::optional<QFuture<void>> m_fill;
    std::optional<QFuture<void>> m_imlaeiLoad;
    QPointer<PageController> m_pageController;

    // Line anchors.
    QHash<int, int> m_lineAnchorKeys;
    QHash<int, int> m_wordLineKeys;
    QHash<int, int> m_ayahLineKeys;
    QHash<int, int> m_linePages;
    std::optional<int> m_pendingCenterWord; // word key waiting for its page to be built
    int m_nextAnchor = 1;
    int m_ayahViews = 0;
    int m_pendingInView = 0;
    int m_keyboardAyah = 0;

    // Search: normalised texts, computed once per loaded text.
    QStringList m_ayahSearchText;
    QStringList m_imlaeiSearchText;          // folded plain spelling, empty until loaded
    QHash<int, QStringList> m_surahNameKeys; // surah number → normalised arabic/english name
    QStringList m_surahArabicSearch, m_surahEnglishSearch;
    std::shared_ptr<const AyahSearchIndex> m_searchIndex;
    std::optional<QFuture<void>> m_searchIndexBuild;
};
