#include "core/recording/recording_store.h"

#include "preference_store.h"
#include "whole_file_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

Q_LOGGING_CATEGORY(lcRecordings, "nuravo.recordings")

namespace {
RecordingStore *g_instance = nullptr;

// The path with symbolic links and ".." resolved as far as it exists.
QString resolved(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(info.fileName());
}

bool isInside(const QString &path, const QString &root) {
    const QString r = QFileInfo(root).canonicalFilePath();
    return !r.isEmpty() && !path.isEmpty() && path.startsWith(r + QLatin1Char('/'));
}

QString digestOf(const std::optional<QString> &text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.value_or(QString()).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Moves the file into the folder under its name, whole or not at all. A
// file of that name already there stays: the same bytes make this one go,
// other bytes send it to a free name beside it. The new path, or nothing
// when it stays where it was.
std::optional<QString> moveKeeping(const QString &from, const QString &folder) {
    const QString name = QFileInfo(from).fileName();
    QString to = QDir(folder).filePath(name);
    auto taken = [](const QString &path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); };
    if (taken(to)) {
        if (!QFileInfo(to).isSymLink() && WholeFileWriter::sameContent(from, to))
            return QFile::remove(from) ? std::optional<QString>(to) : std::nullopt;
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QString suffix = dot > 0 ? name.mid(dot) : QString();
        for (int n = 2; taken(to); ++n)
            to = QDir(folder).filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix));
    }
    QString why;
    if (!WholeFileWriter::move(from, to, &why)) {
        qCWarning(lcRecordings) << "[recordings] could not move" << from << ":" << why;
        return std::nullopt;
    }
    return to;
}
} // namespace

// The record of this device's takes in the file at `path`: empty when there
// is none, nothing when it cannot be read.
std::optional<RecordingStore::TakesRecord> RecordingStore::readTakesRecord(const QString &path) {
    TakesRecord record;
    QFile f(path);
    if (!f.exists())
        return record;
    const QJsonDocument doc =
        f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()) : QJsonDocument();
    if (!doc.isArray())
        return std::nullopt;
    // Each element is a take's entry, or (as first written) its base name.
    const QJsonArray names = doc.array();
    for (const QJsonValue &v : names) {
        if (v.isString()) {
            record.names.insert(v.toString());
        } else if (const auto entry = v.isObject() ? Recording::fromJson(v.toObject()) : std::nullopt) {
            const QString name = _baseName(entry->filePath);
            record.names.insert(name);
            record.entries.insert(name, *entry);
            record.accounts.insert(name, v.toObject().value(QLatin1String(kAccountField)).toString());
        }
    }
    return record;
}

std::function<void(const QString &)> RecordingStore::evictDecoded;

RecordingStore::RecordingStore(PreferenceStore *prefs, const QString &folder, Clock now, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_folder(folder.isEmpty() ? defaultFolder() : folder),
      m_legacyFolder(folder.isEmpty() ? legacyDefaultFolder() : QString()),
      m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); })) {}

RecordingStore &RecordingStore::instance() {
    if (!g_instance)
        g_instance = new RecordingStore();
    return *g_instance;
}

void RecordingStore::setInstance(RecordingStore *store) {
    g_instance = store;
}

QString RecordingStore::defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("recordings");
}

QString RecordingStore::legacyDefaultFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QString() : QDir(documents).filePath("recordings");
}

QString RecordingStore::savedFolder(const QString &recordings) {
    return QDir::cleanPath(QDir(recordings).filePath("../saved_recitations"));
}

