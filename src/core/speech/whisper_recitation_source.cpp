#include "core/speech/whisper_recitation_source.h"

#include "core/clock/app_clock.h"
#include "core/recording/qt_audio_pcm_source.h"
#include "core/recording/wav_util.h"
#include "core/speech/whisper_model_store.h"
#include "speech_engine/whisper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <cmath>

Q_LOGGING_CATEGORY(lcMic, "nuravo.speech.source")

namespace {
const QString kNotAvailable = QStringLiteral("الميكروفون أو النموذج غير متاح.");
const QString kInitFailed = QStringLiteral("تعذّر تهيئة محرّك التلاوة الذكي.");
const QString kCaptureFailed = QStringLiteral("تعذّر بدء الالتقاط الصوتي.");
} // namespace

WhisperRecitationSource::WhisperRecitationSource(Options options, QObject *parent)
    : QObject(parent), m_opt(std::move(options)), m_clock(m_opt.clock ? m_opt.clock : &Clock::app()) {
    if (!m_opt.externalPcm)
        m_recorder = m_opt.makeRecorder ? m_opt.makeRecorder() : std::make_unique<QtAudioPcmSource>(16000);
}

WhisperRecitationSource::~WhisperRecitationSource() {
    if (m_capturing)
        stopCapture();
}

qint64 WhisperRecitationSource::now() const {
    return m_clock->nowMs();
}

QFuture<bool> WhisperRecitationSource::initialize(ErrorHandler onError) {
    // Without the engine there is nothing to download the model for.
    if (!Whisper::isEngineAvailable())
        return QtFuture::makeReadyFuture(false);
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> answer = promise->future();
    promise->start();
    WhisperModelStore &store = m_opt.modelStore ? *m_opt.modelStore : WhisperModelStore::instance();
    QFuture<QString> path;
    try {
        path = store.ensureModel();
    } catch (...) {
        onError(kInitFailed);
        promise->addResult(false);
        promise->finish();
        return answer;
    }
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, promise, onError] {
        watcher->deleteLater();
        bool ok = false;
        try {
            const QString model = watcher->future().result();
            const bool permitted = m_opt.externalPcm || (m_recorder && m_recorder->hasPermission());
            m_modelPath = model;
            m_available = permitted && !model.isEmpty();
            if (!m_available)
                onError(kNotAvailable);
            ok = m_available;
        } catch (...) {
            onError(kInitFailed);
        }
        promise->addResult(ok);
        promise->finish();
    });
    watcher->setFuture(path);
    return answer;
}

bool WhisperRecitationSource::isAvailable() const {
    return m_available && m_modelPath.has_value();
}

QFuture<void> WhisperRecitationSource::listenOnce(const QString &, ErrorHandler onError,
                                                  HypothesisHandler onHypothesis, SessionEndHandler) {
    if (m_capturing)
        return QtFuture::makeReadyFuture();
    ++m_generation;
    m_hypothesisCallback = std::move(onHypothesis);
    m_buffer.clear();
    m_recentChunks.clear();
    m_recentBytes = 0;
    PcmSource *stream = m_opt.externalPcm ? m_opt.externalPcm.get() : m_recorder.get();
    m_capturing = true;
    m_chunkCount = 0;
    m_peakLevel = 0;
    qCDebug(lcMic).noquote() << "[whisper-mic] capture started externalPcm="
                             << (m_opt.externalPcm ? "true" : "false") << " sampleRate=16000";
    QPointer<WhisperRecitationSource> self(this);
    const quint64 generation = m_generation;
    bool started = false;
    try {
        started = stream && stream->start([self, generation](QByteArrayView chunk) {
            if (self && self->m_capturing && self->m_generation == generation)
                self->_onAudio(chunk);
        });
    } catch (...) {
        started = false;
    }
    if (!started) {
        m_capturing = false;
        if (onError)
            onError(kCaptureFailed);
        return QtFuture::makeReadyFuture();
    }
    m_stream = stream;
    m_inSpeech = false;
    m_silenceStartMs.reset();
    m_lastWindowMs = now();
    m_speechSinceWindow = false;
    m_afterInterim = false;
    m_timer = m_clock->startTimer(kTickMs, true, this, [this] { _tick(); });
    return QtFuture::makeReadyFuture();
}

