#include "quran/data/quran_models.h"

#include "json_number.h"
#include "service/json_cursor.h"
#include "service/surafolio_error.h"

#include <QJsonArray>
#include <QMutex>
#include <algorithm>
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

} // namespace

const AyahModel &AyahModel::empty() {
    static const AyahModel e;
    return e;
}

namespace {
// A whole number of a member inside lo..hi, read at the cursor.
int requiredInt(JsonCursor &c, const char *member, const QString &what, int lo, int hi) {
    if (c.peek() != JsonCursor::Kind::number)
        fail(what, QString::fromLatin1(member));
    const auto n = JsonNumber::toInt(c.readNumber());
    if (!n)
        fail(what, QString::fromLatin1(member));
    if (*n < lo || *n > hi)
        throw SurafolioDataError(what + QStringLiteral(": member \"") + QLatin1String(member) +
                                 QStringLiteral("\" is out of range (%1)").arg(*n));
    return *n;
}

QString requiredString(JsonCursor &c, const char *member, const QString &what) {
    if (c.peek() != JsonCursor::Kind::string)
        fail(what, QString::fromLatin1(member));
    return c.readString();
}

// Null gives an empty text; any other non-text is an error.
QString optionalString(JsonCursor &c, const char *member, const QString &what) {
    if (c.peek() == JsonCursor::Kind::null) {
        c.readNull();
        return QString();
    }
    return requiredString(c, member, what);
}

// Any value, as the JSON tree would hold it.
QJsonValue readValue(JsonCursor &c) {
    switch (c.peek()) {
    case JsonCursor::Kind::object: {
        QJsonObject o;
        c.enterObject();
        QString name;
        while (c.nextMember(&name))
            o.insert(name, readValue(c));
        return o;
    }
    case JsonCursor::Kind::array: {
        QJsonArray a;
        c.enterArray();
        while (c.nextElement())
            a.append(readValue(c));
        return a;
    }
    case JsonCursor::Kind::string:
        return c.readString();
    case JsonCursor::Kind::number:
        return c.readNumber();
    case JsonCursor::Kind::boolean:
        return c.readBool();
    case JsonCursor::Kind::null:
        c.readNull();
        return QJsonValue(QJsonValue::Null);
    }
    return QJsonValue();
}

AyahModel readAyah(JsonCursor &c) {
    static const QString what = QStringLiteral("ayah");
    AyahModel a;
    bool number = false, inSurah = false, juz = false, page = false;
    QByteArrayView name;
    c.enterObject();
    while (c.nextMember(&name)) {
        if (name == "number") {
            a.ayahUQNumber = requiredInt(c, "number", what, 1, kAyahCount), number = true;
        } else if (name == "numberInSurah") {
            a.ayahNumber = requiredInt(c, "numberInSurah", what, 1, kMaxAyahsInSurah), inSurah = true;
        } else if (name == "text") {
            a.text = optionalString(c, "text", what);
        } else if (name == "aya_text_emlaey") {
            a.ayaTextEmlaey = optionalString(c, "aya_text_emlaey", what);
        } else if (name == "juz") {
            a.juz = requiredInt(c, "juz", what, 1, 30), juz = true;
        } else if (name == "page") {
            a.page = requiredInt(c, "page", what, 1, kQuranPageCount), page = true;
        } else if (name == "hizbQuarter") {
            if (c.peek() == JsonCursor::Kind::null)
                c.readNull(), a.hizbQuarter.reset();
            else
                a.hizbQuarter = requiredInt(c, "hizbQuarter", what, 1, 240);
        } else if (name == "sajda") {
            a.sajda = readValue(c);
        } else if (name == "singleAyahTextColor") {
            if (c.peek() != JsonCursor::Kind::null)
                fail(what, QStringLiteral("singleAyahTextColor"));
            c.readNull();
        } else {
            c.skipValue();
        }
    }
    const std::pair<const char *, bool> required[] = {
        {"number", number}, {"numberInSurah", inSurah}, {"juz", juz}, {"page", page}};
    for (const auto &[member, seen] : required)
        if (!seen)
            fail(what, QString::fromLatin1(member));
    if (a.sajda.isUndefined())
        a.sajda = QJsonValue(false);
    return a;
}

SurahModel readSurah(JsonCursor &c) {
    static const QString what = QStringLiteral("surah");
    SurahModel s;
    bool number = false, arabic = false, english = false, ayahs = false;
    QByteArrayView name;
    c.enterObject();
    while (c.nextMember(&name)) {
        if (name == "number") {
            s.surahNumber = requiredInt(c, "number", what, 1, kSurahCount), number = true;
        } else if (name == "name") {
            s.arabicName = requiredString(c, "name", what), arabic = true;
        } else if (name == "englishName") {
            s.englishName = requiredString(c, "englishName", what), english = true;
        } else if (name == "ayahs") {
            if (c.peek() != JsonCursor::Kind::array)
                fail(what, QStringLiteral("ayahs"));
            ayahs = true;
            s.ayahs.clear();
            c.enterArray();
            while (c.nextElement()) {
                if (c.peek() != JsonCursor::Kind::object)
                    throw SurafolioDataError(
                        QStringLiteral("ayah: not an object in surah %1").arg(s.surahNumber));
                s.ayahs.append(readAyah(c));
            }
        } else {
            c.skipValue();
        }
    }
    const std::pair<const char *, bool> required[] = {
        {"number", number}, {"name", arabic}, {"englishName", english}, {"ayahs", ayahs}};
    for (const auto &[member, seen] : required)
        if (!seen)
            fail(what, QString::fromLatin1(member));
    // The names may come after the ayahs in the object.
    for (AyahModel &a : s.ayahs) {
        a.surahNumber = s.surahNumber;
        a.arabicName = s.arabicName;
        a.englishName = s.englishName;
    }
    return s;
}

// Moves the cursor into the value of a member of the object at the cursor;
// false when the object has no such member.
bool enterMember(JsonCursor &c, QByteArrayView wanted) {
    c.enterObject();
    QByteArrayView name;
    while (c.nextMember(&name)) {
        if (name == wanted)
            return true;
        c.skipValue();
    }
    return false;
}
} // namespace

