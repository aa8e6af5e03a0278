#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// A typed key-value store kept in one SQLite file. Values keep their type
// (bool, 64-bit int, double, text, text list); reads come from memory,
// every write goes to the database at once (write-ahead log), so a value a
// setter wrote survives a crash of the application.
class QSqlError;

class PreferenceStore : public QObject {
    Q_OBJECT
  public:
    enum class Type { Bool = 1, Int = 2, Double = 3, String = 4, StringList = 5 };

    // Opens (or creates) the store at filePath. A damaged file is moved aside
    // as "<file>.damaged-<time>" and an empty store is started. A file that
    // cannot be written (read-only file or folder, or a header that forbids
    // writing) is intact, not damaged: it opens read-only with its values.
    explicit PreferenceStore(const QString &filePath, QObject *parent = nullptr);
    ~PreferenceStore() override;

    // The application's store ("preferences.sqlite") and the display
    // package's box ("surafolio_box.sqlite") in the application-data folder.
    static PreferenceStore &instance();
    static PreferenceStore &boxInstance();
    // Replaces the process-wide stores (tests); nullptr restores the default.
    static void setInstance(PreferenceStore *store);
    static void setBoxInstance(PreferenceStore *store);

    QString filePath() const { return m_path; }
    bool isOpen() const { return m_open; }
    // Path the damaged file was moved to when opening, else empty.
    QString movedAsideTo() const { return m_movedAside; }
    // True when changes cannot be saved: every write then returns false and
    // the values in memory stay as they were.
    bool isReadOnly() const { return m_readOnly; }

    // What the user should hear about this store, each once per run: taken
    // by whoever tells them (cleared by the call). WriteFailed: a write failed
    // on a writable store (a full disk); later writes are still tried.
    // Unrecognised: the file holds a table of that name with other columns
    // (another program's, or another version's); it is left untouched and
    // nothing is read from or written to it.
    enum class Notice { ReadOnly, MovedAside, WriteFailed, Unrecognised };
    QList<Notice> takeNotices();
    // The columns the file's table has when it is unrecognised, else empty.
    QStringList foreignColumns() const { return m_foreignColumns; }

    bool contains(const QString &key) const { return m_values.contains(key); }
    QStringList keys() const;
    std::optional<Type> typeOf(const QString &key) const;

    // Typed reads: nullopt when the key is absent or holds another type.
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    // The stored value as bool, qlonglong, double, QString or QStringList;
    // invalid when absent.
    QVariant value(const QString &key) const;

    // Writes return false when the value was refused (non-finite double) or
    // the database failed; the memory copy is then left as it was.
    bool setBool(const QString &key, bool v);
    bool setInt(const QString &key, qint64 v);
    bool setDouble(const QString &key, double v);
    bool setString(const QString &key, const QString &v);
    bool setStringList(const QString &key, const QStringList &v);
    // Dispatches on the variant's type (bool, integral, double, string, list).
    bool setValue(const QString &key, const QVariant &v);
    bool remove(const QString &key);
    // Writes and removals kept together or not at all: a crash or a failed
    // statement midway leaves every key as it was. A change whose value is
    // invalid removes its key; values are typed as setValue types them.
    struct Change {
        QString key;
        QVariant value;
    };
    bool applyChanges(const QList<Change> &changes);
    // Removes every key ("Delete my data").
    bool clear();

  signals:
    void valueChanged(const QString &key);
    void cleared();
    // A store that was writable turned read-only while running (its folder
    // or file changed), or a write failed; a notice is waiting.
    void noticeAdded();

  private:
    struct Entry {
        Type type;
        QVariant value;
    };
    enum class Opened { Writable, ReadOnly, Failed, Foreign };
    Opened openDatabase();
    bool openReadOnly();
    // Whether the open database's table has the columns this store uses;
    // remembers the others when it does not.
    bool tableIsOurs();
    bool loadAll();
    void becomeReadOnly(const QString &why);
    // A failed statement: read-only from now on, or a write that failed.
    void writeFailed(const QString &key, const QSqlError &error);
    bool write(const QString &key, Type type, const QVariant &value);
    static std::optional<Type> typeFor(const QVariant &v);
    void moveAside();

    QString m_path;
    QString m_connection;
    bool m_open = false;
    bool m_readOnly = false;
    QString m_movedAside;
    QStringList m_foreignColumns;
    QList<Notice> m_notices;
    bool m_writeFailureTold = false;
    QHash<QString, Entry> m_values;
};