void WhisperRecitationSource::stopCapture() {
    m_capturing = false;
    ++m_generation;
    Whisper::cancelTranscribe();
    if (m_timer) {
        m_clock->cancelTimer(m_timer);
        m_timer = 0;
    }
    if (m_stream) {
        try {
            m_stream->stop();
        } catch (...) {
        }
        m_stream = nullptr;
    }
    m_buffer.clear();
    m_recentChunks.clear();
    m_recentBytes = 0;
}

QFuture<void> WhisperRecitationSource::stop() {
    stopCapture();
    return QtFuture::makeReadyFuture();
}

QFuture<void> WhisperRecitationSource::reset() {
    return stop();
}

QFuture<void> WhisperRecitationSource::cancel() {
    stopCapture();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QPointer<WhisperRecitationSource> self(this);
    auto release = [self, promise] {
        QFuture<void> freed = Whisper::freeModel();
        auto *watcher = new QFutureWatcher<void>();
        QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [self, promise, watcher] {
            watcher->deleteLater();
            if (self)
                self->m_recorder.reset();
            promise->finish();
        });
        watcher->setFuture(freed);
    };
    if (!m_transcribing) {
        release();
        return done;
    }
    // Up to 30 checks 100 ms apart, then the model goes regardless.
    auto checks = std::make_shared<int>(0);
    auto timer = std::make_shared<int>(0);
    *timer = m_clock->startTimer(100, true, this, [this, checks, timer, release] {
        if (m_transcribing && ++*checks < 30)
            return;
        m_clock->cancelTimer(*timer);
        release();
    });
    return done;
}

void WhisperRecitationSource::_onAudio(QByteArrayView chunk) {
    ++m_chunkCount;
    if (m_chunkCount == 1 || m_chunkCount % 20 == 0)
        qCDebug(lcMic).noquote() << "[whisper-mic] pcm chunk #" << m_chunkCount << " len=" << chunk.size()
                                 << " bufLen=" << m_buffer.size() + chunk.size();
    m_buffer.append(chunk.data(), chunk.size());
    m_recentChunks.append(chunk.toByteArray());
    m_recentBytes += chunk.size();
    while (m_recentChunks.size() > 1 && m_recentBytes - m_recentChunks.front().size() >= kSpeechSpan) {
        m_recentBytes -= m_recentChunks.front().size();
        m_recentChunks.removeFirst();
    }
    if (!m_transcribing && m_buffer.size() > kIdleLimit)
        m_buffer.remove(0, m_buffer.size() - kIdleLimit);
}

void WhisperRecitationSource::_tick() {
    if (m_transcribing || !m_capturing)
        return;
    if (m_opt.onDiag)
        m_opt.onDiag(m_chunkCount, m_peakLevel);
    m_peakLevel *= 0.6;
    if (m_buffer.size() < kSpeechSpan)
        return;
    QByteArray recent = m_recentChunks.join();
    if (recent.size() > kSpeechSpan)
        recent = recent.right(kSpeechSpan);
    const bool speech = _isSpeech(recent);
    const qint64 t = now();
    if (speech) {
        m_inSpeech = true;
        m_silenceStartMs.reset();
        m_speechSinceWindow = true;
        m_speechMsSinceWindow += kTickMs;
        if (!m_opt.pauseOnly && !m_transcribing && t - m_lastWindowMs >= 3000)
            _transcribeWindow(false);
        else if (m_opt.pauseOnly && !m_transcribing && m_buffer.size() >= kPauseOnlyInterim)
            _transcribeWindow(false);
    } else if (m_inSpeech) {
        if (!m_silenceStartMs)
            m_silenceStartMs = t;
        const qint64 silence = t - *m_silenceStartMs;
        const bool quickEnd = (m_speechMsSinceWindow >= 500 || m_afterInterim) && silence >= 850;
        if (m_speechSinceWindow && (quickEnd || silence >= 2600)) {
            _transcribeWindow(true);
            m_inSpeech = false;
            m_silenceStartMs.reset();
        }
    }
}

