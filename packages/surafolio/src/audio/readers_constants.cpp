/*
 * Keeps the tables of reciters and service addresses and turns a row plus surah and ayah numbers
 * into stream addresses and local paths. The tables are built from a packaged JSON resource on
 * first use and held in one shared static. loadOverrides() resets them and then applies a document
 * from the preference store or, failing that, a file; each entry is checked before it replaces
 * anything. File names depend on whether a row's address equals the running-number base, so that
 * base and the rows using it have to move together.
 */
#include "audio/readers_constants.h"

#include "core/utils/host_language.h"
#include "json_number.h"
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

// Which service each row belongs to is fixed by the tables' shape; the
// names, folders and addresses come from the packaged hosts file.
constexpr const char *kAyahHostKeys[ReadersConstants::ayahReaderCount] = {
    "ayah", "ayah", "ayah",         "ayahByNumber", "ayah", "ayah",
    "ayah", "ayah", "ayahByNumber", "ayah",         "ayah", "ayah"};
// Entry i names the service of row i, so the order is tied to the packaged rows. Rows that share a
// key share a service: 9 and 18 both belong to mirror1.
constexpr const char *kSurahHostKeys[ReadersConstants::surahReaderCount] = {
    "surahStream", "surahStream",   "surahDownload", "surahDownload", "surahDownload", "surahStream",
    "surahStream", "surahDownload", "surahDownload", "mirror1",       "mirror2",       "mirror3",
    "mirror3",     "surahDownload", "surahDownload", "surahDownload", "surahDownload", "mirror2",
    "mirror1",     "mirror4",       "surahDownload"};
const QString kHostsResource = QStringLiteral(":/surafolio/recitation_hosts.json");
const QString kRunningNumberBase = QStringLiteral("runningNumberBase");
const QString kWordAudioBase = QStringLiteral("wordAudioBase");

// Each row carries its full address, while hosts remembers the current address per service. The
// old address in hosts is how the rows of a service are found, so the two have to be changed
// together.
struct Tables {
    QMap<QString, QString> hosts;
    QList<ReaderInfo> ayah, surah;
    QString wordAudioBase;
};

// A table of the packaged file; a row that is missing or unusable stays
// empty (its playback then fails with a message) and is logged.
QList<ReaderInfo> readRows(const QJsonArray &list, const char *const *hostKeys, int count, const char *table,
                           QMap<QString, QString> &hosts) {
    QList<ReaderInfo> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Past the end of the list at() gives an undefined value and so an empty object, which
        // fails the checks below. The result thus has exactly count rows, and a row's position
        // equals its index.
        const QJsonObject o = list.at(i).toObject();
        ReaderInfo row{i, o.value(QStringLiteral("name")).toString(),
                       o.value(QStringLiteral("readerNamePath")).toString(),
                       o.value(QStringLiteral("url")).toString(),
                       o.value(QStringLiteral("nameEn")).toString()};
        if (!ReadersConstants::isSafeFolder(row.readerNamePath) ||
            !ReadersConstants::isSafeBaseUrl(row.url)) {
            qCWarning(lcReaders) << "packaged recitation hosts:" << table << i << "is unusable";
            row.readerNamePath.clear();
            row.url.clear();
        } else if (!hosts.contains(QString::fromLatin1(hostKeys[i]))) {
            // The first usable row of a service sets its address. A later row with a different
            // address keeps its own and is not moved when that service is overridden.
            hosts.insert(QString::fromLatin1(hostKeys[i]), row.url);
        }
        out.append(row);
    }
    return out;
}

