#include "quran/data/quran_models.h"

#include "json_number.h"
#include "service/surafolio_error.h"

#include <QJsonArray>
#include <climits>

namespace {
[[noreturn]] void fail(const QString &what, const QString &member) {
    throw SurafolioDataError(what + QStringLiteral(": member \"") + member +
                             QStringLiteral("\" is missing or of another type"));
}

// A whole number inside lo..hi; damaged data fails here rather than as
// overflowing keys later.
int requiredInt(const QJsonObject &json, const QString &member, const QString &what, int lo = INT_MIN,
                int hi = INT_MAX) {
    const QJsonValue v = json.value(member);
    const auto n = JsonNumber::toInt(v);
    if (!n)
        fail(what, member);
    if (*n < lo || *n > hi)
        throw SurafolioDataError(what + QStringLiteral(": member \"") + member +
                                 QStringLiteral("\" is out of range (%1)").arg(*n));
    return *n;
}

QString requiredString(const QJsonObject &json, const QString &member, const QString &what) {
    const QJsonValue v = json.value(member);
    if (!v.isString())
        fail(what, member);
    return v.toString();
}

// Absent or null gives an empty text; any other non-text is an error.
QString optionalString(const QJsonObject &json, const QString &member, const QString &what) {
    const QJsonValue v = json.value(member);
    if (v.isUndefined() || v.isNull())
        return QString();
    if (!v.isString())
        fail(what, member);
    return v.toString();
}
} // namespace

const AyahModel &AyahModel::empty() {
    static const AyahModel e;
    return e;
}

AyahModel AyahModel::fromDownloadedFontsJson(const QJsonObject &json, const QString &arabicName,
                                             const QString &englishName, int surahNumber) {
    const QString what = QStringLiteral("ayah");
    AyahModel a;
    a.ayahUQNumber = requiredInt(json, QStringLiteral("number"), what, 1, kAyahCount);
    a.ayahNumber = requiredInt(json, QStringLiteral("numberInSurah"), what, 1, kMaxAyahsInSurah);
    a.text = optionalString(json, QStringLiteral("text"), what);
    a.ayaTextEmlaey = optionalString(json, QStringLiteral("aya_text_emlaey"), what);
    a.juz = requiredInt(json, QStringLiteral("juz"), what, 1, 30);
    a.page = requiredInt(json, QStringLiteral("page"), what, 1, kQuranPageCount);
    const QJsonValue hq = json.value(QStringLiteral("hizbQuarter"));
    if (!hq.isUndefined() && !hq.isNull())
        a.hizbQuarter = requiredInt(json, QStringLiteral("hizbQuarter"), what, 1, 240);
    a.sajda = json.value(QStringLiteral("sajda"));
    if (a.sajda.isUndefined())
        a.sajda = QJsonValue(false);
    const QJsonValue colour = json.value(QStringLiteral("singleAyahTextColor"));
    if (!colour.isUndefined() && !colour.isNull())
        fail(what, QStringLiteral("singleAyahTextColor"));
    a.surahNumber = surahNumber;
    a.arabicName = arabicName;
    a.englishName = englishName;
    return a;
}

SurahModel SurahModel::fromDownloadedFontsJson(const QJsonObject &json) {
    const QString what = QStringLiteral("surah");
    SurahModel s;
    s.surahNumber = requiredInt(json, QStringLiteral("number"), what, 1, kSurahCount);
    s.arabicName = requiredString(json, QStringLiteral("name"), what);
    s.englishName = requiredString(json, QStringLiteral("englishName"), what);
    const QJsonValue ayahs = json.value(QStringLiteral("ayahs"));
    if (!ayahs.isArray())
        fail(what, QStringLiteral("ayahs"));
    const QJsonArray list = ayahs.toArray();
    s.ayahs.reserve(list.size());
    for (const QJsonValue &v : list) {
        if (!v.isObject())
            throw SurafolioDataError(QStringLiteral("ayah: not an object in surah %1").arg(s.surahNumber));
        s.ayahs.append(
            AyahModel::fromDownloadedFontsJson(v.toObject(), s.arabicName, s.englishName, s.surahNumber));
    }
    return s;
}

SurahNamesModel SurahNamesModel::fromJson(const QJsonObject &json) {
    const QString what = QStringLiteral("surah name");
    SurahNamesModel m;
    m.number = requiredInt(json, QStringLiteral("number"), what, 1, kSurahCount);
    m.name = requiredString(json, QStringLiteral("name"), what);
    m.englishName = requiredString(json, QStringLiteral("englishName"), what);
    requiredString(json, QStringLiteral("englishNameTranslation"), what);
    m.revelationType = requiredString(json, QStringLiteral("revelationType"), what);
    m.ayahsNumber = requiredInt(json, QStringLiteral("ayahsNumber"), what, 1, kMaxAyahsInSurah);
    m.surahInfo = requiredString(json, QStringLiteral("surahInfo"), what);
    m.surahInfoFromBook = requiredString(json, QStringLiteral("surahInfoFromBook"), what);
    m.surahNames = requiredString(json, QStringLiteral("surahNames"), what);
    m.surahNamesFromBook = requiredString(json, QStringLiteral("surahNamesFromBook"), what);
    return m;
}

SurahResponseModel SurahResponseModel::fromJson(const QJsonObject &json) {
    const QString what = QStringLiteral("surah names file");
    requiredInt(json, QStringLiteral("code"), what);
    requiredString(json, QStringLiteral("status"), what);
    const QJsonValue surahs = json.value(QStringLiteral("data")).toObject().value(QStringLiteral("surahs"));
    if (!surahs.isArray())
        fail(what, QStringLiteral("data.surahs"));
    SurahResponseModel r;
    for (const QJsonValue &v : surahs.toArray()) {
        if (!v.isObject())
            throw SurafolioDataError(QStringLiteral("surah name: not an object"));
        r.surahs.append(SurahNamesModel::fromJson(v.toObject()));
    }
    return r;
}
