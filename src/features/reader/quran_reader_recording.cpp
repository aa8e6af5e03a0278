#include "features/reader/quran_reader_screen.h"

#include "core/l10n/l10n.h"
#include "core/reading/surah_table.h"
#include "core/recording/wav_util.h"
#include "core/settings/app_settings.h"
#include "whole_file_writer.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

// A take stopped, baked with the echo when the echo is on, and registered.

namespace {
QString saveFailed() {
    return l10n::tr("تعذّر حفظ التسجيل.", "Could not save the recording.");
}

// The list entry of the user's own take.
Recording ownTake(const QString &path, qint64 durationMs, int surah, int ayah, bool baked) {
    const QString surahName = surah >= 1 && surah <= 114 ? surahTable[surah - 1].arabicName.toString()
                                                         : QStringLiteral("سورة ") + l10n::number(surah);
    Recording rec;
    rec.id = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    rec.filePath = path;
    rec.surahNumber = surah;
    rec.surahName = surahName;
    rec.ayahNumber = ayah;
    rec.title = surahName + QStringLiteral(" — آية ") + QString::number(ayah) +
                (baked ? QStringLiteral(" 🕌") : QString());
    rec.durationMs = durationMs;
    rec.createdAt = QDateTime::currentDateTime();
    rec.kind = QStringLiteral("own");
    return rec;
}

// What the user is told once the take is on the list, or is not.
QString savedText(bool ok, bool baked, bool tooLong) {
    const QString quotedAr = QStringLiteral("\"تسجيلاتي\"");
    const QString quotedEn = QStringLiteral("\"My Recordings\"");
    if (!ok)
        return saveFailed();
    if (baked)
        return l10n::tr(QStringLiteral("تم حفظ تلاوتك بالصدى في ") + quotedAr,
                        QStringLiteral("Saved your recitation WITH echo to ") + quotedEn);
    if (tooLong)
        return l10n::tr(QStringLiteral("التسجيل أطول من حدّ دمج الصدى — تم حفظه بدون صدى في ") + quotedAr,
                        QStringLiteral("Recording too long to bake the echo — saved WITHOUT echo to ") +
                            quotedEn);
    return l10n::tr(QStringLiteral("تم حفظ التسجيل في ") + quotedAr,
                    QStringLiteral("Recording saved to ") + quotedEn);
}
} // namespace

QCoro::Task<> QuranReaderScreen::_stopRecordingAndSave() {
    QPointer<QuranReaderScreen> self(this);
    const std::optional<ReaderEngines::Take> take = m_engines->recorderStop();
    _recording = false;
    refreshControls();
    if (!take) {
        _showModeSnackBar(saveFailed());
        co_return;
    }
    int surah = settings().lastSurah(), ayah = settings().lastAyah();
    if (const auto player = m_mushaf->playerAyah()) {
        surah = player->surah;
        ayah = player->number;
    }
    QString path = take->path;
    qint64 durationMs = take->durationMs;
    bool baked = false, tooLong = false;
    // The take is registered even when the reader closes while it is baked.
    std::shared_ptr<ReaderEngines> engines = m_engines;
    if (_echoOn) {
        const std::optional<Baked> result =
            co_await _bakeEchoIntoRecording(path, [&tooLong] { tooLong = true; });
        if (result) {
            path = result->path;
            durationMs = result->durationMs;
            baked = true;
        }
    }
    const Recording rec = ownTake(path, durationMs, surah, ayah, baked);
    bool ok = false;
    try {
        ok = engines->addRecording(rec);
    } catch (...) {
        ok = false;
    }
    if (baked) {
        // The dry file goes only once the baked take is on the list.
        if (ok)
            QFile::remove(take->path);
    }
    if (!self)
        co_return;
    emit takeSaved(ok);
    if (!shown())
        co_return;
    _showModeSnackBar(savedText(ok, baked, tooLong));
}

QCoro::Task<std::optional<QuranReaderScreen::Baked>>
QuranReaderScreen::_bakeEchoIntoRecording(QString path, std::function<void()> onTooLong) {
    if (!path.toLower().endsWith(QStringLiteral(".wav")))
        co_return std::nullopt;
    QFileInfo info(path);
    if (info.size() > kBakeLimitBytes) {
        if (onTooLong)
            onTooLong();
        co_return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    const std::optional<WavInfo> header = WavUtil::readHeader(bytes);
    if (!header)
        co_return std::nullopt;
    const std::optional<QByteArrayView> pcm = WavUtil::pcmOf(bytes, *header);
    if (!pcm)
        co_return std::nullopt;
    const int bits = header->bitsPerSample == 0 ? 16 : header->bitsPerSample;
    std::shared_ptr<ReaderEngines> engines = m_engines;
    const EchoConfig config = engines->loadEchoSettings().toConfig();
    QFuture<std::optional<QByteArray>> processing = engines->echoProcessOffline(
        pcm->toByteArray(), int(header->sampleRate), header->channels, bits, config);
    const std::optional<QByteArray> processed = co_await processing;
    if (!processed)
        co_return std::nullopt;
    const QByteArray wav = WavUtil::buildWav(header->channels, *processed, int(header->sampleRate), bits);
    if (wav.isEmpty())
        co_return std::nullopt;
    const QString bakedPath =
        QDir(info.absolutePath())
            .filePath(QStringLiteral("rec_%1_echo.wav").arg(QDateTime::currentMSecsSinceEpoch()));
    if (!WholeFileWriter::write(bakedPath, wav))
        co_return std::nullopt;
    const qint64 byteRate = qint64(header->sampleRate) * header->channels * (header->bitsPerSample / 8);
    const qint64 durationMs =
        byteRate == 0 ? 0 : qint64(std::llround(double(processed->size()) * 1000.0 / byteRate));
    co_return Baked{durationMs, bakedPath};
}
