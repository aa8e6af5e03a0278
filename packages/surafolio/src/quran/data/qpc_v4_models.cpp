#include "quran/data/qpc_v4_models.h"

#include "json_number.h"
#include "quran/data/quran_models.h"
#include "service/gzip_json_asset_service.h"
#include "service/json_cursor.h"
#include "service/pool_result.h"
#include "service/surafolio_error.h"
#include "service/work_pool.h"

#include <QJsonDocument>
#include <algorithm>

namespace {
// An integer, or a text holding one (blanks around allowed); else nothing.
std::optional<int> flexibleInt(const QJsonValue &v) {
    if (v.isDouble())
        return JsonNumber::toInt(v);
    if (v.isString()) {
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

int requiredNumber(const QJsonObject &json, const char *member, const char *what) {
    const auto n = JsonNumber::toInt(json.value(QLatin1String(member)));
    if (!n)
        throw SurafolioDataError(QStringLiteral("%1: \"%2\" is missing or not a whole number in range")
                                     .arg(QLatin1String(what), QLatin1String(member)));
    return *n;
}

[[noreturn]] void outOfRange(const QString &what) {
    throw SurafolioDataError(QStringLiteral("layout out of range: ") + what);
}

bool inside(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// Checked before any table is sized: ids index the word table, and a line's
// span is walked word by word on the interface thread.
void validate(const QHash<int, QList<QpcV4AyahInfoLine>> &linesByPage, const QList<QpcV4Word> &words,
              int wordLimit) {
    for (const QpcV4Word &w : words) {
        if (!inside(w.id, 1, wordLimit))
            outOfRange(QStringLiteral("word id %1 (of %2)").arg(w.id).arg(wordLimit));
        if (!inside(w.surah, 1, kSurahCount) || !inside(w.ayah, 1, kMaxAyahsInSurah) ||
            !inside(w.word, 1, QpcV4AssetsStore::kMaxWordsInLine * 4))
            outOfRange(QStringLiteral("word %1 at %2:%3:%4").arg(w.id).arg(w.surah).arg(w.ayah).arg(w.word));
    }
    for (auto it = linesByPage.cbegin(); it != linesByPage.cend(); ++it) {
        if (!inside(it.key(), 1, kQuranPageCount))
            outOfRange(QStringLiteral("page %1").arg(it.key()));
        for (const QpcV4AyahInfoLine &line : it.value()) {
            const QString where = QStringLiteral("page %1 line %2").arg(line.pageNumber).arg(line.lineNumber);
            if (!inside(line.lineNumber, 1, 100))
                outOfRange(where);
            if (line.surahNumber && !inside(*line.surahNumber, 1, kSurahCount))
                outOfRange(where + QStringLiteral(": surah %1").arg(*line.surahNumber));
            for (const auto &id : {line.firstWordId, line.lastWordId})
                if (id && !inside(*id, 1, wordLimit))
                    outOfRange(where + QStringLiteral(": word id %1").arg(*id));
            if (line.firstWordId && line.lastWordId &&
                (*line.firstWordId > *line.lastWordId ||
                 *line.lastWordId - *line.firstWordId >= QpcV4AssetsStore::kMaxWordsInLine))
                outOfRange(where +
                           QStringLiteral(": words %1..%2").arg(*line.firstWordId).arg(*line.lastWordId));
        }
    }
}

int requiredFlexibleInt(const QJsonObject &json, const char *member) {
    const auto n = flexibleInt(json.value(QLatin1String(member)));
    if (!n)
        throw SurafolioDataError(
            QStringLiteral("qpc-v4 word: \"%1\" is missing or not an integer").arg(QLatin1String(member)));
    return *n;
}

// A number that is a whole int, else nothing (as JsonNumber reads a JSON value).
std::optional<int> wholeNumber(JsonCursor &c) {
    return JsonNumber::toInt(c.readNumber());
}

// An integer, or a text holding one (blanks around allowed); any other value is skipped and absent.
std::optional<int> flexibleInt(JsonCursor &c) {
    switch (c.peek()) {
    case JsonCursor::Kind::number:
        return wholeNumber(c);
    case JsonCursor::Kind::string: {
        bool ok = false;
        const int n = c.readString().trimmed().toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    }
    default:
        c.skipValue();
        return std::nullopt;
    }
}

// The word file read straight from its UTF-8 text into words: it holds
// some 80,000 small objects, which a JSON tree would first copy whole.
QList<QpcV4Word> readWords(const QByteArray &utf8) {
    JsonCursor c(utf8);
    if (c.peek() != JsonCursor::Kind::object)
        throw SurafolioDataError(QStringLiteral("qpc-v4.json must be a JSON Map"));
    QList<QpcV4Word> words;
    words.reserve(utf8.size() / 80); // about 85 bytes a word
    c.enterObject();
    QByteArrayView name;
    while (c.nextMember(&name)) {
        if (c.peek() != JsonCursor::Kind::object) {
            c.skipValue();
            continue;
        }
        c.enterObject();
        std::optional<int> id, surah, ayah, word;
        QString text;
        while (c.nextMember(&name)) {
            if (name == "id") {
                id = c.peek() == JsonCursor::Kind::number ? wholeNumber(c) : (c.skipValue(), std::nullopt);
            } else if (name == "surah") {
                surah = flexibleInt(c);
            } else if (name == "ayah") {
                ayah = flexibleInt(c);
            } else if (name == "word") {
                word = flexibleInt(c);
            } else if (name == "text") {
                if (c.peek() == JsonCursor::Kind::string)
                    text = c.readString();
                else
                    c.skipValue(), text.clear();
            } else {
                c.skipValue();
            }
        }
        if (!id)
            throw SurafolioDataError(
                QStringLiteral("qpc-v4 word: \"id\" is missing or not a whole number in range"));
        const std::pair<const char *, const std::optional<int> &> required[] = {
            {"surah", surah}, {"ayah", ayah}, {"word", word}};
        for (const auto &[member, value] : required)
            if (!value)
                throw SurafolioDataError(QStringLiteral("qpc-v4 word: \"%1\" is missing or not an integer")
                                             .arg(QLatin1String(member)));
        words.append(QpcV4Word{*id, *surah, *ayah, *word, text});
    }
    c.expectEnd();
    return words;
}

QString describe(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    if (v.isUndefined() || v.isNull())
        return QStringLiteral("null");
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}
} // namespace

QpcV4AyahInfoLine QpcV4AyahInfoLine::fromJson(const QJsonObject &json) {
    QpcV4AyahInfoLine line;
    line.pageNumber = requiredNumber(json, "page_number", "qpc_v4_ayah_info line");
    line.lineNumber = requiredNumber(json, "line_number", "qpc_v4_ayah_info line");
    const QJsonValue type = json.value(QStringLiteral("line_type"));
    const QString t = type.toString();
    if (t == QStringLiteral("surah_name"))
        line.lineType = QpcV4LineType::surahName;
    else if (t == QStringLiteral("basmallah"))
        line.lineType = QpcV4LineType::basmallah;
    else if (t == QStringLiteral("ayah") && type.isString())
        line.lineType = QpcV4LineType::ayah;
    else
        throw SurafolioDataError(QStringLiteral("Unsupported line_type: ") + describe(type));
    const QJsonValue centered = json.value(QStringLiteral("is_centered"));
    line.isCentered = centered.isDouble() && centered.toDouble() == 1.0;
    line.surahNumber = flexibleInt(json.value(QStringLiteral("surah_number")));
    line.firstWordId = flexibleInt(json.value(QStringLiteral("first_word_id")));
    line.lastWordId = flexibleInt(json.value(QStringLiteral("last_word_id")));
    return line;
}

QpcV4Word QpcV4Word::fromJson(const QJsonObject &json) {
    QpcV4Word w;
    w.id = requiredNumber(json, "id", "qpc-v4 word");
    w.surah = requiredFlexibleInt(json, "surah");
    w.ayah = requiredFlexibleInt(json, "ayah");
    w.word = requiredFlexibleInt(json, "word");
    w.text = json.value(QStringLiteral("text")).toString();
    return w;
}

void QpcV4AssetsStore::insertWord(QpcV4Word word) {
    if (word.id <= 0)
        return; // ids start at 1; nothing can address another
    const size_t id = size_t(word.id);
    if (id >= m_words.size())
        m_words.resize(std::max(id + 1, m_words.size() * 2));
    if (m_words[id].id != word.id)
        ++m_wordCount;
    m_words[id] = std::move(word);
}

const QList<QpcV4AyahInfoLine> &QpcV4AssetsStore::lines(int pageNumber) const {
    static const QList<QpcV4AyahInfoLine> none;
    const auto it = linesByPage.constFind(pageNumber);
    return it == linesByPage.constEnd() ? none : it.value();
}

QpcV4StorePtr QpcV4AssetsStore::fromJson(const QJsonValue &lines, const QJsonValue &words) {
    auto store = withLines(lines);
    if (!words.isObject())
        throw SurafolioDataError(QStringLiteral("qpc-v4.json must be a JSON Map"));
    const QJsonObject map = words.toObject();
    QList<QpcV4Word> parsed;
    parsed.reserve(map.size());
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().isObject())
            parsed.append(QpcV4Word::fromJson(it.value().toObject()));
    }
    return withWords(std::move(store), std::move(parsed));
}

QpcV4StorePtr QpcV4AssetsStore::fromData(const QJsonValue &lines, const QByteArray &wordsUtf8) {
    return withWords(withLines(lines), readWords(wordsUtf8));
}

std::shared_ptr<QpcV4AssetsStore> QpcV4AssetsStore::withLines(const QJsonValue &lines) {
    auto store = std::make_shared<QpcV4AssetsStore>();
    if (!lines.isArray())
        throw SurafolioDataError(QStringLiteral("qpc_v4_ayah_info.json must be a JSON List"));
    for (const QJsonValue &v : lines.toArray()) {
        if (!v.isObject())
            continue;
        QpcV4AyahInfoLine line = QpcV4AyahInfoLine::fromJson(v.toObject());
        store->linesByPage[line.pageNumber].append(line);
    }
    for (auto &pageLines : store->linesByPage)
        std::stable_sort(pageLines.begin(), pageLines.end(),
                         [](const auto &a, const auto &b) { return a.lineNumber < b.lineNumber; });
    return store;
}

QpcV4StorePtr QpcV4AssetsStore::withWords(std::shared_ptr<QpcV4AssetsStore> store, QList<QpcV4Word> parsed) {
    // Ids run from 1 without gaps, so none can be above the number of words.
    validate(store->linesByPage, parsed, int(parsed.size()));
    store->m_words.resize(size_t(parsed.size()) + 1); // ids are at most the word count
    for (QpcV4Word &w : parsed)
        store->insertWord(std::move(w));
    return store;
}

QFuture<QpcV4StorePtr> QpcV4AssetsLoader::load(GzipJsonAssetService *loader) {
    GzipJsonAssetService *service = loader ? loader : &GzipJsonAssetService::instance();
    // The word file is read from its text as it parses; the small line file through a JSON tree.
    QFuture<QJsonValue> linesFile = service->loadJsonDynamic(QString::fromLatin1(kAyahInfoAsset));
    QFuture<QByteArray> wordsFile = service->loadUtf8(QString::fromLatin1(kWordsAsset));
    // Both files are read side by side; the store is built on a worker once
    // both are in. Watched, not continued: the loader's workers finish them.
    auto store = std::make_shared<QPromise<QpcV4StorePtr>>();
    store->start();
    const QFuture<QpcV4StorePtr> out = store->future();
    surafolio::whenFinished(QFuture<void>(linesFile), qApp, [service, linesFile, wordsFile, store](auto) {
        surafolio::whenFinished(QFuture<void>(wordsFile), qApp, [service, linesFile, wordsFile, store](auto) {
            surafolio::runOnPool(
                surafolio::workPool(), 0, qApp,
                [service, linesFile, wordsFile] {
                    try {
                        return QpcV4AssetsStore::fromData(surafolio::resultOf(linesFile),
                                                          surafolio::resultOf(wordsFile));
                    } catch (const SurafolioDataError &) {
                        // Damaged disk copies: decode both from the packaged assets
                        // once more; a second failure is reported.
                        const QJsonValue lines =
                            service->reloadJsonFromAssets(QString::fromLatin1(kAyahInfoAsset));
                        return QpcV4AssetsStore::fromData(
                            lines, service->reloadUtf8FromAssets(QString::fromLatin1(kWordsAsset)));
                    }
                },
                [store](const std::shared_ptr<QpcV4StorePtr> &built, const std::exception_ptr &error) {
                    if (built)
                        store->addResult(*built);
                    else
                        store->setException(error);
                    store->finish();
                });
        });
    });
    return out;
}
