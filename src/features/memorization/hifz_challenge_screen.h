/*
 * Holds the state of one challenge together with the actions that move it. The underscore methods
 * are called by buttons and by the voice follower, while the getters expose the same state for
 * reading. m_ayahIds fixes the order of the ayahs, the two cursors are positions in it, and the
 * hashes lead from an id to its page, number or list entry. Page changes, pauses and refreshes
 * arrive through the overridden methods of MushafPractice.
 */
#pragma once

#include "core/memorization/difficult_ayahs_store.h"
#include "features/memorization/mushaf_practice.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class MemoHost;
class MemoSurahList;
#include "widgets/action_button.h"
#include "widgets/modal_overlay.h"
class QLabel;
class QLineEdit;
class QuranCtrl;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ReaderMushaf;
class VoiceFollowController;
struct PageAyah;

enum class HifzLevel { easy, medium, hard };

// Reciting a whole surah from memory on the mushaf page with its words
// covered; every recognised word uncovers itself, passed-over ayahs count as
// struggled and go to the difficult-ayah list, and the end shows the score.
class HifzChallengeScreen : public MushafPractice {
    Q_OBJECT
  public:
    using Finished = std::function<void(int surah, int accuracy)>;
    static constexpr int kPeekMs = 2000;

    explicit HifzChallengeScreen(std::optional<int> initialSurah = std::nullopt, Finished onFinished = {},
                                 QWidget *parent = nullptr);
    ~HifzChallengeScreen() override;

    static double opacityOf(HifzLevel level);
    // correct × 100 / total, rounded half away from zero; 0 without ayahs.
    static int accuracyOf(int correct, int total);
    // Whole minutes, ":" and two-digit seconds.
    static QString elapsedText(qint64 ms);

    // ---- the surah list
    void setSearch(const QString &text);
    QList<int> listedSurahs() const;
    void _setLevel(HifzLevel level);
    HifzLevel level() const { return m_level; }
    void _open(int surah);
    void _backToFihris();

    // ---- the challenge
    QCoro::Task<> _toggleRecite();
    QCoro::Task<> _toggleRecord();
    void _peek();
    void _skip();
    void _resetLast();
    void _resetSurah();
    void _playRecording();
    void _onAyah(int id);
    void _onWord(int surah, int ayahNumber, int wordNumber);
    void _onPageCompleted();
    void onPageChanged(int pageIndex) override;
    void onAppPaused() override;

    int surah() const { return m_surah; }
    const QList<int> &ayahIds() const { return m_ayahIds; }
    int nextIndex() const { return m_nextIndex; }
    int currentIndex() const { return m_currentIndex; }
    bool reciting() const { return m_reciting; }
    bool recording() const { return m_recording; }
    bool finished() const { return m_finished; }
    std::optional<QDateTime> startedAt() const { return m_startedAt; }
    ModalOverlay *resultDialog() const { return m_result; }
    QPushButton *reciteButton() const { return m_reciteBtn; }
    QPushButton *recordButton() const { return m_recordBtn; }
    QPushButton *hearButton() const { return m_hearBtn; }
    MemoHost &host() const { return *m_host; }

  private slots:
    void onPlayerChanged();

  private:
    QWidget *buildList();
    QWidget *buildMushaf();
    void refreshControls() override;
    void _prepareSurah(int attempt = 0);
    QCoro::Task<> _startRecite();
    QCoro::Task<> _stopRecite();
    QCoro::Task<> _rebuildRecite(bool forRecording);
    QCoro::Task<bool> useModelNow();
    VoiceFollowController *_buildVf(bool forRecording, bool useModel);
    void disposeFollow();
    bool _wasRecited(int id) const;
    void addDifficult(int id);
    void _ensurePageForIndex(int k);
    void _rewindEngine(int k);
    void _finish();
    void _revealAllKeepStruggles();
    void showResult(int accuracy, int correct, int total, int struggled, qint64 elapsedMs);
    void log(const QString &line) const;

    // May be empty. It is called before the result dialog appears and is allowed to destroy the
    // screen.
    Finished m_onFinished;

    MemoSurahList *m_list = nullptr;
    QWidget *m_mushafPage = nullptr;
    ActionButton *m_reciteBtn = nullptr;
    ActionButton *m_recordBtn = nullptr;
    ActionButton *m_hearBtn = nullptr;
    // Becomes null by itself when the overlay is deleted.
    QPointer<ModalOverlay> m_result;

    HifzLevel m_level = HifzLevel::hard;
    // Ids in recitation order; the other tables are keyed by these ids, except m_idByNumber, which
    // is keyed by the ayah's number within the surah.
    QList<int> m_ayahIds;
    QHash<int, int> m_pageOf;
    QHash<int, DifficultAyah> m_difficultOf;
    QHash<int, int> m_idByNumber;
    QHash<int, int> m_numberOf;
    QSet<int> m_surahPages;
    // Runs from 0 to the number of ayahs; at that upper end peek and skip do nothing.
    int m_nextIndex = 0;
    // Stays at -1 until an ayah has been reached or skipped.
    int m_currentIndex = -1;
    bool m_finished = false;
    // Words open before a running peek, by ayah id. The mere presence of an entry marks the ayah
    // as peeked at.
    QHash<int, int> m_peekSaved;
    // Highest word number heard so far, by ayah id.
    QHash<int, int> m_heardWords;
    // Empty until the first successful start; the elapsed time then counts as zero.
    std::optional<QDateTime> m_startedAt;
    bool m_recording = false;
    // Set when a take ends, and emptied by the next recording or on return to the list.
    std::optional<QString> m_lastRecordingPath;
};
