/*
 * Carries transcription data between C++ records and JSON text, and gives the records log strings
 * and hashes. A TranscribeRequest is copied, together with the model, into a TranscribeRequestDto,
 * which writes itself out as a JSON request. In the other direction, fromJsonText() builds a
 * response from a reply with the help of two field readers that check each type first. A reply of
 * the wrong shape ends in a WhisperException, not in an error of the JSON library.
 */
#include "speech_engine/whisper.h"

#include <QFileInfo>
#include <QHashFunctions>
#include <cmath>
#include <nlohmann/json.hpp>

using ojson = nlohmann::ordered_json;

const char *WhisperException::what() const noexcept {
    // The text is kept in m_what because the returned pointer has to outlive this call. It stays
    // valid until what() runs again on this object or the exception is destroyed.
    m_what = toString().toUtf8();
    return m_what.constData();
}

namespace {
QString b(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

TranscribeRequest TranscribeRequest::copyWith(const QString &newAudio) const {
    TranscribeRequest r = *this;
    r.audio = newAudio;
    return r;
}

QString TranscribeRequest::toString() const {
    // The first arg() call fills %1 to %9 in one pass and leaves %10 to %13 to the second, so the
    // arguments have to follow the numbers in the text.
    return QStringLiteral(
               "TranscribeRequest(audio: %1, isTranslate: %2, threads: %3, isVerbose: %4, language: %5, "
               "isSpecialTokens: %6, isNoTimestamps: %7, isRealtime: %8, nProcessors: %9, "
               "splitOnWord: %10, noFallback: %11, diarize: %12, speedUp: %13, realtimeStream: null)")
        .arg(audio, b(isTranslate), QString::number(threads), b(isVerbose), language, b(isSpecialTokens),
             b(isNoTimestamps), b(isRealtime), QString::number(nProcessors))
        .arg(b(splitOnWord), b(noFallback), b(diarize), b(speedUp));
}

size_t qHash(const TranscribeRequest &r, size_t seed) {
    return qHashMulti(seed, r.audio, r.isTranslate, r.threads, r.isVerbose, r.language, r.isSpecialTokens,
                      r.isNoTimestamps, r.isRealtime, r.nProcessors, r.splitOnWord, r.noFallback, r.diarize,
                      r.speedUp);
}

TranscribeRequestDto TranscribeRequestDto::fromTranscribeRequest(const TranscribeRequest &r,
                                                                 const QString &model) {
    // A field-by-field copy: a new option has to be added here and in toRequestString() before it
    // reaches the JSON.
    TranscribeRequestDto d;
    d.audio = r.audio;
    d.model = model;
    d.isTranslate = r.isTranslate;
    d.threads = r.threads;
    d.isVerbose = r.isVerbose;
    d.language = r.language;
    d.isSpecialTokens = r.isSpecialTokens;
    d.isNoTimestamps = r.isNoTimestamps;
    d.nProcessors = r.nProcessors;
    d.splitOnWord = r.splitOnWord;
    d.noFallback = r.noFallback;
    d.isRealtime = r.isRealtime;
    d.diarize = r.diarize;
    d.speedUp = r.speedUp;
    return d;
}

QByteArray TranscribeRequestDto::toRequestString() const {
    // ordered_json keeps the keys in the order of insertion, so "@type" comes out first.
    // toStdString() gives the UTF-8 that dump() needs, and dump() without an indent writes
    // everything on one line.
    ojson j;
    j["@type"] = "getTextFromWavFile";
    j["audio"] = audio.toStdString();
    j["model"] = model.toStdString();
    j["is_translate"] = isTranslate;
    j["threads"] = threads;
    j["is_verbose"] = isVerbose;
    j["language"] = language.toStdString();
    j["is_special_tokens"] = isSpecialTokens;
    j["is_no_timestamps"] = isNoTimestamps;
    j["n_processors"] = nProcessors;
    j["split_on_word"] = splitOnWord;
    j["no_fallback"] = noFallback;
    j["is_realtime"] = isRealtime;
    j["diarize"] = diarize;
    j["speed_up"] = speedUp;
    return QByteArray::fromStdString(j.dump());
}

QString TranscribeRequestDto::toString() const {
    return QStringLiteral(
               "TranscribeRequestDto(audio: %1, model: %2, isTranslate: %3, threads: %4, isVerbose: %5, "
               "language: %6, isSpecialTokens: %7, isNoTimestamps: %8, nProcessors: %9, "
               "splitOnWord: %10, noFallback: %11, isRealtime: %12, diarize: %13, speedUp: %14)")
        .arg(audio, model, b(isTranslate), QString::number(threads), b(isVerbose), language,
             b(isSpecialTokens), b(isNoTimestamps), QString::number(nProcessors))
        .arg(b(splitOnWord), b(noFallback), b(isRealtime), b(diarize), b(speedUp));
}

size_t qHash(const TranscribeRequestDto &r, size_t seed) {
    return qHashMulti(seed, r.audio, r.model, r.isTranslate, r.threads, r.isVerbose, r.language,
                      r.isSpecialTokens, r.isNoTimestamps, r.nProcessors, r.splitOnWord, r.noFallback,
                      r.isRealtime, r.diarize, r.speedUp);
}

QString WhisperTranscribeSegment::toString() const {
    // The free text goes in last: if it held something like "%2", a later arg() call would replace
    // that part too.
    return QStringLiteral("WhisperTranscribeSegment(fromTs: %1ms, toTs: %2ms, text: %3)")
        .arg(fromTs.count())
        .arg(toTs.count())
        .arg(text);
}

size_t qHash(const WhisperTranscribeSegment &s, size_t seed) {
    return qHashMulti(seed, qint64(s.fromTs.count()), qint64(s.toTs.count()), s.text);
}

namespace {
QString stringField(const ojson &o, const char *key) {
    // A missing key, a null and a number all throw, so an empty result means that the reply really
    // held an empty string.
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string())
        throw WhisperException(QStringLiteral("reply field \"%1\" is missing or not a string").arg(key));
    return QString::fromStdString(it->get<std::string>());
}

std::chrono::milliseconds tsField(const ojson &o, const char *key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number())
        throw WhisperException(QStringLiteral("segment field \"%1\" is missing or not a number").arg(key));
    // Timestamps count units of 10 ms: 150 becomes 1500 ms, and 12.9 is cut to 12 and becomes 120
    // ms. The limit of 1e12 keeps the cast to qint64 and the multiplication by ten far from
    // overflow.
    const double v = std::trunc(it->get<double>());
    if (!std::isfinite(v) || std::fabs(v) > 1e12)
        throw WhisperException(QStringLiteral("segment field \"%1\" is out of range").arg(key));
    return std::chrono::milliseconds(qint64(v) * 10);
}
} // namespace

