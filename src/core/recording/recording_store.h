#pragma once

#include "core/recording/recording.h"

#include <QHash>
#include <QMap>
#include <QMultiHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

class PreferenceStore;

// All recordings, newest first, each stored under a key of its own
// ("recording:<n>", n its place in the order of storing), so a change writes
// only the entries it changes. In sync (bucket "recordings_meta") they travel
// as one JSON text under "saved_recordings_json", the form older builds
// stored; such a list found here is moved into the keys at load. Also keeps
// the recordings folder clean of takes that no recording lists.
class RecordingStore : public QObject {
    Q_OBJECT
  public:
    static constexpr const char *kKey = "saved_recordings_json";
    static constexpr const char *kEntryPrefix = "recording:";
    static constexpr qint64 kOrphanAgeSecs = 6 * 60 * 60;
    // Ids of the recordings deleted anywhere, carried in the same bucket, so
    // that a take whose file is still on some device is not listed again.
    static constexpr const char *kDeletedKey = "deleted_recordings_json";
    static constexpr int kMaxDeletedIds = 2000;
    // This device's own takes, kept beside them and never synced; each
    // remembers the account it was made under.
    static constexpr const char *kOwnTakesFile = ".own_takes.json";
    // Changes to that record since it was last written whole, a JSON line
    // each; folded into it at the next load.
    static constexpr const char *kOwnTakesLog = ".own_takes.log";
    static constexpr const char *kAccountField = "account";
    // "<account> <digest>": the account whose list is stored under kKey and
    // a digest of that list as this store last saw it (this device only).
    static constexpr const char *kListOwnerKey = "recordings_list_owner";
    using Clock = std::function<QDateTime()>;

    // Defaults: PreferenceStore::instance(), "recordings" in the
    // application-data folder, the system clock. With the default folder,
    // the takes and saved recitations that older builds kept in the user's
    // Documents and that the list or this device's record names are moved
    // at load; nothing else there is touched.
    explicit RecordingStore(PreferenceStore *prefs = nullptr, const QString &folder = {}, Clock now = {},
                            QObject *parent = nullptr);

    static RecordingStore &instance();
    // Replaces the process-wide store (tests); nullptr restores the default.
    static void setInstance(RecordingStore *store);
    static QString defaultFolder();
    // Where older builds kept the takes; saved recitations lie beside it
    // (as beside the recordings folder) in "saved_recitations".
    static QString legacyDefaultFolder();
    static QString savedFolder(const QString &recordingsFolder);
    // The readable entries stored in `prefs`, a list not yet moved into its
    // keys included, in no particular order.
    static QList<Recording> storedEntries(const PreferenceStore &prefs);
    void setLegacyFolder(const QString &folder) { m_legacyFolder = folder; }
    // Drops the cached decoding of an audio file that was deleted.
    static std::function<void(const QString &path)> evictDecoded;

    // Reads the stored list once per loaded state, and again once the
    // data here belongs to another account; false when the store could not
    // be read (the next call tries again).
    bool load();
    bool reloadFromSync();
    bool isLoaded() const { return _loaded; }
    // Reloads when another account's data now lives here, so its list shows
    // at once; start-up calls it on every change of the session.
    void followAccount();
    // The account whose takes are listed and synced; empty before any.
    QString currentAccount() const;

    QList<Recording> items() const { return _items; }
    // Each change returns false when the list could not be written.
    bool add(const Recording &recording);
    bool rename(const QString &id, const QString &title);
    bool setDuration(const QString &id, qint64 ms);
    bool setDedication(const QString &id, const QString &text);
    bool setFavorite(const QString &id, bool favorite);
    // Removes every entry with the id and its audio file when no other
    // entry uses it and it lies in one of our own folders.
    bool remove(const QString &id);

    QString folder() const { return m_folder; }
    // True when the path resolves inside the recordings folder or the saved
    // recitations folder; paths that arrive by sync are checked with it
    // before any file is touched.
    bool isOwnFile(const QString &path) const;

