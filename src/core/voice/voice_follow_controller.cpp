// Life cycle, page model and highlight output of voice follow.
#include "core/voice/voice_follow_controller.h"

#include "core/clock/app_clock.h"
#include "core/voice/voice_aliases.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <exception>

Q_LOGGING_CATEGORY(lcVoiceFollow, "nuravo.voice.follow")

namespace {

const QString kUnavailable = QStringLiteral("التعرّف على الصوت غير متاح على هذا الجهاز.");
const QString kStartFailed = QStringLiteral("تعذّر بدء متابعة التلاوة.");
const QString kGaveUp = QStringLiteral("تعذّر تشغيل التعرّف الصوتي — تحقّق من إذن الميكروفون.");

// Runs `fn` with the finished future: at once when it is finished already,
// else on the event loop once it finishes (never after `context` is gone).
template <typename T, typename F> void whenDone(QFuture<T> future, QObject *context, F fn) {
    if (future.isFinished()) {
        fn(future);
        return;
    }
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, future, fn]() mutable {
        watcher->deleteLater();
        fn(future);
    });
    watcher->setFuture(future);
}

QString errorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

VoiceFollowController::VoiceFollowController(std::function<void(int)> onHighlightAyah,
                                             std::function<void()> onPageDone, VoiceFollowOptions options,
                                             QObject *parent)
    : QObject(parent), m_onHighlightAyah(std::move(onHighlightAyah)), m_onPageDone(std::move(onPageDone)),
      m_opt(std::move(options)), m_source(m_opt.source), m_clock(m_opt.clock ? m_opt.clock : &Clock::app()),
      m_scorer(!m_opt.strictMatch) {
    if (!m_source)
        m_source = std::make_shared<OnDeviceRecitationSource>();
    if (!m_opt.learnAlias)
        m_opt.learnAlias = [](const QString &heard, const QString &meant) {
            VoiceAliases::instance().learn(heard, meant);
        };
}

VoiceFollowController::~VoiceFollowController() {
    cancelTimers();
}

qint64 VoiceFollowController::now() const {
    return m_clock->nowMs();
}

void VoiceFollowController::setListening(bool on) {
    if (m_listening == on)
        return;
    m_listening = on;
    emit listeningChanged(on);
}

void VoiceFollowController::_log(const QString &message) const {
    const QString line = QLatin1Char('[') +
                         (m_opt.logTag.isEmpty() ? QStringLiteral("follow") : m_opt.logTag) + "] " + message;
    if (m_opt.log)
        m_opt.log(line);
    else
        qCDebug(lcVoiceFollow).noquote() << line;
}

void VoiceFollowController::_debug(const QString &message) const {
    const QString tag = m_opt.logTag.isEmpty() ? QStringLiteral("VOICEDBG") : m_opt.logTag + "/VOICEDBG";
    const QString block = tag + QStringLiteral(" ▼\n") + message;
    if (m_opt.log)
        m_opt.log(block);
    else
        qCDebug(lcVoiceFollow).noquote() << block;
}

// ---- start, sessions, restarts, errors

QFuture<std::optional<QString>> VoiceFollowController::start(const QList<PageAyah> &ayahs) {
    if (m_listening)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    if (m_pendingStart)
        return *m_pendingStart;
    m_startPromise = std::make_shared<QPromise<std::optional<QString>>>();
    m_startPromise->start();
    m_pendingStart = m_startPromise->future();
    const auto answer = *m_pendingStart;
    _start(ayahs);
    return answer;
}

void VoiceFollowController::_finishStart(const std::optional<QString> &answer) {
    auto promise = std::move(m_startPromise);
    m_pendingStart.reset();
    if (promise) {
        promise->addResult(answer);
        promise->finish();
    }
}

void VoiceFollowController::_startFailed(const QString &error) {
    setListening(false);
    m_source->cancel();
    _log(QStringLiteral("start FAILED: ") + error);
    _finishStart(kStartFailed);
}

void VoiceFollowController::_start(const QList<PageAyah> &ayahs) {
    if (m_initialized) {
        _afterInitialize(ayahs);
        return;
    }
    QFuture<bool> init;
    try {
        init = m_source->initialize(errorHandler());
    } catch (...) {
        _startFailed(errorText(std::current_exception()));
        return;
    }
    whenDone(init, this, [this, ayahs](QFuture<bool> f) {
        try {
            f.waitForFinished();
            m_initialized = f.resultCount() > 0 && f.result();
        } catch (...) {
            _startFailed(errorText(std::current_exception()));
            return;
        }
        _afterInitialize(ayahs);
    });
}

