#include "readers_constants.h"

#include "preference_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QStandardPaths>
#include <QUrl>

Q_LOGGING_CATEGORY(lcReaders, "AudioCtrl.sources")

namespace {

// Host keys of the built-in rows. The addresses are placeholders on a
// reserved domain: a release configures the real hosts.
const QMap<QString, QString> &builtInHosts() {
    static const QMap<QString, QString> hosts{
        {QStringLiteral("ayah"), QStringLiteral("https://ayah-audio.nuravo.invalid/data/")},
        {QStringLiteral("ayahByNumber"), QStringLiteral("https://ayah-numbered.nuravo.invalid/quran/audio/")},
        {QStringLiteral("surahStream"), QStringLiteral("https://surah-stream.nuravo.invalid/")},
        {QStringLiteral("surahDownload"), QStringLiteral("https://surah-download.nuravo.invalid/")},
        {QStringLiteral("mirror1"), QStringLiteral("https://mirror1.nuravo.invalid/")},
        {QStringLiteral("mirror2"), QStringLiteral("https://mirror2.nuravo.invalid/")},
        {QStringLiteral("mirror3"), QStringLiteral("https://mirror3.nuravo.invalid/")},
        {QStringLiteral("mirror4"), QStringLiteral("https://mirror4.nuravo.invalid/")},
    };
    return hosts;
}

struct BuiltInRow {
    const char *name;
    const char *folder;
    const char *host;
};

// Per-ayah rows: the folder names end in their bitrate; rows 3 and 8 live on
// the running-number host; rows 4 and 9 share one folder.
const BuiltInRow kAyahRows[ReadersConstants::ayahReaderCount] = {
    {"مشاري راشد العفاسي", "alafasy_192kbps", "ayah"},
    {"عبد الباسط عبد الصمد", "abdulbasit_murattal_128kbps", "ayah"},
    {"محمود خليل الحصري", "husary_128kbps", "ayah"},
    {"محمد صديق المنشاوي", "128/ar.minshawi", "ayahByNumber"},
    {"ماهر المعيقلي", "maher_almuaiqly_128kbps", "ayah"},
    {"سعود الشريم", "shuraym_128kbps", "ayah"},
    {"عبد الرحمن السديس", "sudais_128kbps", "ayah"},
    {"أبو بكر الشاطري", "shatri_64kbps", "ayah"},
    {"أحمد بن علي العجمي", "128/ar.ajamy", "ayahByNumber"},
    {"ماهر المعيقلي - مجود", "maher_almuaiqly_128kbps", "ayah"},
    {"محمد صديق المنشاوي - مجود", "minshawi_mujawwad_128kbps", "ayah"},
    {"سعد الغامدي", "ghamadi_64kbps", "ayah"},
};

// Per-surah rows: every folder ends in "/" and holds SSS.mp3 files.
const BuiltInRow kSurahRows[ReadersConstants::surahReaderCount] = {
    {"مشاري راشد العفاسي", "alafasy/murattal/mp3/", "surahStream"},
    {"عبد الباسط عبد الصمد", "abdulbasit/murattal/mp3/", "surahStream"},
    {"ماهر المعيقلي", "maher/", "surahDownload"},
    {"سعد الغامدي", "ghamdi/", "surahDownload"},
    {"ياسر الدوسري", "yasser/", "surahDownload"},
    {"محمود خليل الحصري", "husary/murattal/mp3/", "surahStream"},
    {"محمد صديق المنشاوي", "minshawi/murattal/mp3/", "surahStream"},
    {"عبد الرحمن السديس", "sudais/", "surahDownload"},
    {"سعود الشريم", "shuraim/", "surahDownload"},
    {"ناصر القطامي", "qtm/", "mirror1"},
    {"أحمد بن علي العجمي", "ajm/", "mirror2"},
    {"فارس عباد", "frs_a/", "mirror3"},
    {"إدريس أبكر", "abkr/", "mirror3"},
    {"أبو بكر الشاطري", "shatri/", "surahDownload"},
    {"هاني الرفاعي", "hani/", "surahDownload"},
    {"محمد أيوب", "ayyub/", "surahDownload"},
    {"عبد الله بصفر", "basfar/", "surahDownload"},
    {"محمود خليل الحصري - مجود", "husary/mujawwad/", "mirror2"},
    {"عبد الباسط عبد الصمد - مجود", "basit/mujawwad/", "mirror1"},
    {"محمد صديق المنشاوي - مجود", "minsh/mujawwad/", "mirror4"},
    {"خالد الجليل", "jleel/", "surahDownload"},
};

struct Tables {
    QMap<QString, QString> hosts;
    QList<ReaderInfo> ayah, surah;
};

QList<ReaderInfo> buildRows(const BuiltInRow *rows, int count, const QMap<QString, QString> &hosts) {
    QList<ReaderInfo> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append({i, QString::fromUtf8(rows[i].name), QString::fromUtf8(rows[i].folder),
                    hosts.value(QString::fromLatin1(rows[i].host))});
    return out;
}

Tables builtInTables() {
    Tables t;
    t.hosts = builtInHosts();
    t.ayah = buildRows(kAyahRows, ReadersConstants::ayahReaderCount, t.hosts);
    t.surah = buildRows(kSurahRows, ReadersConstants::surahReaderCount, t.hosts);
    return t;
}

Tables &tables() {
    static Tables t = builtInTables();
    return t;
}

// Replaces a row's host in the tables when it was using the old address.
void rehost(QList<ReaderInfo> &rows, const QString &from, const QString &to) {
    for (ReaderInfo &r : rows)
        if (r.url == from)
            r.url = to;
}

void applyRows(QList<ReaderInfo> &rows, const QJsonArray &list, const QString &table, QStringList &problems) {
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        const double raw = o.value(QStringLiteral("index")).toDouble(-1);
        const int index = int(raw);
        if (raw != index || index < 0 || index >= rows.size()) {
            problems << table + QStringLiteral(": row without a valid index");
            continue;
        }
        ReaderInfo next = rows[index];
        if (o.contains(QStringLiteral("name")))
            next.name = o.value(QStringLiteral("name")).toString(next.name);
        if (o.contains(QStringLiteral("readerNamePath")))
            next.readerNamePath = o.value(QStringLiteral("readerNamePath")).toString();
        if (o.contains(QStringLiteral("url")))
            next.url = o.value(QStringLiteral("url")).toString();
        const bool surahTable = table == QLatin1String("surahRows");
        if (!ReadersConstants::isSafeFolder(next.readerNamePath) ||
            (surahTable && !next.readerNamePath.endsWith('/')) ||
            !ReadersConstants::isSafeBaseUrl(next.url) || next.name.isEmpty()) {
            problems << QStringLiteral("%1[%2]: refused").arg(table).arg(index);
            continue;
        }
        rows[index] = next;
    }
}

} // namespace