    // Base names of the takes this device holds that some entry has named;
    // the sweep never deletes them, whatever a sync later stores, and a load
    // lists them again when a synced list lost their entries.
    QSet<QString> ownTakes();

  signals:
    void changed();

  private:
    PreferenceStore &prefs() const;
    bool update(const QString &id, const std::function<Recording(const Recording &)> &change);
    // Tells the views and notes the list's owner after a change; whether the
    // change was stored.
    bool _persist(bool stored);
    void sortItems();
    // The stored entries, by place.
    void readEntries();
    // Moves a list kept under kKey into a key an entry, after the stored
    // ones and without doubling them; false when it stays (unreadable, or
    // a write failed).
    bool moveStoredList();
    // Stores the entry under a new place, or again under its place.
    bool addEntry(const Recording &entry);
    bool writeEntry(qint64 place, const QString &text);
    bool removeEntry(qint64 place);
    // Writes the entries that differ between the list and what is stored.
    bool storeItems();
    QString listDigest() const;
    // Where the entries with the id are in the list, in order.
    QList<qsizetype> indexesOf(const QString &id) const;
    // Moves the files of the older folders that the list or the record
    // there names; the number moved.
    int moveFromLegacyFolders();
    struct TakesRecord {
        QSet<QString> names;
        QHash<QString, Recording> entries; // by base name; older files hold names only
        QHash<QString, QString> accounts;  // by base name
    };
    static std::optional<TakesRecord> readTakesRecord(const QString &path);
    void _sweepOrphanWavs();
    static QString _baseName(const QString &path);
    void loadOwnTakes();
    bool saveOwnTakes();
    // Adds the named takes' present state to the log of changes (or writes
    // the record whole when an earlier write failed).
    bool noteOwnTakes(const QStringList &names);
    QString ownTakesPath() const;
    QString ownTakesLogPath() const;
    // Remembers the listed files that lie in the recordings folder, with
    // their latest entries; false when that record could not be written.
    bool claimOwnTakes(const QList<Recording> &entries);
    // Puts back the entries of this account's own takes whose file is here
    // but which the list no longer names; the number put back.
    int restoreOwnTakes(const QSet<QString> &deleted);
    QSet<QString> deletedIds() const;
    bool recordDeleted(const QString &id);
    bool isOtherAccountsTake(const QString &baseName) const;
    // Drops entries deleted anywhere and other accounts' takes from the
    // list; the number dropped.
    int dropForeignAndDeleted(const QSet<QString> &deleted);
    // Empties a list that is still the one the previous account left here
    // (a pull for this account would have replaced it); the number dropped.
    int dropPreviousAccountsList();
    void noteListOwner();
    // This account's takes deleted on another device stop being kept.
    void forgetDeletedTakes(const QSet<QString> &deleted);

    PreferenceStore *m_prefs;
    QString m_folder;
    QString m_legacyFolder;
    Clock m_now;
    QList<Recording> _items;
    QMap<qint64, QString> m_texts;        // every stored entry's text by place, read or not
    QHash<qint64, Recording> m_entries;   // the readable ones
    QMultiHash<QString, qint64> m_places; // an id's places (older lists may repeat an id)
    qint64 m_nextPlace = 0;
    bool m_allStored = false;       // every listed entry is in its key
    QHash<QString, int> m_pathUses; // how many listed entries play each file
    QByteArray m_digest;            // the stored texts' SHA-256 digests, XORed: kept as entries change
    QString m_movedListDigest;      // the digest of a list moved at this load, as older builds noted it
    bool _loaded = false;
    bool m_listIntact = true; // every stored entry could be read
    std::optional<QSet<QString>> m_ownTakes;
    bool m_ownTakesUnreadable = false;
    bool m_ownTakesDirty = false;           // a write failed: written again at the next change
    QHash<QString, Recording> m_ownEntries; // by base name; older files hold names only
    QHash<QString, QString> m_ownAccounts;  // by base name; empty: before any account
    QString m_account;
};