WhisperTranscribeResponse WhisperTranscribeResponse::fromJsonText(const QByteArray &json) {
    // With exceptions turned off, broken or empty text yields a discarded value. That is not an
    // object, so the check below catches parse errors as well.
    const ojson o = ojson::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (!o.is_object())
        throw WhisperException(QStringLiteral("reply is not a JSON object"));
    WhisperTranscribeResponse r;
    r.type = stringField(o, "@type");
    r.text = stringField(o, "text");
    const auto segs = o.find("segments");
    // A missing or null list leaves segments without a value, while [] gives an empty list;
    // toString() and qHash() keep the two apart.
    if (segs != o.end() && !segs->is_null()) {
        if (!segs->is_array())
            throw WhisperException(QStringLiteral("reply field \"segments\" is not a list"));
        QList<WhisperTranscribeSegment> list;
        for (const ojson &s : *segs) {
            if (!s.is_object())
                throw WhisperException(QStringLiteral("a segment is not an object"));
            list.append({tsField(s, "from_ts"), tsField(s, "to_ts"), stringField(s, "text")});
        }
        r.segments = list;
    }
    return r;
}

QString WhisperTranscribeResponse::toString() const {
    QStringList segs;
    if (segments)
        for (const auto &s : *segments)
            segs << s.toString();
    return QStringLiteral("WhisperTranscribeResponse(type: %1, text: %2, segments: %3)")
        .arg(type, text,
             segments ? QStringLiteral("[") + segs.join(QStringLiteral(", ")) + QStringLiteral("]")
                      : QStringLiteral("null"));
}

size_t qHash(const WhisperTranscribeResponse &r, size_t seed) {
    // has_value() separates no list from an empty one. Using each hash as the next seed makes the
    // order of the segments count.
    seed = qHashMulti(seed, r.type, r.text, r.segments.has_value());
    if (r.segments)
        for (const auto &s : *r.segments)
            seed = qHash(s, seed);
    return seed;
}

std::optional<QString> WhisperAudioConvert::convert() const {
    // The input path comes back unchanged when it exists; a missing file is told by nullopt, not
    // by an exception.
    if (QFileInfo::exists(m_input))
        return m_input;
    return std::nullopt;
}

QString WhisperAudioConvert::toString() const {
    return QStringLiteral("WhisperAudioConvert(input: %1)").arg(m_input);
}
