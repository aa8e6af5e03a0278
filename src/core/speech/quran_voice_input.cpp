#include "core/speech/quran_voice_input.h"

#include "core/recording/qt_audio_pcm_source.h"
#include "core/speech/whisper_model_store.h"
#include "core/speech/whisper_recitation_source.h"
#include "speech_engine/whisper.h"
#include "whole_file_writer.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

Q_LOGGING_CATEGORY(lcVoiceInput, "nuravo.speech.search")

namespace {
// Collects the microphone's PCM and writes the WAV file when it stops.
class MicrophoneRecorder : public VoiceSearchRecorder {
  public:
    bool hasPermission() override { return m_mic.hasPermission(); }
    bool start(const QString &path) override {
        m_pcm.clear();
        m_path = path;
        return m_mic.start([this](QByteArrayView chunk) { m_pcm.append(chunk.data(), chunk.size()); });
    }
    std::optional<QString> stop() override {
        m_mic.stop();
        if (m_path.isEmpty())
            return std::nullopt;
        const bool written = WholeFileWriter::write(m_path, WhisperRecitationSource::_wrapWav(m_pcm));
        m_pcm.clear();
        if (!written)
            return std::nullopt;
        return std::exchange(m_path, QString());
    }
    void dispose() override { m_mic.stop(); }

  private:
    QtAudioPcmSource m_mic{16000};
    QByteArray m_pcm;
    QString m_path;
};

void removeQuietly(const QString &path) {
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        qCWarning(lcVoiceInput) << "[voice-search] could not delete" << path;
}
} // namespace

QuranVoiceInput::QuranVoiceInput() : QuranVoiceInput(Seams{}) {}

QuranVoiceInput::QuranVoiceInput(Seams seams) : m_seams(std::move(seams)) {
    m_recorder = m_seams.makeRecorder ? m_seams.makeRecorder() : std::make_unique<MicrophoneRecorder>();
}

QuranVoiceInput::~QuranVoiceInput() = default;

QString QuranVoiceInput::recordingFolder() {
    static QTemporaryDir dir;
    return dir.isValid() ? dir.path() : QString();
}

QFuture<bool> QuranVoiceInput::whisperAvailable(WhisperModelStore *store) {
    if (!Whisper::isEngineAvailable())
        return QtFuture::makeReadyFuture(false);
    return (store ? *store : WhisperModelStore::instance()).isDownloaded();
}

QCoro::Task<bool> QuranVoiceInput::startRecording() {
    try {
        if (!m_recorder || !m_recorder->hasPermission())
            co_return false;
        const QString folder = recordingFolder();
        if (folder.isEmpty())
            co_return false;
        const qint64 now = m_seams.nowMs ? m_seams.nowMs() : QDateTime::currentMSecsSinceEpoch();
        const QString path = QDir(folder).filePath(QStringLiteral("voice_search_%1.wav").arg(now));
        m_recordingPath = path;
        co_return m_recorder->start(path);
    } catch (const std::exception &e) {
        qCWarning(lcVoiceInput) << "[voice-search] start failed:" << e.what();
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> QuranVoiceInput::stopAndTranscribe() {
    std::optional<QString> path;
    try {
        if (m_recorder)
            path = m_recorder->stop();
    } catch (...) {
        path.reset();
    }
    if (!path || path->isEmpty())
        path = m_recordingPath;
    if (!path || !QFile::exists(*path))
        co_return std::nullopt;
    const QString file = *path;
    std::optional<QString> answer;
    try {
        WhisperModelStore &store = m_seams.modelStore ? *m_seams.modelStore : WhisperModelStore::instance();
        const QString model = co_await store.ensureModel();
        TranscribeRequest request;
        request.audio = file;
        request.isRealtime = false;
        request.noFallback = false;
        const WhisperTranscribeResponse reply = co_await Whisper::transcribe(model, request);
        answer = reply.text.trimmed();
    } catch (const QException &e) {
        qCWarning(lcVoiceInput) << "[voice-search] transcription failed:" << e.what();
    } catch (const std::exception &e) {
        qCWarning(lcVoiceInput) << "[voice-search] transcription failed:" << e.what();
    } catch (...) {
    }
    removeQuietly(file);
    co_return answer;
}

QCoro::Task<void> QuranVoiceInput::cancel() {
    try {
        if (m_recorder)
            m_recorder->stop();
    } catch (...) {
    }
    if (m_recordingPath)
        removeQuietly(*m_recordingPath);
    co_return;
}

QCoro::Task<void> QuranVoiceInput::dispose() {
    try {
        if (m_recorder)
            m_recorder->dispose();
    } catch (...) {
    }
    m_recorder.reset();
    co_return;
}