Tables builtInTables() {
    Tables t;
    QFile f(kHostsResource);
    QJsonObject root;
    if (f.open(QIODevice::ReadOnly))
        root = QJsonDocument::fromJson(f.readAll()).object();
    // Without the resource the tables still get their full number of rows, all of them empty, so
    // lookups by index keep working.
    if (root.isEmpty())
        qCCritical(lcReaders) << "packaged recitation hosts missing:" << kHostsResource;
    t.ayah = readRows(root.value(QStringLiteral("ayahRows")).toArray(), kAyahHostKeys,
                      ReadersConstants::ayahReaderCount, "ayahRows", t.hosts);
    t.surah = readRows(root.value(QStringLiteral("surahRows")).toArray(), kSurahHostKeys,
                       ReadersConstants::surahReaderCount, "surahRows", t.hosts);
    // The running-number service is known by its base, whichever rows use it.
    const QString running = root.value(kRunningNumberBase).toString();
    // Replaces what a row may have set for this key, because isRunningNumberRow() compares against
    // this entry.
    if (ReadersConstants::isSafeBaseUrl(running))
        t.hosts.insert(QStringLiteral("ayahByNumber"), running);
    t.wordAudioBase = ReadersConstants::trimmedWordAudioBase(root.value(kWordAudioBase).toString());
    return t;
}

// The accessors hand out references into this object. A reset or an override changes what lies
// behind them, so a row needed beyond that has to be copied.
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
        // Limited to the rows that exist: with twelve rows, index 11 is accepted and 12 is
        // reported. Overrides can change rows but not add any.
        const std::optional<int> found =
            JsonNumber::toIntIn(o.value(QStringLiteral("index")), 0, int(rows.size()) - 1);
        if (!found) {
            problems << table + QStringLiteral(": row without a valid index");
            continue;
        }
        const int index = *found;
        // Changes go into a copy that is stored only when the whole row passes, so a refused entry
        // leaves the old row as it was. Fields that are not mentioned keep their values.
        ReaderInfo next = rows[index];
        if (o.contains(QStringLiteral("name"))) {
            // A value that is not a string keeps the old name, whereas a folder or address that is
            // not a string becomes empty and gets the row refused.
            next.name = o.value(QStringLiteral("name")).toString(next.name);
            // Another reciter's row: the built-in English name no longer fits.
            next.nameEn = o.value(QStringLiteral("nameEn")).toString();
        } else if (o.contains(QStringLiteral("nameEn"))) {
            next.nameEn = o.value(QStringLiteral("nameEn")).toString(next.nameEn);
        }
        if (o.contains(QStringLiteral("readerNamePath")))
            next.readerNamePath = o.value(QStringLiteral("readerNamePath")).toString();
        if (o.contains(QStringLiteral("url")))
            next.url = o.value(QStringLiteral("url")).toString();
        // Surah folders must end in a slash because surahStreamUrl() and localSurahPath() put the
        // file name straight after them. ayahFileName() adds the slash itself.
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

QString ReaderInfo::shownName() const {
    // A row without an English name shows its main name in every language, so an override may
    // leave nameEn out.
    return HostLanguage::isArabic() || nameEn.isEmpty() ? name : nameEn;
}

size_t qHash(const ReaderInfo &r, size_t seed) {
    // nameEn does not enter the hash. Rows that compare equal have to hash alike, so a field may
    // be added here only if equality compares it too.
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
QString ReadersConstants::wordAudioBase() {
    return tables().wordAudioBase;
}

QString ReadersConstants::trimmedWordAudioBase(const QString &url) {
    // Outer spaces and all trailing slashes go first. One slash is put back only for the check,
    // since isSafeBaseUrl() demands it, and the result is returned without it. Empty or refused
    // input gives an empty string.
    QString base = url.trimmed();
    // Word audio appends "/wbw/..." itself.
    while (base.endsWith('/'))
        base.chop(1);
    return isSafeBaseUrl(base + '/') ? base : QString();
}

// No setting, or an empty one, falls back to the table's base silently; a setting that is refused
// falls back too but is logged.
QString ReadersConstants::wordAudioBaseFor(const std::optional<QString> &setting) {
    const QString base = setting ? trimmedWordAudioBase(*setting) : QString();
    if (setting && !setting->isEmpty() && base.isEmpty())
        qCWarning(lcReaders) << "word audio base setting refused (https required):" << *setting;
    return base.isEmpty() ? wordAudioBase() : base;
}

const ReaderInfo &ReadersConstants::ayahReader(int index) {
    // An index out of range is clamped, so -1 gives the first row and a too large one the last.
    // This relies on the list having its full number of rows.
    return tables().ayah.at(qBound(0, index, ayahReaderCount - 1));
}

const ReaderInfo &ReadersConstants::surahReader(int index) {
    return tables().surah.at(qBound(0, index, surahReaderCount - 1));
}

void ReadersConstants::resetToBuiltIn() {
    // Hosts and the word audio base are rebuilt along with the rows, so nothing of an earlier
    // override remains.
    tables() = builtInTables();
}

QString ReadersConstants::defaultOverridePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("audio_sources.json"));
}

