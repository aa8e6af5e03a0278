#include "features/recordings/recordings_common.h"

#include "audio/audio_ctrl.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/speech/recitation_feedback.h"
#include "core/voice/arabic_normalizer.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "surafolio_facade.h"

#include <QHash>
#include <algorithm>

QString formatClock(qint64 ms) {
    const qint64 total = std::max<qint64>(ms, 0) / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 seconds = total % 60;
    if (hours == 0)
        return l10n::digits(QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0')));
    return l10n::digits(QStringLiteral("%1:%2:%3")
                            .arg(hours)
                            .arg(minutes, 2, 10, QLatin1Char('0'))
                            .arg(seconds, 2, 10, QLatin1Char('0')));
}

namespace {
QString folded(const QString &text) {
    return ArabicNormalizer::stripDiacritics(text).toLower();
}

// Titles, surah names and dedications change rarely while the user types,
// so each is folded once (the list is filtered on the UI thread only).
const QString &foldedOnce(const QString &text) {
    static QHash<QString, QString> cache;
    static const QString empty;
    if (text.isEmpty())
        return empty;
    if (const auto it = cache.constFind(text); it != cache.constEnd())
        return *it;
    if (cache.size() > 20000)
        cache.clear();
    return *cache.insert(text, folded(text));
}
} // namespace

QString foldedRecordingQuery(const QString &query) {
    return folded(query.trimmed());
}

bool recordingKept(const Recording &r, const QString &foldedQuery, bool favouritesOnly) {
    if (favouritesOnly && !r.favorite)
        return false;
    return foldedQuery.isEmpty() || foldedOnce(r.title).contains(foldedQuery) ||
           foldedOnce(r.surahName).contains(foldedQuery) || foldedOnce(r.dedication).contains(foldedQuery);
}

QString recordingSearchText(const Recording &r) {
    // A line break apart: a query never spans two of them.
    return foldedOnce(r.title) + QLatin1Char('\n') + foldedOnce(r.surahName) + QLatin1Char('\n') +
           foldedOnce(r.dedication);
}

bool recordingKept(const Recording &r, const QString &searchText, const QString &foldedQuery,
                   bool favouritesOnly) {
    if (favouritesOnly && !r.favorite)
        return false;
    return foldedQuery.isEmpty() || searchText.contains(foldedQuery);
}

bool recordingBefore(const Recording &a, const Recording &b, RecordingSort sort) {
    switch (sort) {
    case RecordingSort::newest:
        return a.createdAt > b.createdAt;
    case RecordingSort::oldest:
        return a.createdAt < b.createdAt;
    case RecordingSort::longest:
        return a.durationMs > b.durationMs;
    case RecordingSort::surah:
        return a.surahNumber < b.surahNumber;
    }
    return false;
}

QList<Recording> visibleRecordings(const QList<Recording> &items, const QString &query, RecordingSort sort,
                                   bool favouritesOnly) {
    const QString needle = foldedRecordingQuery(query);
    QList<Recording> kept;
    kept.reserve(items.size());
    for (const Recording &r : items)
        if (recordingKept(r, needle, favouritesOnly))
            kept.append(r);
    std::stable_sort(kept.begin(), kept.end(),
                     [sort](const Recording &a, const Recording &b) { return recordingBefore(a, b, sort); });
    return kept;
}

std::optional<QString> VideoMaker::make(int, const QByteArray &, const QString &,
                                        const std::optional<QString> &, const QString &, int) {
    return QStringLiteral("unsupported platform");
}

QString ayahTextFromMushaf(int surah, int ayah) {
    if (!Surafolio::isInitialized())
        return {};
    QuranCtrl &ctrl = Surafolio::quranCtrl();
    if (surah < 1 || surah > ctrl.surahs.size())
        return {};
    const SurahModel &s = ctrl.surahs.at(surah - 1);
    if (ayah < 1 || ayah > s.ayahs.size())
        return {};
    const AyahModel &a = s.ayahs.at(ayah - 1);
    // The shipped plain spelling, else the mushaf's own: never the mushaf
    // text with its marks stripped, which misspells words.
    const QString plain = ctrl.imlaeiText(a.ayahUQNumber);
    return plain.trimmed().isEmpty() ? a.text : plain;
}

void installRecordingServices() {
    if (!RecitationFeedback::defaultTextLookup)
        RecitationFeedback::defaultTextLookup = ayahTextFromMushaf;
}
