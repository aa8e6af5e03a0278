#include "core/recording/recording_store.h"

#include "core/app/replaceable.h"
#include "core/sync/account_data.h"
#include "preference_store.h"
#include "whole_file_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

Q_LOGGING_CATEGORY(lcRecordings, "nuravo.recordings")

namespace {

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
    const QJsonDocument doc = !f.exists()                   ? QJsonDocument(QJsonArray())
                              : f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll())
                                                            : QJsonDocument();
    if (!doc.isArray())
        return std::nullopt;
    // Each element is a take's entry, or (as first written) its base name.
    const auto put = [&record](const QJsonValue &v) {
        if (v.isString()) {
            record.names.insert(v.toString());
        } else if (const auto entry = v.isObject() ? Recording::fromJson(v.toObject()) : std::nullopt) {
            const QString name = _baseName(entry->filePath);
            record.names.insert(name);
            record.entries.insert(name, *entry);
            record.accounts.insert(name, v.toObject().value(QLatin1String(kAccountField)).toString());
        }
    };
    const QJsonArray names = doc.array();
    for (const QJsonValue &v : names)
        put(v);
    // The changes since, in order: {"put": element} or {"drop": base name}.
    QFile log(QFileInfo(path).dir().filePath(QString::fromLatin1(kOwnTakesLog)));
    if (!log.exists())
        return record;
    if (!log.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray all = log.readAll();
    const QList<QByteArray> lines = all.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QJsonObject change = QJsonDocument::fromJson(lines[i]).object();
        if (const QJsonValue drop = change.value(QLatin1String("drop")); drop.isString()) {
            record.names.remove(drop.toString());
            record.entries.remove(drop.toString());
            record.accounts.remove(drop.toString());
        } else if (const QJsonValue v = change.value(QLatin1String("put")); v.isString() || v.isObject()) {
            put(v);
        } else if (i + 1 < lines.size()) {
            return std::nullopt; // damaged, not a write cut short: which takes it kept is unknown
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
    return Replaceable<RecordingStore, Lifetime::UntilReplaced>::get();
}

void RecordingStore::setInstance(RecordingStore *store) {
    Replaceable<RecordingStore, Lifetime::UntilReplaced>::replace(store);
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
    readEntries();
    m_movedListDigest.clear();
    // A list an older build (or a pull) left here goes into the keys.
    const bool listMoved = moveStoredList();
    int skipped = int(m_texts.size() - m_entries.size());
    _items.clear();
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it)
        if (const auto entry = m_entries.constFind(it.key()); entry != m_entries.cend())
            _items << *entry;
    if (!listMoved) {
        // Still under the list: read from it this time.
        int unread = 0;
        const QList<Recording> listed = Recording::decodeList(p.getString(kKey), &unread);
        for (const Recording &r : listed)
            if (!m_places.contains(r.id))
                _items << r;
        skipped += unread;
    }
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
    // The entries that changed are stored (and so synced); unreadable ones
    // stay in their keys, and a list that could not be moved is not written over.
    m_allStored = listMoved && (restored + dropped + moved == 0 || storeItems());
    if (!m_allStored)
        qCWarning(lcRecordings) << "[recordings] could not save the list";
    m_pathUses.clear();
    for (const Recording &r : std::as_const(_items))
        ++m_pathUses[r.filePath];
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
    // The account whose data the list holds, as every store that follows the account sees it.
    return AccountData::owner(prefs());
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
        noteOwnTakes(gone);
}

bool RecordingStore::_persist(bool stored) {
    emit changed();
    if (!stored) {
        qCWarning(lcRecordings) << "[recordings] could not save the list";
        return false;
    }
    noteListOwner();
    return true;
}