int RecordingStore::moveFromLegacyFolders() {
    if (m_legacyFolder.isEmpty() || !m_listIntact)
        return 0; // an entry we could not read may name a file: nothing moves under it
    const QString oldTakes = QFileInfo(m_legacyFolder).canonicalFilePath();
    const QString oldSaved = QFileInfo(savedFolder(m_legacyFolder)).canonicalFilePath();
    if (oldTakes.isEmpty() && oldSaved.isEmpty())
        return 0;
    loadOwnTakes();
    // Where a file of the old folders goes; empty: it stays.
    auto destination = [&](const QString &path) -> QString {
        if (path.isEmpty() || QFileInfo(path).isRelative() || QFileInfo(path).isSymLink() ||
            !QFileInfo(path).isFile())
            return {};
        const QString parent = QFileInfo(resolved(path)).absolutePath();
        if (!oldTakes.isEmpty() && parent == oldTakes)
            return m_folder;
        if (!oldSaved.isEmpty() && parent == oldSaved)
            return savedFolder(m_folder);
        return {};
    };
    // Only files the list or this device's record names, each into the
    // folder that now holds its kind.
    QHash<QString, QString> movedTo; // old path (resolved) -> new path
    auto moveOut = [&](const QString &path) {
        const QString folder = destination(path);
        const QString from = folder.isEmpty() ? QString() : resolved(path);
        if (from.isEmpty() || movedTo.contains(from))
            return;
        if (const auto to = moveKeeping(from, folder))
            movedTo.insert(from, *to);
    };
    QStringList itemPaths;
    for (const Recording &r : std::as_const(_items))
        itemPaths << resolved(r.filePath);
    for (const Recording &r : std::as_const(_items))
        moveOut(r.filePath);
    // The record an older build kept beside the takes: those it names, for
    // any account, listed or not.
    const QString oldRecord = QDir(m_legacyFolder).filePath(QString::fromLatin1(kOwnTakesFile));
    const std::optional<TakesRecord> old = readTakesRecord(oldRecord);
    if (old)
        for (const QString &name : old->names)
            moveOut(QDir(m_legacyFolder).filePath(name));

    for (qsizetype i = 0; i < _items.size(); ++i)
        if (const auto to = movedTo.constFind(itemPaths[i]); to != movedTo.cend())
            _items[i].filePath = *to;
    bool recordChanged = false;
    bool oldRecordDone = old.has_value();
    if (old) {
        for (const QString &name : old->names) {
            const QString from = QDir(oldTakes).filePath(name);
            QString to = movedTo.value(from);
            if (to.isEmpty()) {
                // Still there (it could not move): the old record stays for the next start.
                if (QFileInfo(from).isFile()) {
                    oldRecordDone = false;
                    continue;
                }
                // Moved at an earlier start whose record could not be written.
                to = QDir(m_folder).filePath(name);
                if (name.contains(QLatin1Char('/')) || !QFileInfo(to).isFile())
                    continue;
            }
            const QString newName = _baseName(to);
            // The take already recorded here keeps its entry.
            if (m_ownTakes->contains(newName))
                continue;
            m_ownTakes->insert(newName);
            if (const auto entry = old->entries.constFind(name); entry != old->entries.cend())
                m_ownEntries.insert(newName, entry->copyWith({}, {}, {}, {}, to));
            if (const auto account = old->accounts.constFind(name); account != old->accounts.cend())
                m_ownAccounts.insert(newName, *account);
            recordChanged = true;
        }
    }
    if ((!recordChanged || saveOwnTakes()) && oldRecordDone && QFileInfo::exists(oldRecord))
        QFile::remove(oldRecord);
    if (!movedTo.isEmpty()) {
        qCInfo(lcRecordings) << "[recordings] moved" << movedTo.size() << "files from" << oldTakes << "and"
                             << oldSaved;
        // Only when nothing else is left there.
        QDir().rmdir(m_legacyFolder);
        QDir().rmdir(savedFolder(m_legacyFolder));
    }
    return int(movedTo.size());
}

PreferenceStore &RecordingStore::prefs() const {
    return m_prefs ? *m_prefs : PreferenceStore::instance();
}

