#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class AppScope;
class QWidget;

// One ayah as the reader uses it.
struct ReaderAyah {
    int uq = 0; // running number 1..6236
    int surah = 0;
    int number = 0; // within the surah
    int page = 0;
    QString text;   // mushaf script
    QString imlaei; // the shipped plain spelling, verbatim; empty until it has loaded
    // The mushaf words with their marks removed, one per word on the page: for
    // matching recitation to page words only, never shown (it misspells words).
    QString matchText;
};

// What the reader hands the mushaf view when it builds or refreshes it.
struct ReaderViewConfig {
    QColor highlight;
    bool landscape = false;
    std::function<void(int pageIndex)> onPageChanged;
    std::function<void()> onPageTap;
    // The package showed or hid the page's controls itself (a recitation
    // started, auto-scroll ran): the reader's bars follow.
    std::function<void(bool shown)> onShowControl;
    std::function<void(const ReaderAyah &)> onShare, onSaveRecitation, onMarkDifficult;
    // The view built one of its keyboard parts anew.
    std::function<void()> onKeyPartsChanged;
};

// The parts of the mushaf view the keyboard reaches, each a run of Tab
// stops: the page, the controls over it (the readings tab, the mode bar,
// the auto-scroll panel) and the recitation bar. Null where there is none.
struct ReaderKeyParts {
    QWidget *page = nullptr;
    QList<QWidget *> overPage;
    QWidget *audio = nullptr;
};

// The open mushaf as the reader drives it: the display package's facade and
// controllers behind one seam, so the reader's rules run against a fake in
// tests. Every call is guarded by the implementation; a failure is ignored.
class ReaderMushaf {
  public:
    virtual ~ReaderMushaf() = default;

    // The mushaf view, built once.
    virtual QWidget *createView(AppScope *scope, const ReaderViewConfig &config) = 0;
    virtual void refreshView(const ReaderViewConfig &config) = 0;
    // True when the view has drawn at least one page since it was built.
    virtual bool pageDrawn() const { return isReady(); }

    // Data and view attached: the initial jump can run.
    virtual bool isReady() const = 0;
    virtual bool isLoading() const = 0;
    // The mushaf data could not be loaded (the view says so).
    virtual bool failed() const { return false; }

    virtual QList<ReaderAyah> ayahsByPage(int page) const = 0;
    // The surah's ayahs in order; empty when unknown.
    virtual QList<ReaderAyah> surahAyahs(int surah) const = 0;
    // Page of the first ayah of juz 1..30 / hizb quarter 1..240; 0 when none.
    virtual int juzStartPage(int juz) const = 0;
    virtual int hizbQuarterStartPage(int quarter) const = 0;
    virtual int currentPage() const = 0; // 0 when unknown
    // The page the display package last settled on.
    virtual int lastPage() const = 0;

    virtual void jumpToPage(int page) = 0;
    virtual void jumpToAyah(int page, int uq) = 0;

    virtual void setShowControl(bool show) = 0;

    virtual QList<int> selectedAyahs() const = 0;
    virtual void clearSelection() = 0;
    virtual void selectAyah(int uq) = 0;
    virtual void centerAyah(int uq) = 0;
    virtual void centerWord(int surah, int ayah, int word) = 0;
    virtual void selectWord(int surah, int ayah, int word) = 0;
    virtual void clearWord() = 0;

    // Gives the keyboard to the page shown, which the keys turn.
    virtual void focusPage() {}
    virtual ReaderKeyParts keyParts() const { return {}; }
    virtual bool isManualScroll() const = 0;
    virtual void enableManualScroll(int page) = 0;
    virtual void disableManualScroll() = 0;

    // Word audio of the package; hooks are cleared with empty functions.
    virtual void playAyahWords(int surah, int ayah) = 0;
    virtual void stopWordAudio() = 0;
    virtual void setWordAudioHooks(std::function<QCoro::Task<void>()> beforePlay,
                                   std::function<void()> afterStop) = 0;

    // The recitation player.
    virtual bool isPlaying() const = 0;
    // The player's current ayah; none when the player cannot be asked.
    virtual std::optional<ReaderAyah> playerAyah() const = 0;
};

// The display package's mushaf (MushafPage) behind the seam.
std::unique_ptr<ReaderMushaf> makeSurafolioReaderMushaf();