void VoiceFollowController::_afterInitialize(const QList<PageAyah> &ayahs) {
    try {
        if (!m_initialized || !m_source->isAvailable()) {
            _finishStart(kUnavailable);
            return;
        }
        setPage(ayahs);
        // A new run counts its own errors: a run that gave up must not stop
        // the next one at its first error.
        m_errorCount = 0;
        setListening(true);
        whenDone(_listen(), this, [this](QFuture<void> f) {
            try {
                f.waitForFinished();
            } catch (...) {
                _startFailed(errorText(std::current_exception()));
                return;
            }
            _finishStart(std::nullopt);
        });
    } catch (...) {
        _startFailed(errorText(std::current_exception()));
    }
}

RecitationSource::ErrorHandler VoiceFollowController::errorHandler() {
    QPointer<VoiceFollowController> self(this);
    return [self](const QString &message) {
        if (self)
            self->_onSourceError(message);
    };
}

QFuture<void> VoiceFollowController::_listen() {
    if (!m_listening)
        return QtFuture::makeReadyFuture();
    m_anchor = m_matched;
    const qint64 gap = m_lastSessionEndMs ? now() - *m_lastSessionEndMs : 0;
    _log(QStringLiteral("session START  anchor=%1  matched=%2/%3  restartGap=%4ms")
             .arg(m_anchor)
             .arg(m_matched)
             .arg(wordCount())
             .arg(gap));
    QPointer<VoiceFollowController> self(this);
    return m_source->listenOnce(
        QStringLiteral("ar"), errorHandler(),
        [self](const RecognitionHypothesis &h) {
            if (self)
                self->_onHypothesis(h);
        },
        [self] {
            if (self)
                self->_onSessionEnd();
        });
}

void VoiceFollowController::_onSessionEnd() {
    m_lastSessionEndMs = now();
    if (now() - m_lastErrorMs >= kErrorQuietMs) {
        _log(QStringLiteral("session END"));
        _restart();
    } else {
        _log(QStringLiteral("session END (suppressed — error restart pending)"));
    }
}

void VoiceFollowController::_restart(int delayMs) {
    if (!m_listening)
        return;
    if (m_restartInFlight) {
        m_restartPending = true;
        return;
    }
    m_restartInFlight = true;
    m_clock->startTimer(delayMs, false, this, [this] {
        auto finish = [this] {
            m_restartInFlight = false;
            if (m_restartPending) {
                m_restartPending = false;
                if (m_listening)
                    _restart();
            }
        };
        if (!m_listening || m_source->isListening()) {
            finish();
            return;
        }
        QFuture<void> session;
        try {
            session = _listen();
        } catch (...) {
            finish();
            return;
        }
        whenDone(session, this, [finish](QFuture<void> f) {
            try {
                f.waitForFinished();
            } catch (...) {
            }
            finish();
        });
    });
}

void VoiceFollowController::_onSourceError(const QString &message) {
    if (!m_listening)
        return;
    m_lastSessionEndMs = now();
    m_lastErrorMs = now();
    _log(QStringLiteral("source ERROR: ") + message);
    ++m_errorCount;
    if (m_errorCount < kMaxSourceErrors) {
        if (message.contains(QLatin1String("client"))) {
            m_source->reset();
            _restart(kClientErrorRestartDelayMs);
        } else {
            _restart();
        }
        return;
    }
    _log(QStringLiteral("giving up after %1 consecutive source errors").arg(m_errorCount));
    stop();
    if (m_opt.onError)
        m_opt.onError(kGaveUp);
}

QFuture<void> VoiceFollowController::stop() {
    setListening(false);
    cancelTimers();
    m_lastWordIndex = -1;
    if (m_opt.onClearWord)
        m_opt.onClearWord();
    try {
        return m_source->stop();
    } catch (...) {
        return QtFuture::makeReadyFuture();
    }
}