namespace {
// The texts of a loaded mushaf, kept for the life of the process: every
// ayah's strings point into one of these blocks, so copying an ayah (a
// search's thousands of results, a page's list) counts no references. The
// same text loaded again shares its block.
void internTexts(QList<SurahModel> &surahs) {
    static QMutex mutex;
    static QList<QString> blocks; // never shrinks: raw strings point into them
    qsizetype total = 0;
    for (const SurahModel &s : std::as_const(surahs)) {
        total += s.arabicName.size() + s.englishName.size() + 2;
        for (const AyahModel &a : s.ayahs)
            total += a.text.size() + a.ayaTextEmlaey.size() + a.arabicName.size() + a.englishName.size() + 4;
    }
    QString block;
    block.reserve(total);
    const auto add = [&block](const QString &t) {
        block += t;
        block += QChar(0); // raw strings stay terminated for callers that read past the size
    };
    for (const SurahModel &s : std::as_const(surahs)) {
        add(s.arabicName);
        add(s.englishName);
        for (const AyahModel &a : s.ayahs) {
            add(a.text);
            add(a.ayaTextEmlaey);
            add(a.arabicName);
            add(a.englishName);
        }
    }
    QString kept;
    {
        QMutexLocker lock(&mutex);
        const auto same = std::find(blocks.cbegin(), blocks.cend(), block);
        if (same != blocks.cend()) {
            kept = *same;
        } else {
            blocks.append(block);
            kept = block;
        }
    }
    const QChar *at = kept.constData();
    const auto take = [&at](QString &t) {
        const qsizetype n = t.size();
        if (!t.isNull())
            t = QString::fromRawData(at, n);
        at += n + 1;
    };
    for (SurahModel &s : surahs) {
        take(s.arabicName);
        take(s.englishName);
        for (AyahModel &a : s.ayahs) {
            take(a.text);
            take(a.ayaTextEmlaey);
            take(a.arabicName);
            take(a.englishName);
        }
    }
}
} // namespace

QList<SurahModel> SurahModel::listFromQuranText(QByteArrayView utf8, const QString &assetPath) {
    JsonCursor c(utf8);
    if (c.peek() != JsonCursor::Kind::object)
        throw SurafolioDataError(QStringLiteral("Expected JSON Map in ") + assetPath);
    const auto notAList = [] {
        return SurafolioDataError(QStringLiteral("quranV4.json: data.surahs is not a list"));
    };
    if (!enterMember(c, "data") || c.peek() != JsonCursor::Kind::object || !enterMember(c, "surahs") ||
        c.peek() != JsonCursor::Kind::array)
        throw notAList();
    QList<SurahModel> surahs;
    surahs.reserve(kSurahCount);
    c.enterArray();
    while (c.nextElement()) {
        if (c.peek() != JsonCursor::Kind::object)
            throw SurafolioDataError(QStringLiteral("surah: not an object"));
        surahs.append(readSurah(c));
    }
    internTexts(surahs);
    return surahs;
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