QString ReaderInfo::toString() const {
    return QStringLiteral("ReaderInfo(index: %1, name: %2, readerNamePath: %3, url: %4)")
        .arg(index)
        .arg(name, readerNamePath, url);
}

size_t qHash(const ReaderInfo &r, size_t seed) {
    return qHashMulti(seed, r.index, r.name, r.readerNamePath, r.url);
}

const QList<ReaderInfo> &ReadersConstants::ayahReaderInfo() {
    return tables().ayah;
}
const QList<ReaderInfo> &ReadersConstants::surahReaderInfo() {
    return tables().surah;
}
QString ReadersConstants::runningNumberAyahUrl() {
    return tables().hosts.value(QStringLiteral("ayahByNumber"));
}

const ReaderInfo &ReadersConstants::ayahReader(int index) {
    return tables().ayah.at(qBound(0, index, ayahReaderCount - 1));
}

const ReaderInfo &ReadersConstants::surahReader(int index) {
    return tables().surah.at(qBound(0, index, surahReaderCount - 1));
}

void ReadersConstants::resetToBuiltIn() {
    tables() = builtInTables();
}

QString ReadersConstants::defaultOverridePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("audio_sources.json"));
}

void ReadersConstants::loadOverrides(PreferenceStore *box, const QString &jsonPath) {
    resetToBuiltIn();
    QByteArray doc;
    if (box) {
        if (auto text = box->getString(QStringLiteral("AUDIO_SOURCES")); text && !text->isEmpty())
            doc = text->toUtf8();
    }
    if (doc.isEmpty()) {
        QFile f(jsonPath.isEmpty() ? defaultOverridePath() : jsonPath);
        // The file is small configuration; anything large is not ours.
        if (f.size() <= 256 * 1024 && f.open(QIODevice::ReadOnly))
            doc = f.readAll();
    }
    if (doc.isEmpty())
        return;
    for (const QString &p : applyOverrides(doc))
        qCWarning(lcReaders) << "audio source override:" << p;
}

