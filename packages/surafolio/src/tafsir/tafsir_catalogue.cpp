#include "tafsir/tafsir_catalogue.h"

#include <QJsonArray>

QString toString(TafsirFileType type) {
    switch (type) {
    case TafsirFileType::json:
        return QStringLiteral("TafsirFileType.json");
    }
    return {};
}

namespace {

TafsirNameModel row(const char *name, const char *fileName, const char *bookName, bool keyed, bool typed,
                    const char *language = "ar") {
    TafsirNameModel m;
    m.language = QString::fromLatin1(language);
    m.name = QString::fromUtf8(name);
    m.fileName = QString::fromUtf8(fileName);
    m.bookName = QString::fromUtf8(bookName);
    m.databaseName = m.fileName + QStringLiteral(".json.gz");
    m.isKeyedFormat = keyed;
    if (typed)
        m.type = TafsirFileType::json;
    return m;
}

QString requireText(const QJsonObject &o, const char *member) {
    const QJsonValue v = o.value(QLatin1String(member));
    if (!v.isString())
        throw SurafolioDataError(QStringLiteral("\"%1\" is not text").arg(QLatin1String(member)));
    return v.toString();
}

} // namespace

TafsirNameModel TafsirNameModel::fromJson(const QJsonObject &o) {
    TafsirNameModel m;
    m.name = requireText(o, "name");
    m.fileName = requireText(o, "fileName");
    m.bookName = requireText(o, "bookName");
    m.databaseName = requireText(o, "databaseName");
    m.isCustom = o.value(QLatin1String("isCustom")) == QJsonValue(true);
    const QJsonValue type = o.value(QLatin1String("type"));
    if (!type.isUndefined() && !type.isNull())
        m.type = TafsirFileType::json;
    return m;
}

QJsonObject TafsirNameModel::toJson() const {
    return {{"name", name},
            {"fileName", fileName},
            {"bookName", bookName},
            {"databaseName", databaseName},
            {"isCustom", isCustom},
            {"type", type ? QJsonValue(QStringLiteral("json")) : QJsonValue(QJsonValue::Null)}};
}

QString TafsirNameModel::localFileName() const {
    return isKeyedFormat ? fileName + QStringLiteral(".json") : databaseName;
}

QString TafsirNameModel::remoteFileName() const {
    return isKeyedFormat ? fileName + QStringLiteral(".json.gz") : databaseName;
}

CustomTafsirEntry CustomTafsirEntry::fromJson(const QJsonObject &o) {
    CustomTafsirEntry e;
    e.name = requireText(o, "name");
    const QJsonValue model = o.value(QLatin1String("model"));
    if (!model.isObject())
        throw SurafolioDataError(QStringLiteral("\"model\" is not an object"));
    e.model = TafsirNameModel::fromJson(model.toObject());
    const QJsonValue items = o.value(QLatin1String("items"));
    if (!items.isArray())
        throw SurafolioDataError(QStringLiteral("\"items\" is not an array"));
    for (const QJsonValue &v : items.toArray()) {
        if (!v.isObject())
            throw SurafolioDataError(QStringLiteral("custom tafsir item is not an object"));
        e.items.append(TafsirTableData::fromJson(v.toObject()));
    }
    const QJsonValue index = o.value(QLatin1String("index"));
    if (!index.isUndefined() && !index.isNull()) {
        if (!index.isDouble())
            throw SurafolioDataError(QStringLiteral("\"index\" is not a number"));
        e.index = index.toInt(-1);
    }
    return e;
}

QJsonObject CustomTafsirEntry::toJson() const {
    QJsonArray arr;
    for (const auto &item : items)
        arr.append(item.toJson());
    return {{"name", name}, {"model", model.toJson()}, {"items", arr}, {"index", index}};
}

