#include "core/hadith/hadith_library.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QList<HadithCollection> builtInCollections() {
    // Titles and descriptions as shown on the collections tab; the hadith
    // lists are filled from the text data.
    return {
        {"forty",
         QStringLiteral("الأربعون النووية"),
         QStringLiteral("جوامع الكلم التي اختارها الإمام النووي من أصول الدين"),
         {}},
        {"faith",
         QStringLiteral("الإيمان والتوحيد"),
         QStringLiteral("أحاديث تثبّت العقيدة وتزكّي القلب بتوحيد الله"),
         {}},
        {"prayer",
         QStringLiteral("الصلاة والطهارة"),
         QStringLiteral("فضل الصلاة وعِمادها في الدين وطهارة المؤمن"),
         {}},
        {"akhlaq",
         QStringLiteral("الأخلاق والآداب"),
         QStringLiteral("هدي النبي ﷺ في حُسن الخُلق والمعاملة"),
         {}},
        {"dhikr",
         QStringLiteral("فضل الذكر والدعاء"),
         QStringLiteral("كلماتٌ خفيفةٌ على اللسان ثقيلةٌ في الميزان"),
         {}},
        {"mercy",
         QStringLiteral("الرحمة والصلة والإحسان"),
         QStringLiteral("في بر الوالدين وصلة الرحم والإحسان للخلق"),
         {}},
        {"patience",
         QStringLiteral("الصبر والتوكّل"),
         QStringLiteral("أحاديث تُعين على البلاء وتُعلّق القلب بالله"),
         {}},
        {"virtues", QStringLiteral("فضائل الأعمال"), QStringLiteral("أعمالٌ يسيرةٌ عظيمةُ الأجر عند الله"), {}},
    };
}

// Fills the collections from the bundled texts; a collection the texts do
// not cover keeps no hadith.
QList<HadithCollection> withTexts(QList<HadithCollection> collections, const QByteArray &json) {
    const QJsonArray data = QJsonDocument::fromJson(json).object().value(QStringLiteral("collections")).toArray();
    for (const QJsonValue &cv : data) {
        const QJsonObject c = cv.toObject();
        const QString id = c.value(QStringLiteral("id")).toString();
        for (HadithCollection &target : collections) {
            if (target.id != id)
                continue;
            for (const QJsonValue &hv : c.value(QStringLiteral("hadiths")).toArray()) {
                const QJsonObject h = hv.toObject();
                Hadith hadith{h.value(QStringLiteral("text")).toString(), h.value(QStringLiteral("source")).toString(),
                              h.value(QStringLiteral("narrator")).toString(), std::nullopt, std::nullopt};
                if (hadith.text.isEmpty())
                    continue;
                const int number = h.value(QStringLiteral("number")).toInt(0);
                if (number > 0)
                    hadith.number = number;
                if (const QString note = h.value(QStringLiteral("note")).toString(); !note.isEmpty())
                    hadith.note = note;
                target.hadiths.append(hadith);
            }
        }
    }
    return collections;
}

QList<HadithCollection> bundledCollections() {
    QFile f(QStringLiteral(":/hadith/hadith.json"));
    return withTexts(builtInCollections(), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
}

struct Library {
    QList<HadithCollection> collections = bundledCollections();
    QList<HadithEntry> entries;
    bool built = false;
};

Library &library() {
    static Library lib;
    return lib;
}
} // namespace

namespace HadithLibrary {

const QList<HadithCollection> &collections() {
    return library().collections;
}

void setCollections(QList<HadithCollection> collections) {
    Library &lib = library();
    lib.collections = std::move(collections);
    lib.entries.clear();
    lib.built = false;
}

const QList<HadithEntry> &allHadithEntries() {
    Library &lib = library();
    if (!lib.built) {
        for (const HadithCollection &c : std::as_const(lib.collections)) {
            for (qsizetype i = 0; i < c.hadiths.size(); ++i)
                lib.entries.append({c.id + QLatin1Char(':') + QString::number(i), &c, &c.hadiths[i]});
        }
        lib.built = true;
    }
    return lib.entries;
}

int totalHadithCount() {
    int total = 0;
    for (const HadithCollection &c : collections())
        total += int(c.hadiths.size());
    return total;
}

std::optional<HadithEntry> dailyEntry(const QDateTime &localNow) {
    const QList<HadithEntry> &entries = allHadithEntries();
    if (entries.isEmpty())
        return std::nullopt;
    // Calendar days, not 24-hour periods, so the hadith does not fall back
    // a day for the hour after a clock change.
    const QDate today = localNow.date();
    const qint64 d = QDate(today.year(), 1, 1).daysTo(today);
    return entries[d % entries.size()];
}

} // namespace HadithLibrary