namespace {
QString entryKey(qint64 place) {
    return QLatin1String(RecordingStore::kEntryPrefix) + QString::number(place);
}

QByteArray textDigest(const QString &text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

void fold(QByteArray &digest, const QByteArray &one) {
    if (digest.size() != one.size())
        digest = QByteArray(one.size(), '\0');
    for (qsizetype i = 0; i < one.size(); ++i)
        digest[i] = char(digest[i] ^ one[i]);
}

// The stored entry texts by place.
QMap<qint64, QString> storedTexts(const PreferenceStore &prefs) {
    QMap<qint64, QString> texts;
    const QLatin1String prefix(RecordingStore::kEntryPrefix);
    for (const QString &key : prefs.keys()) {
        if (!key.startsWith(prefix))
            continue;
        bool ok = false;
        const qint64 place = QStringView(key).sliced(prefix.size()).toLongLong(&ok);
        if (const auto text = prefs.getString(key); ok && text)
            texts.insert(place, *text);
    }
    return texts;
}

std::optional<Recording> decodeEntry(const QString &text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? Recording::fromJson(doc.object()) : std::nullopt;
}
} // namespace

QList<Recording> RecordingStore::storedEntries(const PreferenceStore &prefs) {
    QList<Recording> entries = Recording::decodeList(prefs.getString(kKey));
    for (const QString &text : storedTexts(prefs))
        if (const auto entry = decodeEntry(text))
            entries << *entry;
    return entries;
}

void RecordingStore::readEntries() {
    m_texts = storedTexts(prefs());
    m_entries.clear();
    m_places.clear();
    m_digest.clear();
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        fold(m_digest, textDigest(*it));
        if (const auto entry = decodeEntry(*it)) {
            m_entries.insert(it.key(), *entry);
            m_places.insert(entry->id, it.key());
        }
    }
    m_nextPlace = m_texts.isEmpty() ? 0 : m_texts.lastKey() + 1;
}

bool RecordingStore::writeEntry(qint64 place, const QString &text) {
    const auto old = m_texts.constFind(place);
    if (old != m_texts.cend() && *old == text)
        return true;
    if (!prefs().setString(entryKey(place), text))
        return false;
    if (old != m_texts.cend()) {
        fold(m_digest, textDigest(*old));
        if (const auto was = m_entries.constFind(place); was != m_entries.cend())
            m_places.remove(was->id, place);
        m_entries.remove(place);
    }
    m_texts.insert(place, text);
    fold(m_digest, textDigest(text));
    if (const auto entry = decodeEntry(text)) {
        m_entries.insert(place, *entry);
        m_places.insert(entry->id, place);
    }
    m_nextPlace = std::max(m_nextPlace, place + 1);
    return true;
}

bool RecordingStore::addEntry(const Recording &entry) {
    return writeEntry(m_nextPlace, entry.encode());
}

bool RecordingStore::removeEntry(qint64 place) {
    const auto text = m_texts.constFind(place);
    if (text == m_texts.cend())
        return true;
    if (!prefs().remove(entryKey(place)))
        return false;
    fold(m_digest, textDigest(*text));
    if (const auto was = m_entries.constFind(place); was != m_entries.cend())
        m_places.remove(was->id, place);
    m_entries.remove(place);
    m_texts.erase(text);
    return true;
}

bool RecordingStore::moveStoredList() {
    PreferenceStore &p = prefs();
    const std::optional<QString> list = p.getString(kKey);
    if (!list)
        return true;
    m_movedListDigest = digestOf(list);
    const QJsonDocument doc = QJsonDocument::fromJson(list->toUtf8());
    if (!list->isEmpty() && !doc.isArray()) {
        // Not ours to overwrite: left as it is.
        qCWarning(lcRecordings) << "[recordings] the stored list is unreadable; left as it is";
        return false;
    }
    // After what is stored here already, each element once: a move cut
    // short starts over without doubling anything. Elements that cannot be
    // read are kept as they were, in keys of their own.
    // Each element is kept as JSON writes it back, as it travels in sync
    // (fields a newer build added included).
    QSet<QString> present;
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        const auto entry = m_entries.constFind(it.key());
        present.insert(entry != m_entries.cend() ? entry->encode() : *it);
    }
    bool moved = true;
    for (const QJsonValue &v : doc.array()) {
        const auto entry = v.isObject() ? Recording::fromJson(v.toObject()) : std::nullopt;
        const QByteArray raw = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        const QString text = QString::fromUtf8(raw.mid(1, raw.size() - 2));
        const QString same = entry ? entry->encode() : text;
        if (present.contains(same))
            continue;
        present.insert(same);
        moved = writeEntry(m_nextPlace, text) && moved;
    }
    if (!moved || !p.remove(kKey)) {
        qCWarning(lcRecordings)
            << "[recordings] could not move the list into its keys; read from it this time";
        return false;
    }
    return true;
}