namespace TafsirCatalogue {

const QList<TafsirNameModel> &defaultTafsirItemsList() {
    // Titles and authors of the works; the texts themselves are downloaded from
    // the content host where it carries them (content_hosts.json).
    static const QList<TafsirNameModel> rows = {
        row("تفسير ابن كثير", "katheer", "تفسير القرآن العظيم", false, true),
        row("تفسير الطبري", "tabari", "جامع البيان عن تأويل آي القرآن", false, true),
        row("تفسير القرطبي", "qurtubi", "الجامع لأحكام القرآن", false, true),
        row("تفسير مجمع الملك فهد", "qalemdi", "التفسير الميسر", false, true),
        row("تفسير البغوي", "baghawi", "معالم التنزيل", false, true),
        row("تفسير المختصر", "ar-mukhtasar", "المختصر في تفسير القرآن الكريم", true, true),
        row("السراج في بيان غريب القرآن", "seraj", "السراج في بيان غريب القرآن", true, true),
        row("تفسير ابن عاشور", "ibn-ashur", "التحرير والتنوير", true, true),
        row("تفسير الشوكاني", "shawkani", "فتح القدير", true, true),
        row("تفسير الزمخشري", "zamakhshari", "الكشاف عن حقائق غوامض التنزيل", true, true),
        row("تفسير البيضاوي", "baydawi", "أنوار التنزيل وأسرار التأويل", true, true),
        row("تفسير النسفي", "nasafi", "مدارك التنزيل وحقائق التأويل", true, true),
        row("تفسير ابن عطية", "ibn-atiyah", "المحرر الوجيز في تفسير الكتاب العزيز", true, true),
        row("تفسير الرازي", "razi", "مفاتيح الغيب", true, true),
        row("تفسير الألوسي", "alusi", "روح المعاني", true, true),
        row("تفسير ابن الجوزي", "ibn-al-jawzi", "زاد المسير في علم التفسير", true, true),
        row("تفسير السيوطي", "suyuti", "الدر المنثور في التفسير بالمأثور", true, true),
        row("تفسير ابن أبي حاتم", "ibn-abi-hatim", "تفسير القرآن العظيم مسندا", true, true),
        row("تفسير الواحدي", "wahidi", "الوجيز في تفسير الكتاب العزيز", true, true),
        row("تفسير الثعلبي", "thalabi", "الكشف والبيان عن تفسير القرآن", true, true),
        row("تفسير الماوردي", "mawardi", "النكت والعيون", true, true),
        row("تفسير ابن جزي", "ibn-juzayy", "التسهيل لعلوم التنزيل", true, true),
        row("تفسير أبي السعود", "abu-al-suud", "إرشاد العقل السليم", true, true),
        row("تفسير القاسمي", "qasimi", "محاسن التأويل", true, true),
        row("تفسير الشنقيطي", "shinqiti", "أضواء البيان", true, true),
        row("تفسير المراغي", "maraghi", "تفسير المراغي", true, true),
        row("إعراب القرآن", "iraab-quran", "إعراب القرآن", true, true),
        row("تفسير السعدي", "saadi", "تيسير الكريم الرحمن في تفسير كلام المنان", true, true),
    };
    return rows;
}

const QList<TafsirNameModel> &defaultTafsirTranslationsList() {
    static const QList<TafsirNameModel> rows = {
        row("English", "en", "en", true, false, "en"),
        row("Español", "es", "es", true, false, "es"),
        row("বাংলা", "be", "be", true, false, "bn"),
        row("اردو", "urdu", "urdu", true, false, "ur"),
        row("Soomaali", "so", "so", true, false, "so"),
        row("bahasa Indonesia", "in", "in", true, false, "id"),
        row("کوردی", "ku", "ku", true, false, "ku"),
        row("Türkçe", "tr", "tr", true, false, "tr"),
        row("French", "fr", "fr", true, false, "fr"),
        row("Al-Mukhtasar (EN)", "en-mukhtasar", "en-mukhtasar", true, true, "en"),
        row("Al-Mukhtasar (TR)", "tr-mukhtasar", "tr-mukhtasar", true, true, "tr"),
        row("Tafsir Ibn Kathir (UR)", "ur-tafsir-ibn-kathir", "ur-tafsir-ibn-kathir", true, true, "ur"),
        row("Al-Mukhtasar (ID)", "id-mukhtasar", "id-mukhtasar", true, true, "id"),
        row("Tafsir Bayan ul Quran (UR)", "ur-tafsir-bayan-ul-quran", "Tafsir Bayan ul Quran", true, true,
            "ur"),
        row("Tafsir Fi Zilal (UR)", "ur-tafsir-fi-zilal", "Tafsir Fi Zilal", true, true, "ur"),
        row("Tafsir Wajiz (IN)", "in-tafsir-wajiz", "Tafsir Wajiz", true, true, "id"),
        row("Tafsir Elmalili (TR)", "tr-tafsir-elmalili", "Tafsir Elmalili", true, true, "tr"),
    };
    return rows;
}

QList<TafsirNameModel> defaultTafsirList() {
    return defaultTafsirItemsList() + defaultTafsirTranslationsList();
}

int defaultTafsirIndex(const QList<TafsirNameModel> &catalogue) {
    for (int i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].databaseName == QLatin1String("qalemdi.json.gz"))
            return i;
    return -1;
}

QString languageName(const QList<TafsirNameModel> &catalogue, int index) {
    if (index < 0 || index >= catalogue.size() || catalogue[index].language.isEmpty())
        return {};
    for (const TafsirNameModel &r : catalogue)
        if (!r.type && r.language == catalogue[index].language)
            return r.name;
    return {};
}

int translationsStartIndex(const QList<TafsirNameModel> &catalogue) {
    for (int i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].isKeyedFormat && catalogue[i].fileName == QLatin1String("en"))
            return i;
    return -1;
}

} // namespace TafsirCatalogue

TafsirMirrors TafsirMirrors::defaults() {
    // No mirror of the catalogue's files is published: the rows come from the
    // content host (content_hosts.json) or not at all.
    return {};
}

QUrl TafsirMirrors::fileUrl(const QString &base, const QString &remoteFile) {
    QString b = base;
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    const QUrl url(b + QLatin1Char('/') + remoteFile, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return url;
}
