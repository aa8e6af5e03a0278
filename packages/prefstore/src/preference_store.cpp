#include "preference_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <cmath>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcPrefs, "nuravo.prefs")

namespace {
std::unique_ptr<PreferenceStore> g_default;
std::unique_ptr<PreferenceStore> g_defaultBox;
PreferenceStore *g_override = nullptr;
PreferenceStore *g_overrideBox = nullptr;

constexpr QFile::Permissions kOwnerFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

QString dataFile(const QString &name) {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!QFileInfo::exists(dir) && QDir().mkpath(dir))
        QFile::setPermissions(dir, kOwnerFile | QFile::ExeOwner | QFile::ExeUser);
    return dir + QLatin1Char('/') + name;
}

// The store and its log hold personal data: its owner's only. SQLite gives
// the log files the store's own permissions when it makes them.
void ownerOnly(const QString &path) {
    for (const QString &f : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        if (QFileInfo::exists(f) && QFileInfo(f).permissions() != kOwnerFile)
            QFile::setPermissions(f, kOwnerFile);
}

QString encodeList(const QStringList &list) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

std::optional<QStringList> decodeList(const QString &text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QStringList out;
    for (const auto &v : doc.array()) {
        if (!v.isString())
            return std::nullopt;
        out << v.toString();
    }
    return out;
}
} // namespace

PreferenceStore::PreferenceStore(const QString &filePath, QObject *parent)
    : QObject(parent), m_path(filePath),
      m_connection(QStringLiteral("prefs-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    Opened opened = openDatabase();
    if (opened == Opened::Writable && !loadAll())
        opened = Opened::Failed;
    if (opened == Opened::Failed && openReadOnly()) {
        // Readable but not writable (a locked-down file system, another
        // process holding a write lock): keep the values, never move aside.
        opened = Opened::ReadOnly;
    }
    if (opened == Opened::ReadOnly && !m_foreignColumns.isEmpty())
        opened = Opened::Foreign;
    if (opened == Opened::Foreign) {
        // Not damaged and not ours to change: left as it is, nothing read.
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            if (db.isValid())
                db.close();
        }
        m_values.clear();
        m_readOnly = true;
        m_notices << Notice::Unrecognised;
        qCWarning(lcPrefs).noquote() << "[prefs] store left untouched: its table prefs has the columns ("
                                     << m_foreignColumns.join(QStringLiteral(", "))
                                     << ") instead of (key, type, value):" << m_path;
        return;
    }
    if (opened == Opened::ReadOnly) {
        // Without a file (and no folder to make one in) there is nothing to
        // read: the store stays closed, and the user is still told.
        m_open = QFile::exists(m_path);
        if (m_open && !loadAll())
            m_values.clear();
        m_readOnly = true;
        m_notices << Notice::ReadOnly;
        qCWarning(lcPrefs) << "[prefs] store cannot be written, changes will not be saved:" << m_path;
        return;
    }
    if (opened == Opened::Writable) {
        m_open = true;
        return;
    }
    // Keep the damaged file for inspection and start empty.
    qCWarning(lcPrefs) << "[prefs] store unreadable, starting empty:" << m_path;
    m_values.clear();
    moveAside();
    if (!m_movedAside.isEmpty())
        m_notices << Notice::MovedAside;
    m_open = openDatabase() == Opened::Writable && loadAll();
    if (!m_open)
        qCWarning(lcPrefs) << "[prefs] could not open a fresh store at" << m_path;
}

QList<PreferenceStore::Notice> PreferenceStore::takeNotices() {
    return std::exchange(m_notices, {});
}

void PreferenceStore::becomeReadOnly(const QString &why) {
    if (m_readOnly)
        return;
    m_readOnly = true;
    m_notices << Notice::ReadOnly;
    qCWarning(lcPrefs) << "[prefs] store turned read-only, changes will not be saved:" << m_path << why;
    emit noticeAdded();
}

PreferenceStore::~PreferenceStore() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// The default stores close with the application object, while Qt's SQL
// connection registry still exists (it is gone by the time statics die).
static void releaseDefaultStores() {
    g_default.reset();
    g_defaultBox.reset();
}

