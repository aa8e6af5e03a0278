#pragma once

#include "core/voice/arabic_normalizer.h"
#include "core/voice/ayah_aligner.h"
#include "core/voice/recitation_source.h"
#include "core/voice/word_scorer.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct Clock;

// Everything a host may set besides the two required callbacks.
struct VoiceFollowOptions {
    std::function<void(int surah, int ayah, int wordNo)> onHighlightWord;
    std::function<void()> onClearWord;
    std::function<void(const QString &message)> onError;
    std::function<void(const QString &heard, int matched, int wordCount)> onHeard;
    // Absent: the system recogniser source.
    std::shared_ptr<RecitationSource> source;
    bool strictMatch = false;
    bool windowedRecognition = false;
    bool hifzPerAyah = false;
    QString logTag;
    // Test seams: time and timers, alias learning and the debug lines.
    const Clock *clock = nullptr;
    std::function<void(const QString &heard, const QString &meant)> learnAlias;
    std::function<void(const QString &line)> log;
};

// Follows a reciter through the ayahs of a page: runs the recitation source
// in back-to-back sessions, matches every hypothesis against the page and
// tells the host which ayah and word to highlight and when the page is done.
class VoiceFollowController : public QObject {
    Q_OBJECT
  public:
    static constexpr int kRestartDelayMs = 320;
    static constexpr int kClientErrorRestartDelayMs = 800;
    static constexpr int kErrorQuietMs = 1200;
    static constexpr int kMaxSourceErrors = 5;
    static constexpr int kSweepStepMs = 130;
    static constexpr int kPageDoneLatchMs = 4000;
    static constexpr int kJumpCooldownMs = 1200;

    VoiceFollowController(std::function<void(int ayahId)> onHighlightAyah, std::function<void()> onPageDone,
                          VoiceFollowOptions options = {}, QObject *parent = nullptr);
    ~VoiceFollowController() override;

    // Nothing on success, else the message to show. Single flight.
    QFuture<std::optional<QString>> start(const QList<PageAyah> &ayahs);
    void setPage(const QList<PageAyah> &ayahs);
    QFuture<void> stop();
    void dispose();

    bool listening() const { return m_listening; }
    int matched() const { return m_matched; }
    int wordCount() const { return int(m_flatWords.size()); }
    int anchorFloor() const { return m_anchorFloor; }

  signals:
    void listeningChanged(bool listening);

  private:
    friend struct VoiceFollowProbe; // white-box tests and benchmarks

    // life cycle
    void _start(const QList<PageAyah> &ayahs);
    void _afterInitialize(const QList<PageAyah> &ayahs);
    void _finishStart(const std::optional<QString> &answer);
    void _startFailed(const QString &error);
    QFuture<void> _listen();
    void _restart(int delayMs = kRestartDelayMs);
    void _onSessionEnd();
    void _onSourceError(const QString &message);
    void setListening(bool on);
    RecitationSource::ErrorHandler errorHandler();

    // shared steps
    double _wordSim(const QString &heard, const QString &expected) const;
    double wordThreshold(const QString &expected) const;
    // Likeness against flat page words, with heard words as scorer ids.
    QList<int> idsOf(const QStringList &words);
    double simAt(int heardId, int flat) { return m_scorer.score(heardId, m_flatIds.at(flat)); }
    bool hitsAt(int heardId, int flat) { return simAt(heardId, flat) >= m_flatThreshold.at(flat); }
    int _ayahForFlat(int flat) const;
    int _ayahWordCount(int ayah) const;
    QStringList _framedWords(const QString &text) const;
    bool _cursorExpectsBasmala() const;
    static QStringList _recentTail(const QString &text);
    bool _confirmWithHysteresis(int target);
    void _raiseAnchorFloor(int position);
    int floorFor(int flat) const;

    // highlight output
    void _highlight(int ayah);
    void _highlightWord(int flat);
    bool _pageDone() const;
    void _emitHighlight();
    void _sweepHighlight();
    void cancelSweep();
    void cancelTimers();

    // forward matching
    void _onHypothesis(const RecognitionHypothesis &hypothesis);
    bool _semeMatch(const QStringList &heard);
    bool _acceptForward(int target, const AlignResult &result, int agreement);
    void _commitAdvance(int target);

    // relocation
    double _pinPower(const QString &word) const;
    double _windowMaxPin(int end, int count) const;
    bool _tryBackwardRepeat(const QStringList &heard);
    bool _pageLocate(const QStringList &heard);
    bool _tryPhraseLocator(const RecognitionHypothesis &hypothesis);
    std::optional<int> _phraseRelocateTarget(const QStringList &heard);
    void _applyPhraseRelocate(int target);
    void _handleStall(const RecognitionHypothesis &hypothesis);
    bool _acceptRelocate(const AlignResult &result, bool local);
    void _applyRelocate(int target);
    void _relocateTo(int target);

    void _log(const QString &message) const;
    void _debug(const QString &message) const;
    qint64 now() const;

    std::function<void(int)> m_onHighlightAyah;
    std::function<void()> m_onPageDone;
    VoiceFollowOptions m_opt;
    std::shared_ptr<RecitationSource> m_source;
    const Clock *m_clock;
    AyahAligner m_aligner;
    bool m_listening = false;
    bool m_disposed = false;

    // page model
    QList<PageAyah> m_ayahs;
    QStringList m_flatWords;
    QList<int> m_flatAyah;
    QList<int> m_flatWordNo;
    QList<double> m_flatWeight;
    QList<int> m_ayahStart;
    QList<int> m_ayahSurah;
    QHash<QString, int> m_wordFreq;
    WordScorer m_scorer;
    QList<int> m_flatIds;          // scorer ids of the flat words
    QList<double> m_flatThreshold; // word threshold of each flat word
    int m_ayahCount = 0;

    // follow state
    int m_matched = 0;
    int m_anchor = 0;
    int m_anchorFloor = 0;
    int m_stallCount = 0;
    int m_pendingTarget = -1;
    int m_pendingHits = 0;
    int m_stallVote = -1; // the target this stalled hypothesis has voted for
    qint64 m_lastJumpMs = 0;
    int m_lastAyahId = -1;
    int m_lastWordIndex = -1;
    int m_sweepIndex = -1;
    int m_sweepTimer = 0;
    bool m_pageDoneLatched = false;
    int m_pageDoneTimer = 0;

    // session state
    bool m_initialized = false;
    std::optional<QFuture<std::optional<QString>>> m_pendingStart;
    std::shared_ptr<QPromise<std::optional<QString>>> m_startPromise;
    bool m_restartInFlight = false;
    bool m_restartPending = false;
    int m_errorCount = 0;
    std::optional<qint64> m_lastSessionEndMs;
    qint64 m_lastErrorMs = 0;
};