void ReadersConstants::loadOverrides(PreferenceStore *box, const QString &jsonPath) {
    // Starting from the packaged tables makes a reload replace earlier overrides, not pile up on
    // them.
    resetToBuiltIn();
    QByteArray doc;
    if (box) {
        if (auto text = box->getString(QStringLiteral("AUDIO_SOURCES")); text && !text->isEmpty()) {
            doc = text->toUtf8();
            // The limit counts UTF-8 bytes, not characters. An oversized text is dropped, which
            // leaves the document empty and gives the file below its turn.
            if (doc.size() > kMaxOverrideBytes) {
                qCWarning(lcReaders) << "audio source override in the box refused:" << doc.size()
                                     << "bytes, more than" << kMaxOverrideBytes;
                doc.clear();
            }
        }
    }
    if (doc.isEmpty()) {
        QFile f(jsonPath.isEmpty() ? defaultOverridePath() : jsonPath);
        // The file is read only when the store gave no usable text; the two are never merged. The
        // read has its own cap, so a file that grows after the size test costs at most one byte
        // over the limit.
        if (f.exists() && f.size() > kMaxOverrideBytes)
            qCWarning(lcReaders) << "audio source override file refused:" << f.fileName() << f.size()
                                 << "bytes, more than" << kMaxOverrideBytes;
        else if (f.open(QIODevice::ReadOnly))
            doc = f.read(kMaxOverrideBytes + 1);
    }
    if (doc.isEmpty())
        return;
    // The entries that passed are in force by now; these are only the ones left out.
    for (const QString &p : applyOverrides(doc))
        qCWarning(lcReaders) << "audio source override:" << p;
}

// Works on the tables as they stand, without resetting them. Good entries are applied even when
// others are refused, and the returned list names the refused ones. Only a document that is not a
// JSON object changes nothing at all.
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
        // Only services already in the tables can be moved. A service whose packaged rows were all
        // unusable has no entry and counts as unknown.
        if (!t.hosts.contains(it.key())) {
            problems << QStringLiteral("unknown host ") + it.key();
            continue;
        }
        if (!isSafeBaseUrl(url)) {
            problems << QStringLiteral("host %1 refused (https and a trailing / required)").arg(it.key());
            continue;
        }
        // Read before it is overwritten, because rehost() finds the rows to move by this address.
        // Both tables are searched, as they may share a host.
        const QString old = t.hosts.value(it.key());
        t.hosts[it.key()] = url;
        rehost(t.ayah, old, url);
        rehost(t.surah, old, url);
    }
    // The hosts file's own form names the running-number service by its base.
    if (root.contains(kRunningNumberBase)) {
        const QString url = root.value(kRunningNumberBase).toString();
        if (isSafeBaseUrl(url)) {
            // The rows move with the base; otherwise they would no longer match it and would get
            // surah and ayah file names. Coming after the hosts, this value wins when a document
            // gives both.
            const QString old = t.hosts.value(QStringLiteral("ayahByNumber"));
            t.hosts[QStringLiteral("ayahByNumber")] = url;
            rehost(t.ayah, old, url);
        } else {
            problems << QStringLiteral("runningNumberBase refused (https and a trailing / required)");
        }
    }
    if (root.contains(kWordAudioBase)) {
        const QString url = ReadersConstants::trimmedWordAudioBase(root.value(kWordAudioBase).toString());
        if (url.isEmpty())
            problems << QStringLiteral("wordAudioBase refused (https required)");
        else
            t.wordAudioBase = url;
    }
    // Rows come last, so an address given for a single row wins over the new address of its
    // service.
    applyRows(t.ayah, root.value(QStringLiteral("ayahRows")).toArray(), QStringLiteral("ayahRows"), problems);
    applyRows(t.surah, root.value(QStringLiteral("surahRows")).toArray(), QStringLiteral("surahRows"),
              problems);
    return problems;
}

