#include "core/recording/recording.h"
#include "json_fields.h"

#include "core/memorization/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <climits>

namespace {
OrderedJson::Members members(const Recording &r) {
    return {{"id", r.id},
            {"filePath", r.filePath},
            {"surahNumber", r.surahNumber},
            {"surahName", r.surahName},
            {"ayahNumber", r.ayahNumber},
            {"title", r.title},
            {"durationMs", r.durationMs},
            {"createdAt", r.createdAt.toMSecsSinceEpoch()},
            {"favorite", r.favorite},
            {"dedication", r.dedication},
            {"kind", r.kind},
            {"reciter", r.reciter}};
}
} // namespace

Recording Recording::copyWith(std::optional<QString> newTitle, std::optional<qint64> newDurationMs,
                              std::optional<bool> newFavorite, std::optional<QString> newDedication,
                              std::optional<QString> newFilePath) const {
    Recording r = *this;
    if (newTitle)
        r.title = *newTitle;
    if (newDurationMs)
        r.durationMs = *newDurationMs;
    if (newFavorite)
        r.favorite = *newFavorite;
    if (newDedication)
        r.dedication = *newDedication;
    if (newFilePath)
        r.filePath = *newFilePath;
    return r;
}

QJsonObject Recording::toJson() const {
    QJsonObject json;
    for (const auto &[key, value] : members(*this))
        json.insert(key, value);
    return json;
}

std::optional<Recording> Recording::fromJson(const QJsonObject &json) {
    const QJsonValue id = json.value("id"), path = json.value("filePath"), favorite = json.value("favorite");
    if (!id.isString() || !path.isString())
        return std::nullopt;
    const auto surah = JsonField::integerOr(json, "surahNumber", 1),
               ayah = JsonField::integerOr(json, "ayahNumber", 1),
               duration = JsonField::integerOr(json, "durationMs", 0),
               created = JsonField::integerOr(json, "createdAt", 0);
    const auto surahName = JsonField::textOr(json, "surahName", {}),
               title = JsonField::textOr(json, "title", {}),
               dedication = JsonField::textOr(json, "dedication", {}),
               kind = JsonField::textOr(json, "kind", "own"),
               reciter = JsonField::textOr(json, "reciter", {});
    if (!surah || !ayah || !duration || !created || !surahName || !title || !dedication || !kind || !reciter)
        return std::nullopt;
    if (*surah < INT_MIN || *surah > INT_MAX || *ayah < INT_MIN || *ayah > INT_MAX)
        return std::nullopt;
    if (!(favorite.isUndefined() || favorite.isNull() || favorite.isBool()))
        return std::nullopt;
    Recording r;
    r.id = id.toString();
    r.filePath = path.toString();
    r.surahNumber = int(*surah);
    r.surahName = *surahName;
    r.ayahNumber = int(*ayah);
    r.title = *title;
    r.durationMs = *duration;
    r.createdAt = QDateTime::fromMSecsSinceEpoch(*created).toLocalTime();
    r.favorite = favorite.toBool(false);
    r.dedication = *dedication;
    r.kind = *kind;
    r.reciter = *reciter;
    return r;
}

QString Recording::encode() const {
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

QString Recording::encodeList(const QList<Recording> &list) {
    QList<OrderedJson::Members> objects;
    for (const Recording &r : list)
        objects.append(members(r));
    return QString::fromUtf8(OrderedJson::writeArray(objects));
}

QList<Recording> Recording::decodeList(const std::optional<QString> &text, int *skipped) {
    QList<Recording> list;
    int bad = 0;
    if (text && !text->isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isArray()) {
            bad = 1;
        } else {
            for (const QJsonValue &v : doc.array()) {
                const auto r = v.isObject() ? fromJson(v.toObject()) : std::nullopt;
                if (r)
                    list.append(*r);
                else
                    ++bad;
            }
        }
    }
    if (skipped)
        *skipped = bad;
    return list;
}