void VoiceFollowController::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    setListening(false);
    cancelTimers();
    if (m_opt.onClearWord)
        m_opt.onClearWord();
    try {
        m_source->cancel();
    } catch (...) {
    }
}

void VoiceFollowController::cancelSweep() {
    if (m_sweepTimer) {
        m_clock->cancelTimer(m_sweepTimer);
        m_sweepTimer = 0;
    }
}

void VoiceFollowController::cancelTimers() {
    cancelSweep();
    if (m_pageDoneTimer) {
        m_clock->cancelTimer(m_pageDoneTimer);
        m_pageDoneTimer = 0;
    }
}

// ---- page model

void VoiceFollowController::setPage(const QList<PageAyah> &ayahs) {
    m_ayahs = ayahs;
    m_flatWords.clear();
    m_flatAyah.clear();
    m_flatWordNo.clear();
    m_flatWeight.clear();
    m_ayahStart.clear();
    m_ayahSurah.clear();
    m_wordFreq.clear();
    m_scorer.clear();
    m_flatIds.clear();
    m_flatThreshold.clear();
    for (int i = 0; i < ayahs.size(); ++i) {
        const PageAyah &a = ayahs.at(i);
        m_ayahStart << int(m_flatWords.size());
        m_ayahSurah << a.surah;
        QSet<QString> distinct;
        for (int k = 0; k < a.words.size(); ++k) {
            const QString &w = a.words.at(k);
            m_flatWords << w;
            m_flatAyah << i;
            m_flatWordNo << k + 1;
            m_flatWeight << ArabicNormalizer::wordWeight(w);
            m_flatIds << m_scorer.intern(w);
            m_flatThreshold << wordThreshold(w);
            distinct.insert(w);
        }
        for (const QString &w : std::as_const(distinct))
            ++m_wordFreq[w];
    }
    m_ayahCount = int(ayahs.size());

    m_matched = 0;
    m_anchor = 0;
    m_stallCount = 0;
    m_pendingTarget = -1;
    m_pendingHits = 0;
    m_lastJumpMs = 0;
    m_anchorFloor = 0;
    m_pageDoneLatched = false;
    m_lastAyahId = -1;
    m_lastWordIndex = -1;
    cancelTimers();
    m_sweepIndex = -1;

    if (m_opt.onClearWord)
        m_opt.onClearWord();
    if (!ayahs.isEmpty())
        _highlight(0);
    if (m_listening) {
        m_source->reset();
        _restart();
    }
}

// ---- shared steps

double VoiceFollowController::_wordSim(const QString &heard, const QString &expected) const {
    return ArabicNormalizer::similarity(heard, expected, !m_opt.strictMatch);
}

double VoiceFollowController::wordThreshold(const QString &expected) const {
    const auto n = expected.size();
    if (m_opt.strictMatch)
        return n < 6 ? 0.86 : 0.82;
    if (n < 4)
        return 0.78;
    if (n <= 5)
        return 0.68;
    return 0.6;
}

QList<int> VoiceFollowController::idsOf(const QStringList &words) {
    QList<int> ids;
    ids.reserve(words.size());
    for (const QString &w : words)
        ids << m_scorer.intern(w);
    return ids;
}

int VoiceFollowController::_ayahForFlat(int flat) const {
    return flat >= 0 && flat < m_flatAyah.size() ? m_flatAyah.at(flat) : -1;
}

int VoiceFollowController::_ayahWordCount(int ayah) const {
    return ayah >= 0 && ayah < m_ayahs.size() ? int(m_ayahs.at(ayah).words.size()) : 999;
}

QStringList VoiceFollowController::_framedWords(const QString &text) const {
    QStringList w = ArabicNormalizer::stripTaawwudh(ArabicNormalizer::words(text));
    if (!_cursorExpectsBasmala())
        w = ArabicNormalizer::stripBasmala(w);
    return w;
}

bool VoiceFollowController::_cursorExpectsBasmala() const {
    const int n = wordCount();
    if (m_matched >= n)
        return false;
    if (ArabicNormalizer::similarity(m_flatWords.at(m_matched), QStringLiteral("بسم")) < 0.7)
        return false;
    for (int i = m_matched; i <= m_matched + 3 && i < n; ++i) {
        if (ArabicNormalizer::similarity(m_flatWords.at(i), QStringLiteral("الرحيم")) >= 0.7)
            return true;
    }
    return false;
}