QStringList ReadersConstants::applyOverrides(const QByteArray &json) {
    QStringList problems;
    QJsonParseError err{};
    const QJsonDocument d = QJsonDocument::fromJson(json, &err);
    if (!d.isObject())
        return {QStringLiteral("not a JSON object: ") + err.errorString()};
    Tables &t = tables();
    const QJsonObject root = d.object();
    const QJsonObject hosts = root.value(QStringLiteral("hosts")).toObject();
    for (auto it = hosts.begin(); it != hosts.end(); ++it) {
        const QString url = it.value().toString();
        if (!t.hosts.contains(it.key())) {
            problems << QStringLiteral("unknown host ") + it.key();
            continue;
        }
        if (!isSafeBaseUrl(url)) {
            problems << QStringLiteral("host %1 refused (https and a trailing / required)").arg(it.key());
            continue;
        }
        const QString old = t.hosts.value(it.key());
        t.hosts[it.key()] = url;
        rehost(t.ayah, old, url);
        rehost(t.surah, old, url);
    }
    applyRows(t.ayah, root.value(QStringLiteral("ayahRows")).toArray(), QStringLiteral("ayahRows"), problems);
    applyRows(t.surah, root.value(QStringLiteral("surahRows")).toArray(), QStringLiteral("surahRows"),
              problems);
    return problems;
}

bool ReadersConstants::isSafeFolder(const QString &folder) {
    if (folder.isEmpty() || folder.startsWith('/') || folder.contains('\\') || folder.contains(':'))
        return false;
    for (const QString &part : folder.split('/', Qt::SkipEmptyParts))
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return false;
    return true;
}

bool ReadersConstants::isSafeBaseUrl(const QString &url) {
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && u.scheme() == QLatin1String("https") && !u.host().isEmpty() && url.endsWith('/') &&
           !u.hasQuery() && !u.hasFragment() && u.userInfo().isEmpty();
}

QString ReadersConstants::padded3(int n) {
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

bool ReadersConstants::isRunningNumberRow(const ReaderInfo &row) {
    return row.url == runningNumberAyahUrl();
}

QString ReadersConstants::ayahFileName(const ReaderInfo &row, int surah, int ayahInSurah, int runningNumber) {
    const QString file = isRunningNumberRow(row)
                             ? QString::number(runningNumber) + QStringLiteral(".mp3")
                             : padded3(surah) + padded3(ayahInSurah) + QStringLiteral(".mp3");
    return row.readerNamePath + '/' + file;
}

QString ReadersConstants::ayahUrl(const ReaderInfo &row, const QString &relativeName) {
    return row.url + relativeName;
}

QString ReadersConstants::surahStreamUrl(const ReaderInfo &row, int surah) {
    return row.url + row.readerNamePath + padded3(surah) + QStringLiteral(".mp3");
}

QString ReadersConstants::localSurahPath(const QString &documentsDir, const ReaderInfo &row, int surah) {
    return QDir(documentsDir).filePath(row.readerNamePath + padded3(surah) + QStringLiteral(".mp3"));
}

QString ReadersConstants::localAyahPath(const QString &documentsDir, const QString &relativeName) {
    return QDir(documentsDir).filePath(relativeName);
}