bool RecordingStore::storeItems() {
    // The stored places of each entry, by its text.
    QHash<QString, QList<qint64>> pool;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        pool[it->encode()].append(it.key());
    QList<Recording> fresh;
    for (const Recording &r : std::as_const(_items)) {
        auto found = pool.find(r.encode());
        if (found != pool.end() && !found->isEmpty())
            found->removeLast();
        else
            fresh << r;
    }
    bool ok = true;
    for (const QList<qint64> &places : std::as_const(pool))
        for (qint64 place : places)
            ok = removeEntry(place) && ok;
    for (const Recording &r : std::as_const(fresh))
        ok = addEntry(r) && ok;
    return ok;
}

QList<qsizetype> RecordingStore::indexesOf(const QString &id) const {
    QList<qsizetype> found;
    const QList<qint64> places = m_places.values(id);
    if (!m_allStored || places.isEmpty()) {
        for (qsizetype i = 0; i < _items.size(); ++i)
            if (_items.at(i).id == id)
                found << i;
        return found;
    }
    // Every listed entry is stored: the list is looked up by the stored
    // entries' times, newest first, not read through.
    const auto newer = [](const Recording &a, const Recording &b) { return a.createdAt > b.createdAt; };
    for (qint64 place : places) {
        const auto [from, to] =
            std::equal_range(_items.cbegin(), _items.cend(), m_entries.value(place), newer);
        for (auto it = from; it != to; ++it)
            if (it->id == id && !found.contains(it - _items.cbegin()))
                found << (it - _items.cbegin());
    }
    std::sort(found.begin(), found.end());
    return found;
}

QString RecordingStore::listDigest() const {
    return QString::fromLatin1((m_digest.isEmpty() ? QByteArray(32, '\0') : m_digest).toHex());
}

void RecordingStore::noteListOwner() {
    PreferenceStore &p = prefs();
    const QString note = currentAccount() + QLatin1Char(' ') + listDigest();
    if (p.getString(QString::fromLatin1(kListOwnerKey)) != note)
        p.setString(QString::fromLatin1(kListOwnerKey), note);
}

int RecordingStore::dropPreviousAccountsList() {
    const QString note = prefs().getString(QString::fromLatin1(kListOwnerKey)).value_or(QString());
    const QString owner = note.section(QLatin1Char(' '), 0, 0);
    // Before any account, the list goes to the first one (as its takes do).
    // The list as noted, or (noted by an older build) as it was kept then.
    const QString noted = note.section(QLatin1Char(' '), 1);
    if (owner.isEmpty() || m_account.isEmpty() || owner == m_account ||
        (noted != listDigest() && noted != m_movedListDigest))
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
    // Newest first; among takes of the same moment, the one added first.
    const auto at =
        std::lower_bound(_items.begin(), _items.end(), recording,
                         [](const Recording &a, const Recording &b) { return a.createdAt > b.createdAt; });
    _items.insert(at, recording);
    ++m_pathUses[recording.filePath];
    const bool stored = addEntry(recording);
    m_allStored = m_allStored && stored;
    return _persist(stored);
}

bool RecordingStore::update(const QString &id, const std::function<Recording(const Recording &)> &change) {
    load();
    QList<Recording> changedEntries;
    for (qsizetype i : indexesOf(id))
        changedEntries << (_items[i] = change(_items.at(i)));
    bool stored = true;
    for (qint64 place : m_places.values(id))
        stored = writeEntry(place, change(m_entries.value(place)).encode()) && stored;
    claimOwnTakes(changedEntries);
    return _persist(stored);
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
    const QList<qsizetype> at = indexesOf(id);
    for (auto i = at.crbegin(); i != at.crend(); ++i) {
        removed.prepend(_items.takeAt(*i));
        if (--m_pathUses[removed.first().filePath] <= 0)
            m_pathUses.remove(removed.first().filePath);
    }
    bool stored = true;
    for (qint64 place : m_places.values(id))
        stored = removeEntry(place) && stored;
    // Carried with the list, so no device lists it again.
    if (!removed.isEmpty() && !recordDeleted(id))
        qCWarning(lcRecordings) << "[recordings] could not record the deletion of" << id;
    for (const Recording &r : std::as_const(removed)) {
        if (m_pathUses.contains(r.filePath))
            continue; // another entry still plays it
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
            noteOwnTakes({name});
        }
        if (evictDecoded)
            evictDecoded(r.filePath);
    }
    return _persist(stored);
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
        m_ownTakesDirty = true; // the next change writes a readable record whole
        qCWarning(lcRecordings) << "[recordings] the list of own takes is unreadable; no take is swept";
        const QStringList present = QDir(m_folder).entryList({QStringLiteral("rec_*.wav")}, QDir::Files);
        for (const QString &name : present)
            m_ownTakes->insert(name);
        return;
    }
    *m_ownTakes = std::move(record->names);
    m_ownEntries = std::move(record->entries);
    m_ownAccounts = std::move(record->accounts);
    // The changes logged since the last whole write are folded into it.
    if (QFileInfo::exists(ownTakesLogPath()))
        saveOwnTakes();
}