PreferenceStore &PreferenceStore::instance() {
    if (g_override)
        return *g_override;
    if (!g_default) {
        g_default = std::make_unique<PreferenceStore>(dataFile(QStringLiteral("preferences.sqlite")));
        qAddPostRoutine(releaseDefaultStores);
    }
    return *g_default;
}

PreferenceStore &PreferenceStore::boxInstance() {
    if (g_overrideBox)
        return *g_overrideBox;
    if (!g_defaultBox) {
        g_defaultBox = std::make_unique<PreferenceStore>(dataFile(QStringLiteral("surafolio_box.sqlite")));
        qAddPostRoutine(releaseDefaultStores);
    }
    return *g_defaultBox;
}

void PreferenceStore::setInstance(PreferenceStore *store) { g_override = store; }
void PreferenceStore::setBoxInstance(PreferenceStore *store) { g_overrideBox = store; }

namespace {
// SQLite's own answer for a database that cannot be written.
bool isReadOnlyError(const QSqlError &e) {
    const int code = e.nativeErrorCode().toInt();
    return (code & 0xff) == 8 /* SQLITE_READONLY */ || (code & 0xff) == 14 /* SQLITE_CANTOPEN */;
}

// Byte 18 of the header is the write version: above 2, SQLite opens the
// file read-only however its permissions are set.
bool headerForbidsWriting(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(20);
    return head.size() == 20 && head.startsWith(QByteArrayLiteral("SQLite format 3\0")) && uchar(head[18]) > 2;
}

bool folderWritable(const QString &path) {
    const QFileInfo dir(QFileInfo(path).absolutePath());
    return dir.isDir() && dir.isWritable();
}
} // namespace

void PreferenceStore::writeFailed(const QString &key, const QSqlError &error) {
    qCWarning(lcPrefs) << "[prefs] write failed:" << key << error.text();
    if (isReadOnlyError(error)) {
        becomeReadOnly(error.text());
        return;
    }
    // A full disk: the value in memory stays as stored, and the user hears
    // once that changes are not being kept.
    if (m_writeFailureTold)
        return;
    m_writeFailureTold = true;
    m_notices << Notice::WriteFailed;
    emit noticeAdded();
}

PreferenceStore::Opened PreferenceStore::openDatabase() {
    {
        QSqlDatabase old = QSqlDatabase::database(m_connection, false);
        if (old.isValid())
            old.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QFileInfo file(m_path);
    // The log and the lock file live beside the store, so the folder must be
    // writable too; checked first so an intact store never looks damaged.
    if (file.exists() && (!file.isWritable() || !folderWritable(m_path) || headerForbidsWriting(m_path)))
        return openReadOnly() ? Opened::ReadOnly : Opened::Failed;
    if (!file.exists() && !folderWritable(m_path))
        return Opened::ReadOnly; // nothing stored yet, and nowhere to store it
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    if (!db.open()) {
        qCWarning(lcPrefs) << "[prefs] open failed:" << db.lastError().text();
        return Opened::Failed;
    }
    // Checked before anything is written to the file.
    if (!tableIsOurs())
        return Opened::Foreign;
    ownerOnly(m_path);
    QSqlQuery q(db);
    // The write-ahead log keeps every committed write across a crash of the
    // application; NORMAL sync is enough for that and keeps writes cheap.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
        if (isReadOnlyError(q.lastError()))
            return openReadOnly() ? Opened::ReadOnly : Opened::Failed;
        return Opened::Failed;
    }
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() || q.value(0).toString() != QLatin1String("ok"))
        return Opened::Failed;
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, "
                               "type INTEGER NOT NULL, value)")))
        return isReadOnlyError(q.lastError()) && openReadOnly() ? Opened::ReadOnly : Opened::Failed;
    return Opened::Writable;
}

bool PreferenceStore::tableIsOurs() {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    QStringList columns;
    if (q.exec(QStringLiteral("PRAGMA table_info(prefs)")))
        while (q.next())
            columns << q.value(1).toString();
    if (columns.isEmpty())
        return true; // no such table: the caller finds out by reading
    for (const char *ours : {"key", "type", "value"})
        if (!columns.contains(QLatin1String(ours), Qt::CaseInsensitive)) {
            m_foreignColumns = columns;
            return false;
        }
    return true;
}