bool WhisperRecitationSource::_isSpeech(QByteArrayView bytes) {
    const qsizetype n = bytes.size() / 2;
    if (n == 0)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    qint64 loud = 0;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qint16 v = qint16(quint16(p[2 * i]) | (quint16(p[2 * i + 1]) << 8));
        if (v > 900 || v < -900)
            ++loud;
        sum += double(v) * double(v);
    }
    const double rms = std::sqrt(sum / double(n));
    if (rms > m_peakLevel)
        m_peakLevel = rms;
    const double ratio = double(loud) / double(n);
    const bool speech = rms >= 500 && ratio >= 0.1;
    qCDebug(lcMic).noquote() << QStringLiteral(
                                    "[whisper-vad] rms=%1 ratio=%2 speech=%3 (need rms>=500.0 ratio>=0.1)")
                                    .arg(rms, 0, 'f', 0)
                                    .arg(ratio, 0, 'f', 2)
                                    .arg(speech ? "true" : "false");
    return speech;
}

int WhisperRecitationSource::audioCtxFor(qint64 windowBytes) {
    const double seconds = double(windowBytes) / 32000.0;
    const int ctx = int(std::ceil(seconds * 50 * 1.5));
    return std::clamp(ctx, 384, 1500);
}

QByteArray WhisperRecitationSource::_wrapWav(const QByteArray &pcm) {
    // The recogniser takes 16 kHz mono 16-bit samples, as the microphone records them.
    return WavUtil::buildWav(1, pcm, 16000);
}

void WhisperRecitationSource::_transcribeWindow(bool isFinal) {
    if (m_transcribing || !m_capturing || m_buffer.size() < kShortestWindow)
        return;
    m_transcribing = true;
    m_lastWindowMs = now();
    m_speechSinceWindow = false;
    m_speechMsSinceWindow = 0;
    m_afterInterim = !isFinal;
    const QByteArray copy = m_buffer;
    const qint64 consumed = copy.size();
    const QByteArray window = copy.size() > kLongestWindow ? copy.right(kLongestWindow) : copy;
    const quint64 generation = m_generation;
    const qint64 dropLength = std::max<qint64>(0, consumed - (isFinal ? 0 : kOverlap));

    QString path;
    auto finish = [this, generation, dropLength](const QString &file) {
        if (!file.isEmpty())
            QFile::remove(file);
        if (generation == m_generation)
            m_buffer.remove(0, std::min<qint64>(dropLength, m_buffer.size()));
        m_transcribing = false;
    };
    try {
        if (!m_tempDir || !m_tempDir->isValid())
            m_tempDir = std::make_unique<QTemporaryDir>();
        if (!m_tempDir->isValid())
            throw WhisperException(QStringLiteral("no private temporary folder"));
        path = m_tempDir->filePath(QStringLiteral("wf_win_%1.wav").arg(quintptr(this), 0, 16));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(_wrapWav(window)) != window.size() + 44 || !f.flush())
            throw WhisperException(QStringLiteral("cannot write the window: ") + f.errorString());
        f.close();
        const double seconds = double(window.size()) / 32000.0;
        const qint64 windowMs = qRound64(seconds * 1000);
        const int audioCtx = audioCtxFor(window.size());
        TranscribeRequest request;
        request.audio = path;
        request.isRealtime = true;
        request.noFallback = true;
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        auto *watcher = new QFutureWatcher<WhisperTranscribeResponse>(this);
        connect(watcher, &QFutureWatcher<WhisperTranscribeResponse>::finished, this,
                [this, watcher, finish, path, generation, windowMs, audioCtx, elapsed] {
                    watcher->deleteLater();
                    try {
                        const QString text = watcher->future().result().text.trimmed();
                        qCDebug(lcMic).noquote()
                            << "[whisper-timing] audio=" << windowMs << "ms transcribe=" << elapsed->elapsed()
                            << "ms audioCtx=" << audioCtx;
                        if (!text.isEmpty() && m_capturing && generation == m_generation &&
                            m_hypothesisCallback)
                            m_hypothesisCallback(RecognitionHypothesis{{RecognitionAlternative{text}}});
                    } catch (const WhisperException &e) {
                        qCDebug(lcMic).noquote() << "[whisper] window error: " << e.toString();
                    } catch (const std::exception &e) {
                        qCDebug(lcMic).noquote() << "[whisper] window error: " << e.what();
                    }
                    finish(path);
                });
        watcher->setFuture(Whisper::transcribe(m_modelPath.value_or(QString()), request, audioCtx));
    } catch (const WhisperException &e) {
        qCDebug(lcMic).noquote() << "[whisper] window error: " << e.toString();
        finish(path);
    }
}