QString RecordingStore::ownTakesPath() const {
    return QDir(m_folder).filePath(QString::fromLatin1(kOwnTakesFile));
}

QString RecordingStore::ownTakesLogPath() const {
    return QDir(m_folder).filePath(QString::fromLatin1(kOwnTakesLog));
}

bool RecordingStore::noteOwnTakes(const QStringList &names) {
    if (m_ownTakesDirty)
        return saveOwnTakes();
    QByteArray lines;
    for (const QString &n : names) {
        QJsonObject change;
        if (!m_ownTakes->contains(n)) {
            change.insert(QLatin1String("drop"), n);
        } else if (const auto entry = m_ownEntries.constFind(n); entry != m_ownEntries.cend()) {
            QJsonObject o = entry->toJson();
            if (const QString account = m_ownAccounts.value(n); !account.isEmpty())
                o.insert(QLatin1String(kAccountField), account);
            change.insert(QLatin1String("put"), o);
        } else {
            change.insert(QLatin1String("put"), n);
        }
        lines += QJsonDocument(change).toJson(QJsonDocument::Compact) + '\n';
    }
    if (lines.isEmpty())
        return true;
    QDir().mkpath(m_folder);
    QFile log(ownTakesLogPath());
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const qint64 before = log.size();
        if (log.write(lines) == lines.size() && log.flush())
            return true;
        // A line cut short would read as damage: taken back, and the
        // record is written whole at the next change.
        log.resize(before);
    }
    m_ownTakesDirty = true;
    qCWarning(lcRecordings) << "[recordings] could not save the list of own takes:" << log.errorString();
    return false;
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
    if (!WholeFileWriter::write(ownTakesPath(), QJsonDocument(names).toJson(QJsonDocument::Compact), &why)) {
        // The file keeps what it had; the next change tries again.
        m_ownTakesDirty = true;
        qCWarning(lcRecordings) << "[recordings] could not save the list of own takes:" << why;
        return false;
    }
    // Its changes are in the record now (read again over it, they would
    // change nothing: each sets a take's latest state).
    if (QFileInfo::exists(ownTakesLogPath()) && !QFile::remove(ownTakesLogPath()))
        qCWarning(lcRecordings) << "[recordings] could not remove the log of own takes";
    m_ownTakesDirty = false;
    return true;
}

bool RecordingStore::claimOwnTakes(const QList<Recording> &entries) {
    loadOwnTakes();
    const QDir dir(m_folder);
    QStringList changed;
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
        const qsizetype before = changed.size();
        if (!m_ownTakes->contains(name)) {
            m_ownTakes->insert(name);
            changed << name;
        }
        // Made under this account, or here before any account: this one's
        // from now on (as the backend links a device's items at sign-in).
        if (m_ownAccounts.value(name) != m_account) {
            m_ownAccounts.insert(name, m_account);
            changed << name;
        }
        // The entry as it would be put back: pointing at the file here.
        const Recording entry = r.copyWith({}, {}, {}, {}, local);
        if (m_ownEntries.value(name) != entry) {
            m_ownEntries.insert(name, entry);
            changed << name;
        }
        changed.resize(std::min(changed.size(), before + 1)); // once a take
    }
    // A change writes the takes it changed alone; a whole list (a load) or
    // an earlier failed write rewrites the record.
    if (changed.size() > 64 || m_ownTakesDirty)
        return saveOwnTakes();
    return noteOwnTakes(changed);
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