bool PreferenceStore::openReadOnly() {
    if (!QFile::exists(m_path))
        return false;
    // Plain read-only first; in a read-only folder a WAL store has no place
    // for its index file, so it is then read as an immutable file.
    const QString uri = QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    const QList<std::pair<QString, QString>> attempts{
        {m_path, QStringLiteral("QSQLITE_OPEN_READONLY")},
        {uri + QStringLiteral("?immutable=1"), QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI")}};
    for (const auto &[name, options] : attempts) {
        {
            QSqlDatabase old = QSqlDatabase::database(m_connection, false);
            if (old.isValid())
                old.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(name);
        db.setConnectOptions(options);
        if (!db.open())
            continue;
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA quick_check")) && q.next() &&
            q.value(0).toString() == QLatin1String("ok") &&
            q.exec(QStringLiteral("SELECT count(*) FROM prefs"))) {
            tableIsOurs();
            return true;
        }
    }
    return false;
}

bool PreferenceStore::loadAll() {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT key, type, value FROM prefs")))
        return false;
    while (q.next()) {
        const QString key = q.value(0).toString();
        const int type = q.value(1).toInt();
        const QVariant raw = q.value(2);
        Entry e{Type::String, {}};
        switch (type) {
        case int(Type::Bool): e = {Type::Bool, raw.toLongLong() != 0}; break;
        case int(Type::Int): e = {Type::Int, raw.toLongLong()}; break;
        case int(Type::Double): e = {Type::Double, raw.toDouble()}; break;
        case int(Type::String): e = {Type::String, raw.toString()}; break;
        case int(Type::StringList): {
            const auto list = decodeList(raw.toString());
            if (!list) {
                qCWarning(lcPrefs) << "[prefs] unreadable list skipped:" << key;
                continue;
            }
            e = {Type::StringList, *list};
            break;
        }
        default:
            qCWarning(lcPrefs) << "[prefs] unknown value type skipped:" << key;
            continue;
        }
        m_values.insert(key, e);
    }
    return true;
}

void PreferenceStore::moveAside() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    if (!QFile::exists(m_path))
        return;
    const QString target =
        m_path + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    if (QFile::rename(m_path, target)) {
        m_movedAside = target;
        qCWarning(lcPrefs) << "[prefs] damaged store moved aside to" << target;
    } else {
        qCWarning(lcPrefs) << "[prefs] could not move the damaged store aside";
    }
    // The log files belong to the old database.
    QFile::remove(m_path + QStringLiteral("-wal"));
    QFile::remove(m_path + QStringLiteral("-shm"));
}

QStringList PreferenceStore::keys() const {
    QStringList out = m_values.keys();
    out.sort();
    return out;
}

std::optional<PreferenceStore::Type> PreferenceStore::typeOf(const QString &key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return it->type;
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->type != Type::Bool)
        return std::nullopt;
    return it->value.toBool();
}

std::optional<qint64> PreferenceStore::getInt(const QString &key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->type != Type::Int)
        return std::nullopt;
    return it->value.toLongLong();
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->type != Type::Double)
        return std::nullopt;
    return it->value.toDouble();
}

std::optional<QString> PreferenceStore::getString(const QString &key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->type != Type::String)
        return std::nullopt;
    return it->value.toString();
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const {
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->type != Type::StringList)
        return std::nullopt;
    return it->value.toStringList();
}

QVariant PreferenceStore::value(const QString &key) const {
    auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? QVariant() : it->value;
}

bool PreferenceStore::write(const QString &key, Type type, const QVariant &value) {
    if (!m_open || m_readOnly)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?, ?, ?)"));
    q.addBindValue(key);
    q.addBindValue(int(type));
    q.addBindValue(type == Type::StringList ? QVariant(encodeList(value.toStringList())) : value);
    if (!q.exec()) {
        writeFailed(key, q.lastError());
        return false;
    }
    m_values.insert(key, Entry{type, value});
    emit valueChanged(key);
    return true;
}