QStringList VoiceFollowController::_recentTail(const QString &text) {
    const QStringList w = ArabicNormalizer::words(text);
    return w.size() > 6 ? w.mid(w.size() - 6) : w;
}

bool VoiceFollowController::_confirmWithHysteresis(int target) {
    if (target == m_pendingTarget) {
        ++m_pendingHits;
    } else {
        m_pendingTarget = target;
        m_pendingHits = 1;
    }
    if (m_pendingHits < 2)
        return false;
    m_pendingTarget = -1;
    m_pendingHits = 0;
    return true;
}

void VoiceFollowController::_raiseAnchorFloor(int position) {
    const int a = _ayahForFlat(position - 1);
    if (a > 0 && a < m_ayahStart.size())
        m_anchorFloor = std::max(m_anchorFloor, m_ayahStart.at(a - 1));
}

// First word of the ayah before the one holding `flat` (0 for the first ayah).
int VoiceFollowController::floorFor(int flat) const {
    const int a = _ayahForFlat(flat);
    return a > 0 ? m_ayahStart.at(a - 1) : 0;
}

// ---- highlight output

void VoiceFollowController::_highlight(int ayah) {
    if (ayah < 0 || ayah >= m_ayahs.size())
        return;
    const int id = m_ayahs.at(ayah).ayahId;
    if (id != m_lastAyahId) {
        m_lastAyahId = id;
        if (m_onHighlightAyah)
            m_onHighlightAyah(id);
    }
}

void VoiceFollowController::_highlightWord(int flat) {
    if (!m_opt.onHighlightWord || flat < 0 || flat >= wordCount() || flat == m_lastWordIndex)
        return;
    m_lastWordIndex = flat;
    const PageAyah &a = m_ayahs.at(m_flatAyah.at(flat));
    m_opt.onHighlightWord(a.surah, a.ayah, m_flatWordNo.at(flat));
}

bool VoiceFollowController::_pageDone() const {
    const int n = wordCount();
    // A one-word page (the short ayahs shown one at a time) is done once
    // its word is matched; the general rule below would never end it.
    if (n < 2)
        return n == 1 && m_matched >= n;
    if (m_matched >= n)
        return true;
    if (m_matched < n - 3)
        return false;
    const int last = std::clamp(m_matched - 1, 0, n - 1);
    const int lastAyah = m_flatAyah.at(n - 1);
    if (m_flatAyah.at(last) != lastAyah)
        return false;
    const int ayahWords = _ayahWordCount(lastAyah);
    const int matchedInAyah = m_matched - m_ayahStart.at(lastAyah);
    return matchedInAyah >= std::min(3, ayahWords);
}

void VoiceFollowController::_emitHighlight() {
    cancelSweep();
    if (!_pageDone()) {
        const int k = m_matched - 1;
        if (k >= 0) {
            m_sweepIndex = k;
            if (k != m_lastWordIndex)
                _log(QStringLiteral("🎯 تظليل مؤكَّد → آية#%1 كلمة %2")
                         .arg(m_flatAyah.at(k) + 1)
                         .arg(m_flatWordNo.at(k)));
            _highlight(m_flatAyah.at(k));
            _highlightWord(k);
        }
        return;
    }
    if (m_pageDoneLatched)
        return;
    m_pageDoneLatched = true;
    if (m_onPageDone)
        m_onPageDone();
    if (m_pageDoneTimer)
        m_clock->cancelTimer(m_pageDoneTimer);
    m_pageDoneTimer = m_clock->startTimer(kPageDoneLatchMs, false, this, [this] {
        m_pageDoneTimer = 0;
        m_pageDoneLatched = false;
    });
}

void VoiceFollowController::_sweepHighlight() {
    if (_pageDone() || m_sweepIndex >= m_matched - 1) {
        _emitHighlight();
        return;
    }
    if (m_sweepTimer)
        return;
    m_sweepTimer = m_clock->startTimer(kSweepStepMs, true, this, [this] {
        if (m_listening && m_sweepIndex < m_matched - 1) {
            ++m_sweepIndex;
            _highlight(m_flatAyah.at(m_sweepIndex));
            _highlightWord(m_sweepIndex);
        } else {
            cancelSweep();
        }
    });
}