bool ReadersConstants::isSafeFolder(const QString &folder) {
    // The folder also becomes part of a path below the documents folder, so absolute paths,
    // backslashes and colons (drive letters, schemes) are refused.
    if (folder.isEmpty() || folder.startsWith('/') || folder.contains('\\') || folder.contains(':'))
        return false;
    // Whole parts are compared: "a/../b" is refused while "a..b/c" passes. Empty parts are
    // skipped, which lets the trailing slash of a surah folder through.
    for (const QString &part : folder.split('/', Qt::SkipEmptyParts))
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return false;
    return true;
}

bool ReadersConstants::isSafeBaseUrl(const QString &url) {
    const QUrl u(url, QUrl::StrictMode);
    // Names are simply appended to the base, hence the trailing slash, and a query or fragment
    // would swallow them. Strict parsing refuses a malformed address, where the tolerant mode
    // would try to repair it.
    return u.isValid() && u.scheme() == QLatin1String("https") && !u.host().isEmpty() && url.endsWith('/') &&
           !u.hasQuery() && !u.hasFragment() && u.userInfo().isEmpty();
}

QString ReadersConstants::padded3(int n) {
    // 7 becomes 007 and 114 stays 114; a longer number is not cut.
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

bool ReadersConstants::isRunningNumberRow(const ReaderInfo &row) {
    // Decided by the address alone, so an override that gives a row another address also changes
    // how its files are named.
    return row.url == runningNumberAyahUrl();
}

QString ReadersConstants::ayahFileName(const ReaderInfo &row, int surah, int ayahInSurah, int runningNumber) {
    // For surah 2, ayah 255 and running number 262, a running-number row gives 262.mp3 and any
    // other row 002255.mp3.
    const QString file = isRunningNumberRow(row)
                             ? QString::number(runningNumber) + QStringLiteral(".mp3")
                             : padded3(surah) + padded3(ayahInSurah) + QStringLiteral(".mp3");
    return row.readerNamePath + '/' + file;
}

QString ReadersConstants::ayahUrl(const ReaderInfo &row, const QString &relativeName) {
    // Expects the name from ayahFileName(), folder included. localAyahPath() takes the same name,
    // so a downloaded file mirrors the service's layout.
    return row.url + relativeName;
}

QString ReadersConstants::surahStreamUrl(const ReaderInfo &row, int surah) {
    return row.url + row.readerNamePath + padded3(surah) + QStringLiteral(".mp3");
}

QString ReadersConstants::localSurahPath(const QString &documentsDir, const ReaderInfo &row, int surah) {
    // filePath() returns an absolute argument unchanged, ignoring the documents folder, so this
    // depends on isSafeFolder() refusing a leading slash.
    return QDir(documentsDir).filePath(row.readerNamePath + padded3(surah) + QStringLiteral(".mp3"));
}

QString ReadersConstants::localAyahPath(const QString &documentsDir, const QString &relativeName) {
    return QDir(documentsDir).filePath(relativeName);
}