bool PreferenceStore::setBool(const QString &key, bool v) { return write(key, Type::Bool, v); }
bool PreferenceStore::setInt(const QString &key, qint64 v) { return write(key, Type::Int, QVariant::fromValue<qlonglong>(v)); }
bool PreferenceStore::setDouble(const QString &key, double v) {
    if (!std::isfinite(v)) {
        qCWarning(lcPrefs) << "[prefs] non-finite value refused:" << key;
        return false;
    }
    return write(key, Type::Double, v);
}
bool PreferenceStore::setString(const QString &key, const QString &v) { return write(key, Type::String, v); }
bool PreferenceStore::setStringList(const QString &key, const QStringList &v) {
    return write(key, Type::StringList, v);
}

std::optional<PreferenceStore::Type> PreferenceStore::typeFor(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return Type::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return Type::Int;
    case QMetaType::Double:
    case QMetaType::Float:
        return Type::Double;
    case QMetaType::QString:
        return Type::String;
    case QMetaType::QStringList:
        return Type::StringList;
    default:
        return std::nullopt;
    }
}

bool PreferenceStore::setValue(const QString &key, const QVariant &v) {
    switch (typeFor(v).value_or(Type(0))) {
    case Type::Bool:
        return setBool(key, v.toBool());
    case Type::Int:
        return setInt(key, v.toLongLong());
    case Type::Double:
        return setDouble(key, v.toDouble());
    case Type::String:
        return setString(key, v.toString());
    case Type::StringList:
        return setStringList(key, v.toStringList());
    default:
        return false;
    }
}

bool PreferenceStore::applyChanges(const QList<Change> &changes) {
    if (!m_open || m_readOnly)
        return false;
    struct Typed {
        QString key;
        std::optional<Entry> entry; // none: removed
    };
    QList<Typed> typed;
    typed.reserve(changes.size());
    for (const Change &c : changes) {
        if (!c.value.isValid()) {
            typed.append({c.key, std::nullopt});
            continue;
        }
        const auto type = typeFor(c.value);
        if (!type || (*type == Type::Double && !std::isfinite(c.value.toDouble()))) {
            qCWarning(lcPrefs) << "[prefs] value refused:" << c.key;
            return false;
        }
        const QVariant value = *type == Type::Int      ? QVariant::fromValue<qlonglong>(c.value.toLongLong())
                               : *type == Type::Double ? QVariant(c.value.toDouble())
                                                       : c.value;
        typed.append({c.key, Entry{*type, value}});
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        writeFailed(changes.isEmpty() ? QStringLiteral("*") : changes.first().key, db.lastError());
        return false;
    }
    QSqlQuery put(db), drop(db);
    put.prepare(QStringLiteral("INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?, ?, ?)"));
    drop.prepare(QStringLiteral("DELETE FROM prefs WHERE key = ?"));
    for (const Typed &t : std::as_const(typed)) {
        QSqlQuery &q = t.entry ? put : drop;
        q.addBindValue(t.key);
        if (t.entry) {
            q.addBindValue(int(t.entry->type));
            q.addBindValue(t.entry->type == Type::StringList
                               ? QVariant(encodeList(t.entry->value.toStringList()))
                               : t.entry->value);
        }
        if (!q.exec()) {
            const QSqlError error = q.lastError();
            db.rollback();
            writeFailed(t.key, error);
            return false;
        }
    }
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        db.rollback();
        writeFailed(typed.isEmpty() ? QStringLiteral("*") : typed.first().key, error);
        return false;
    }
    QStringList changed;
    for (const Typed &t : std::as_const(typed)) {
        if (t.entry)
            m_values.insert(t.key, *t.entry);
        else if (!m_values.remove(t.key))
            continue;
        changed << t.key;
    }
    for (const QString &key : std::as_const(changed))
        emit valueChanged(key);
    return true;
}

bool PreferenceStore::remove(const QString &key) {
    if (!m_open || m_readOnly)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM prefs WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec()) {
        writeFailed(key, q.lastError());
        return false;
    }
    if (m_values.remove(key))
        emit valueChanged(key);
    return true;
}

bool PreferenceStore::clear() {
    if (!m_open || m_readOnly)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("DELETE FROM prefs"))) {
        writeFailed(QStringLiteral("*"), q.lastError());
        return false;
    }
    m_values.clear();
    emit cleared();
    return true;
}
