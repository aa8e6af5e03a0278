#include "core/recording/recorder_service.h"

#include "core/app/replaceable.h"
#include "core/recording/qt_audio_pcm_source.h"
#include "core/recording/recording_store.h"
#include "core/recording/wav_util.h"

#include <QDir>
#include <QLoggingCategory>
#include <QtEndian>

Q_LOGGING_CATEGORY(lcRecorder, "nuravo.recorder")

namespace {
constexpr int kRate = 48000;
} // namespace

RecorderService::RecorderService(std::unique_ptr<PcmSource> source, const QString &folder, Clock now)
    : m_source(source ? std::move(source) : std::make_unique<QtAudioPcmSource>()),
      m_folder(folder.isEmpty() ? RecordingStore::defaultFolder() : folder),
      m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); })) {}

RecorderService::~RecorderService() {
    cancel();
}

RecorderService &RecorderService::instance() {
    return Replaceable<RecorderService, Lifetime::UntilReplaced>::get();
}

void RecorderService::setInstance(RecorderService *recorder) {
    Replaceable<RecorderService, Lifetime::UntilReplaced>::replace(recorder);
}

QString RecorderService::permissionMessage() {
    return QStringLiteral("يلزم السماح باستخدام الميكروفون لتسجيل صوتك.");
}
QString RecorderService::startFailedMessage() {
    return QStringLiteral("تعذّر بدء التسجيل. حاول مرة أخرى.");
}

QString RecorderService::_recordingsDir() const {
    return m_folder;
}

std::optional<QString> RecorderService::start() {
    if (_recording)
        return std::nullopt;
    if (!m_source->hasPermission())
        return permissionMessage();
    const QString dir = _recordingsDir();
    const QDateTime now = m_now();
    const QString path = QDir(dir).filePath(QStringLiteral("rec_%1.wav").arg(now.toMSecsSinceEpoch()));
    auto file = std::make_unique<WholeFileWriter>(path);
    // The header is written again with the real sizes when the take stops.
    if (!file->open() || !file->write(WavUtil::buildWav(1, {}, kRate))) {
        qCWarning(lcRecorder) << "[recorder] could not open" << path;
        return startFailedMessage();
    }
    m_file = std::move(file);
    m_bytes = 0;
    m_writeFailed = false;
    const bool started = m_source->start([this](QByteArrayView samples) {
        if (!m_file)
            return;
        if (!m_file->write(samples))
            m_writeFailed = true;
        m_bytes += samples.size();
    });
    if (!started) {
        m_file->cancel();
        m_file.reset();
        qCWarning(lcRecorder) << "[recorder] the microphone did not start";
        return startFailedMessage();
    }
    _path = path;
    _startedAt = now;
    _recording = true;
    return std::nullopt;
}

std::optional<RecorderService::Take> RecorderService::stop() {
    if (!_recording)
        return std::nullopt;
    m_source->stop();
    _recording = false;
    const qint64 duration = _startedAt ? _startedAt->msecsTo(m_now()) : 0;
    const std::optional<QString> path = _path;
    _path.reset();
    _startedAt.reset();

    std::unique_ptr<WholeFileWriter> file = std::move(m_file);
    if (!file || !path)
        return std::nullopt;
    // The real sizes go into the header now that the length is known.
    const quint32 dataLength = quint32(m_bytes);
    char riffSize[4], dataSize[4];
    qToLittleEndian<quint32>(dataLength + 36, riffSize);
    qToLittleEndian<quint32>(dataLength, dataSize);
    const bool ok = !m_writeFailed && file->seek(4) && file->write({riffSize, 4}) && file->seek(40) &&
                    file->write({dataSize, 4}) && file->commit();
    if (!ok) {
        file->cancel();
        qCWarning(lcRecorder) << "[recorder] could not finish" << *path;
        return std::nullopt;
    }
    return Take{std::max<qint64>(duration, 0), *path};
}

void RecorderService::cancel() {
    if (!_recording)
        return;
    m_source->stop();
    _recording = false;
    if (m_file)
        m_file->cancel();
    m_file.reset();
    if (_path && QFile::exists(*_path))
        QFile::remove(*_path);
    _path.reset();
    _startedAt.reset();
}