QString RecordingStore::_baseName(const QString &path) {
    const QString afterSlash = path.section(QLatin1Char('/'), -1);
    return afterSlash.section(QLatin1Char('\\'), -1);
}

bool RecordingStore::isOwnFile(const QString &path) const {
    if (path.isEmpty() || QFileInfo(path).isRelative())
        return false;
    const QString target = resolved(path);
    return isInside(target, m_folder) || isInside(target, savedFolder(m_folder));
}

void RecordingStore::sortItems() {
    const auto newer = [](const Recording &a, const Recording &b) { return a.createdAt > b.createdAt; };
    // A take added is the newest: the list is in order already.
    if (!std::is_sorted(_items.cbegin(), _items.cend(), newer))
        std::stable_sort(_items.begin(), _items.end(), newer);
}

bool RecordingStore::load() {
    // Another account's data arriving here (a sign-in) ends the loaded state.
    if (_loaded && currentAccount() == m_account)
        return true;
    PreferenceStore &p = prefs();
    if (!p.isOpen()) {
        emit changed();
        return false;
    }
    int skipped = 0;
    _items = Recording::decodeList(p.getString(kKey), &skipped);
    if (skipped > 0)
        qCWarning(lcRecordings) << "[recordings] skipped" << skipped << "unreadable stored entries";
    m_listIntact = skipped == 0;
    // Where older builds kept them: moved out of the user's Documents.
    const int moved = moveFromLegacyFolders();
    m_account = currentAccount();
    const QSet<QString> deleted = deletedIds();
    // A recording deleted anywhere stays deleted, and another account's
    // takes are not this account's to see or to send.
    const int dropped = dropPreviousAccountsList() + dropForeignAndDeleted(deleted);
    forgetDeletedTakes(deleted);
    // A lost conflict or another device's list may no longer name a take
    // recorded here for this account; its file is here, so it stays listed.
    const int restored = restoreOwnTakes(deleted);
    // Every entry listed now is claimed here once; a change later claims
    // only the entries it changed.
    claimOwnTakes(_items);
    sortItems();
    _loaded = true;
    // Written back (and so synced) only when no stored entry was unreadable,
    // which this write would drop.
    if (restored + dropped + moved > 0 && m_listIntact && !p.setString(kKey, Recording::encodeList(_items)))
        qCWarning(lcRecordings) << "[recordings] could not save the list";
    if (m_listIntact)
        noteListOwner();
    _sweepOrphanWavs();
    emit changed();
    return true;
}

bool RecordingStore::reloadFromSync() {
    _loaded = false;
    return load();
}

void RecordingStore::followAccount() {
    if (_loaded)
        load();
}

QString RecordingStore::currentAccount() const {
    const PreferenceStore &p = prefs();
    if (const auto id = p.getInt(QString::fromLatin1(kSessionUserKey)); id && *id > 0)
        return QString::number(*id);
    const QString last = p.getString(QString::fromLatin1(kLastSyncedUserKey)).value_or(QString());
    bool ok = false;
    return last.toLongLong(&ok) > 0 && ok ? last : QString();
}

QSet<QString> RecordingStore::deletedIds() const {
    QSet<QString> ids;
    const QJsonArray list =
        QJsonDocument::fromJson(
            prefs().getString(QString::fromLatin1(kDeletedKey)).value_or(QString()).toUtf8())
            .array();
    for (const QJsonValue &v : list)
        if (v.isString())
            ids.insert(v.toString());
    return ids;
}

