#include "core/speech/recitation_feedback.h"

#include "core/app/replaceable.h"
#include "core/recording/wav_util.h"
#include "core/speech/whisper_model_store.h"
#include "core/voice/arabic_normalizer.h"
#include "core/voice/recitation_grader.h"
#include "speech_engine/whisper.h"

#include "whole_file_writer.h"
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>

const QString RecitationFeedback::kWavOnly = QStringLiteral("التقييم متاح للتسجيلات الجديدة فقط (WAV).");
const QString RecitationFeedback::kNoText = QStringLiteral("تعذّر إيجاد نص الآية للمقارنة.");
const QString RecitationFeedback::kUnreadable = QStringLiteral("تعذّرت قراءة ملف الصوت.");
const QString RecitationFeedback::kBadFormat =
    QStringLiteral("صيغة الصوت غير مدعومة للتقييم (يلزم PCM أحادي 16-بت).");
const QString RecitationFeedback::kFailed = QStringLiteral("تعذّر تحليل التلاوة.");

RecitationFeedback::TextLookup RecitationFeedback::defaultTextLookup;

namespace {
FeedbackResult failure(const QString &expected, const QString &error) {
    FeedbackResult r;
    r.expected = expected;
    r.error = error;
    return r;
}

// Ids arrive through sync: only a plain name goes into the file name.
QString safeName(const QString &id) {
    QString out;
    out.reserve(id.size());
    for (QChar c : id)
        out.append(c.isLetterOrNumber() || c == u'-' || c == u'_' ? c : QChar(u'_'));
    return out;
}
} // namespace

int FeedbackResult::correct() const {
    return int(std::count_if(words.cbegin(), words.cend(), [](const WordResult &w) { return w.correct; }));
}

int FeedbackResult::score() const {
    if (words.isEmpty())
        return 0;
    return int(std::lround(double(correct()) * 100.0 / double(total())));
}

RecitationFeedback::RecitationFeedback() = default;
RecitationFeedback::RecitationFeedback(Seams seams) : m_seams(std::move(seams)) {}

RecitationFeedback &RecitationFeedback::instance() {
    return Replaceable<RecitationFeedback>::get();
}

void RecitationFeedback::setInstance(RecitationFeedback *feedback) {
    Replaceable<RecitationFeedback>::replace(feedback);
}

QString RecitationFeedback::_expectedText(int surah, int ayah) const {
    const TextLookup &lookup = m_seams.expectedText ? m_seams.expectedText : defaultTextLookup;
    if (!lookup)
        return {};
    try {
        return lookup(surah, ayah);
    } catch (...) {
        return {};
    }
}

QString RecitationFeedback::tempPathFor(const QString &id) const {
    QString dir = m_seams.tempDir;
    if (dir.isEmpty()) {
        static QTemporaryDir privateDir;
        dir = privateDir.isValid() ? privateDir.path() : QDir::tempPath();
    }
    return QDir(dir).filePath(QStringLiteral("fb_") + safeName(id) + QStringLiteral(".wav"));
}

QByteArray RecitationFeedback::_to16k(QByteArrayView samples, int sampleRate) {
    if (sampleRate <= 16000)
        return samples.toByteArray();
    const qint64 n = samples.size() / 2;
    const double ratio = double(sampleRate) / 16000.0;
    const qint64 count = qint64(std::floor(double(n) / ratio));
    if (n == 0 || count == 0)
        return samples.toByteArray();
    const qint64 half = std::clamp<qint64>(qint64(std::ceil(ratio / 2.0)), 1, 64);
    const char *in = samples.data();
    QByteArray out(count * 2, Qt::Uninitialized);
    char *dst = out.data();
    for (qint64 i = 0; i < count; ++i) {
        const qint64 centre = qint64(std::floor(double(i) * ratio));
        const qint64 low = std::clamp<qint64>(centre - half, 0, n - 1);
        const qint64 high = std::clamp<qint64>(centre + half, 0, n - 1);
        qint64 sum = 0;
        for (qint64 k = low; k <= high; ++k)
            sum += qFromLittleEndian<qint16>(in + 2 * k);
        const double mean = double(sum) / double(high - low + 1);
        const qint64 v = std::clamp<qint64>(std::llround(mean), -32768, 32767);
        qToLittleEndian<qint16>(qint16(v), dst + 2 * i);
    }
    return out;
}

QCoro::Task<FeedbackResult> RecitationFeedback::analyze(Recording recording) {
    if (!recording.filePath.toLower().endsWith(QLatin1String(".wav")))
        co_return failure(QString(), kWavOnly);

    const QString expected = _expectedText(recording.surahNumber, recording.ayahNumber);
    const QStringList expectedWords = ArabicNormalizer::words(expected);
    if (expectedWords.isEmpty())
        co_return failure(expected, kNoText);

    const QString temp = tempPathFor(recording.id);
    bool written = false;
    bool engine = false;
    FeedbackResult result = failure(expected, kFailed);
    try {
        // Without the engine there is nothing to fetch the model for.
        if (!Whisper::isEngineAvailable())
            throw std::runtime_error("speech engine not available");
        engine = true;
        WhisperModelStore &store = m_seams.modelStore ? *m_seams.modelStore : WhisperModelStore::instance();
        QFuture<QString> modelFuture = store.ensureModel();
        const QString model = co_await modelFuture;

        QFile file(recording.filePath);
        std::optional<WavInfo> info;
        std::optional<QByteArrayView> pcm;
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
            info = WavUtil::readHeader(bytes);
            if (info)
                pcm = WavUtil::pcmOf(bytes, *info);
        }
        if (!info || !pcm) {
            result = failure(expected, kUnreadable);
        } else if (info->bitsPerSample != 16 || info->channels != 1) {
            result = failure(expected, kBadFormat);
        } else {
            const int rate = int(info->sampleRate);
            const QByteArray wav = WavUtil::buildWav(1, _to16k(*pcm, rate), std::min(rate, 16000), 16);
            if (wav.isEmpty() || !WholeFileWriter::write(temp, wav))
                throw std::runtime_error("could not write the analysis file");
            written = true;

            TranscribeRequest request;
            request.audio = temp;
            request.language = QStringLiteral("ar");
            request.threads = 6;
            request.nProcessors = 1;
            request.isNoTimestamps = true;
            QFuture<WhisperTranscribeResponse> reply = Whisper::transcribe(model, request);
            const WhisperTranscribeResponse response = co_await reply;

            FeedbackResult ok;
            ok.ok = true;
            ok.expected = expected;
            ok.heard = response.text.trimmed();
            const QList<bool> grades =
                RecitationGrader::grade(expectedWords, ArabicNormalizer::words(ok.heard));
            ok.words.reserve(expectedWords.size());
            for (qsizetype i = 0; i < expectedWords.size(); ++i)
                ok.words.append({expectedWords.at(i), i < grades.size() && grades.at(i)});
            result = ok;
        }
    } catch (...) {
        result = failure(expected, kFailed);
    }
    if (written)
        QFile::remove(temp);
    if (engine) {
        try {
            QFuture<void> release = Whisper::freeModel();
            co_await release;
        } catch (...) {
        }
    }
    co_return result;
}