bool RecordingStore::recordDeleted(const QString &id) {
    PreferenceStore &p = prefs();
    QJsonArray list =
        QJsonDocument::fromJson(p.getString(QString::fromLatin1(kDeletedKey)).value_or(QString()).toUtf8())
            .array();
    for (const QJsonValue &v : std::as_const(list))
        if (v.toString() == id)
            return true;
    list.append(id);
    while (list.size() > kMaxDeletedIds)
        list.removeFirst();
    return p.setString(QString::fromLatin1(kDeletedKey),
                       QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

bool RecordingStore::isOtherAccountsTake(const QString &name) const {
    const QString owner = m_ownAccounts.value(name);
    return !owner.isEmpty() && owner != m_account;
}

int RecordingStore::dropForeignAndDeleted(const QSet<QString> &deleted) {
    loadOwnTakes();
    const QDir dir(m_folder);
    const qsizetype before = _items.size();
    _items.removeIf([&](const Recording &r) {
        const QString name = _baseName(r.filePath);
        return deleted.contains(r.id) ||
               (isOtherAccountsTake(name) && QFileInfo(dir.filePath(name)).isFile());
    });
    return int(before - _items.size());
}

void RecordingStore::forgetDeletedTakes(const QSet<QString> &deleted) {
    loadOwnTakes();
    QStringList gone;
    for (auto it = m_ownEntries.cbegin(); it != m_ownEntries.cend(); ++it)
        if (deleted.contains(it->id) && !isOtherAccountsTake(it.key()))
            gone << it.key();
    // Deleted on another device: no longer kept, so the sweep lets the file go.
    for (const QString &name : std::as_const(gone)) {
        m_ownTakes->remove(name);
        m_ownEntries.remove(name);
        m_ownAccounts.remove(name);
    }
    if (!gone.isEmpty())
        saveOwnTakes();
}

bool RecordingStore::_persist(const QList<Recording> &changedEntries) {
    sortItems();
    emit changed();
    // The entries loaded were claimed then: only what changed is looked at.
    claimOwnTakes(_loaded ? changedEntries : _items);
    PreferenceStore &p = prefs();
    if (!_loaded) {
        // A change made before any load keeps what was stored.
        const QList<Recording> stored = Recording::decodeList(p.getString(kKey));
        for (const Recording &r : stored) {
            const bool known =
                std::any_of(_items.cbegin(), _items.cend(), [&](const auto &i) { return i.id == r.id; });
            if (!known)
                _items.append(r);
        }
        sortItems();
        _loaded = true;
        emit changed();
    }
    if (!p.setString(kKey, Recording::encodeList(_items))) {
        qCWarning(lcRecordings) << "[recordings] could not save the list";
        return false;
    }
    noteListOwner();
    return true;
}

void RecordingStore::noteListOwner() {
    PreferenceStore &p = prefs();
    const QString note = currentAccount() + QLatin1Char(' ') + digestOf(p.getString(kKey));
    if (p.getString(QString::fromLatin1(kListOwnerKey)) != note)
        p.setString(QString::fromLatin1(kListOwnerKey), note);
}

int RecordingStore::dropPreviousAccountsList() {
    const QString note = prefs().getString(QString::fromLatin1(kListOwnerKey)).value_or(QString());
    const QString owner = note.section(QLatin1Char(' '), 0, 0);
    // Before any account, the list goes to the first one (as its takes do).
    if (owner.isEmpty() || m_account.isEmpty() || owner == m_account ||
        note.section(QLatin1Char(' '), 1) != digestOf(prefs().getString(kKey)))
        return 0;
    // Its entries from the previous account's other devices are that
    // account's too; its takes recorded here stay kept for it.
    const int n = int(_items.size());
    _items.clear();
    if (n > 0)
        qCInfo(lcRecordings) << "[recordings] the list here is account" << owner << "'s: not listed for"
                             << m_account;
    return n;
}

bool RecordingStore::add(const Recording &recording) {
    load();
    // A failure to record it among this device's takes is logged and tried
    // again at the next change; the list naming it is what add reports.
    claimOwnTakes({recording});
    _items.prepend(recording);
    return _persist({});
}

bool RecordingStore::update(const QString &id, const std::function<Recording(const Recording &)> &change) {
    load();
    QList<Recording> changedEntries;
    for (Recording &r : _items) {
        if (r.id == id)
            changedEntries << (r = change(r));
    }
    return _persist(changedEntries);
}

bool RecordingStore::rename(const QString &id, const QString &title) {
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return true;
    return update(id, [&](const Recording &r) { return r.copyWith(trimmed); });
}

bool RecordingStore::setDuration(const QString &id, qint64 ms) {
    if (ms <= 0)
        return true;
    return update(id, [ms](const Recording &r) { return r.copyWith({}, ms); });
}

bool RecordingStore::setDedication(const QString &id, const QString &text) {
    const QString trimmed = text.trimmed();
    return update(id, [&](const Recording &r) { return r.copyWith({}, {}, {}, trimmed); });
}

bool RecordingStore::setFavorite(const QString &id, bool favorite) {
    return update(id, [favorite](const Recording &r) { return r.copyWith({}, {}, favorite); });
}

bool RecordingStore::remove(const QString &id) {
    load();
    QList<Recording> removed;
    QList<Recording> rest;
    for (const Recording &r : std::as_const(_items))
        (r.id == id ? removed : rest).append(r);
    _items = rest;
    // Carried with the list, so no device lists it again.
    if (!removed.isEmpty() && !recordDeleted(id))
        qCWarning(lcRecordings) << "[recordings] could not record the deletion of" << id;
    for (const Recording &r : std::as_const(removed)) {
        const bool shared =
            std::any_of(rest.cbegin(), rest.cend(), [&](const auto &o) { return o.filePath == r.filePath; });
        if (shared)
            continue;
        // The path may have come from another device: never touch a file
        // outside our own folders.
        if (!isOwnFile(r.filePath)) {
            qCWarning(lcRecordings) << "[recordings] kept a file outside the recordings folders:"
                                    << r.filePath;
            continue;
        }
        if (QFileInfo::exists(r.filePath) && !QFile::remove(r.filePath))
            qCWarning(lcRecordings) << "[recordings] could not delete" << r.filePath;
        // The user deleted it here: it is no longer a take to keep.
        const QString name = _baseName(r.filePath);
        if (ownTakes().contains(name) && !QFileInfo::exists(QDir(m_folder).filePath(name))) {
            m_ownTakes->remove(name);
            m_ownEntries.remove(name);
            m_ownAccounts.remove(name);
            saveOwnTakes();
        }
        if (evictDecoded)
            evictDecoded(r.filePath);
    }
    return _persist({});
}

void RecordingStore::_sweepOrphanWavs() {
    // After entries were lost to unreadable stored data their takes would
    // look like orphans; keep them until the list reads whole again.
    if (!m_listIntact)
        return;
    loadOwnTakes();
    if (m_ownTakesUnreadable)
        return;
    const QDir dir(m_folder);
    if (!dir.exists())
        return;
    // Takes this device registered are never orphans: a pull, a lost
    // conflict or another account's list may no longer name them.
    QSet<QString> listed = ownTakes();
    for (const Recording &r : std::as_const(_items))
        listed.insert(_baseName(r.filePath));
    const QDateTime now = m_now();
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        if (!name.startsWith(QLatin1String("rec_")) || !name.endsWith(QLatin1String(".wav")) ||
            listed.contains(name))
            continue;
        const QDateTime modified = file.lastModified();
        if (!modified.isValid())
            return;
        if (modified.msecsTo(now) >= kOrphanAgeSecs * 1000 && !QFile::remove(file.absoluteFilePath()))
            qCWarning(lcRecordings) << "[recordings] could not delete orphan" << name;
    }
}

QSet<QString> RecordingStore::ownTakes() {
    loadOwnTakes();
    return *m_ownTakes;
}

void RecordingStore::loadOwnTakes() {
    if (m_ownTakes)
        return;
    m_ownTakes.emplace();
    std::optional<TakesRecord> record =
        readTakesRecord(QDir(m_folder).filePath(QString::fromLatin1(kOwnTakesFile)));
    if (!record) {
        // Damaged outside our writes: which takes it kept is unknown, so
        // every take here counts as kept and none is swept.
        m_ownTakesUnreadable = true;
        qCWarning(lcRecordings) << "[recordings] the list of own takes is unreadable; no take is swept";
        const QStringList present = QDir(m_folder).entryList({QStringLiteral("rec_*.wav")}, QDir::Files);
        for (const QString &name : present)
            m_ownTakes->insert(name);
        return;
    }
    *m_ownTakes = std::move(record->names);
    m_ownEntries = std::move(record->entries);
    m_ownAccounts = std::move(record->accounts);
}

bool RecordingStore::saveOwnTakes() {
    QJsonArray names;
    QStringList sorted(m_ownTakes->cbegin(), m_ownTakes->cend());
    sorted.sort();
    for (const QString &n : std::as_const(sorted)) {
        const auto entry = m_ownEntries.constFind(n);
        if (entry == m_ownEntries.cend()) {
            names.append(n);
            continue;
        }
        // The account rides beside the entry's own fields, which older
        // builds read as before.
        QJsonObject o = entry->toJson();
        if (const QString account = m_ownAccounts.value(n); !account.isEmpty())
            o.insert(QLatin1String(kAccountField), account);
        names.append(o);
    }
    QString why;
    if (!WholeFileWriter::write(QDir(m_folder).filePath(QString::fromLatin1(kOwnTakesFile)),
                                QJsonDocument(names).toJson(QJsonDocument::Compact), &why)) {
        // The file keeps what it had; the next change tries again.
        m_ownTakesDirty = true;
        qCWarning(lcRecordings) << "[recordings] could not save the list of own takes:" << why;
        return false;
    }
    m_ownTakesDirty = false;
    return true;
}

bool RecordingStore::claimOwnTakes(const QList<Recording> &entries) {
    loadOwnTakes();
    const QDir dir(m_folder);
    bool changed = false;
    for (const Recording &r : entries) {
        const QString name = _baseName(r.filePath);
        if (!name.startsWith(QLatin1String("rec_")) || !name.endsWith(QLatin1String(".wav")))
            continue;
        // Only a file this device holds; a name from elsewhere protects nothing.
        const QString local = dir.filePath(name);
        if (!QFileInfo(local).isFile())
            continue;
        // Another account's take stays as that account left it.
        if (isOtherAccountsTake(name))
            continue;
        if (!m_ownTakes->contains(name)) {
            m_ownTakes->insert(name);
            changed = true;
        }
        // Made under this account, or here before any account: this one's
        // from now on (as the backend links a device's items at sign-in).
        if (m_ownAccounts.value(name) != m_account) {
            m_ownAccounts.insert(name, m_account);
            changed = true;
        }
        // The entry as it would be put back: pointing at the file here.
        const Recording entry = r.copyWith({}, {}, {}, {}, local);
        if (m_ownEntries.value(name) != entry) {
            m_ownEntries.insert(name, entry);
            changed = true;
        }
    }
    return changed || m_ownTakesDirty ? saveOwnTakes() : true;
}

int RecordingStore::restoreOwnTakes(const QSet<QString> &deleted) {
    loadOwnTakes();
    QSet<QString> listed;
    for (const Recording &r : std::as_const(_items))
        listed.insert(_baseName(r.filePath));
    const QDir dir(m_folder);
    int restored = 0;
    for (auto it = m_ownEntries.cbegin(); it != m_ownEntries.cend(); ++it) {
        if (listed.contains(it.key()) || deleted.contains(it->id) || isOtherAccountsTake(it.key()) ||
            !QFileInfo(dir.filePath(it.key())).isFile())
            continue;
        _items.append(*it);
        ++restored;
    }
    if (restored > 0)
        qCInfo(lcRecordings) << "[recordings] listed again" << restored << "takes recorded on this device";
    return restored;
}
