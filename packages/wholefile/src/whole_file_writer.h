#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <functional>

// Writes one file whole or not at all. QSaveFile alone is not enough here:
// with Qt 6.4 its commit() renames a file that a full disk cut short into
// place and reports success, and write() may take fewer bytes than it was
// given without an error. This writer compares every count, flushes and
// checks before the commit, and cancels the file at the first failure, so
// whatever the path held before stays as it was. The commit also checks what
// QSaveFile ignores: the flush to the disk (fdatasync) and the close.
class WholeFileWriter {
  public:
    explicit WholeFileWriter(const QString &path);
    WholeFileWriter(const WholeFileWriter &) = delete;
    WholeFileWriter &operator=(const WholeFileWriter &) = delete;

    // Missing parent folders are created, unless the folder was chosen by
    // the user (an export), where a missing one is a failure.
    enum class Folder { Create, MustExist };
    bool open(Folder folder = Folder::Create);
    // False once any write has failed; later writes do nothing.
    bool write(QByteArrayView bytes);
    // For a header completed after the data (a WAV's sizes).
    bool seek(qint64 position);
    // Puts the file in place only when every byte reached it.
    bool commit();
    // Drops the new file; the previous one stays.
    void cancel();

    bool failed() const { return m_failed; }
    QString path() const { return m_file.fileName(); }
    QString errorString() const { return m_error; }

    // One call for content already in memory.
    static bool write(const QString &path, QByteArrayView bytes, QString *error = nullptr);
    // A copy of source at target (an export: the folder must exist), read
    // and written in pieces.
    static bool copy(const QString &source, const QString &target, QString *error = nullptr);
    // Moves source to target, where nothing may be yet: a rename, or on
    // another file system a copy written as above, after which the source
    // goes. The source stays unless the target holds all of it.
    static bool move(const QString &source, const QString &target, QString *error = nullptr);
    // Whether the two files hold the same bytes.
    static bool sameContent(const QString &a, const QString &b);

    // For files written in place and renamed by their owner (downloads to a
    // ".part"): flushes and checks that nothing failed.
    static bool finish(QFileDevice &file);

    // The application's own folders: a file written inside one is its
    // owner's only (0600), and so are the folders made for it there (0700).
    // Anywhere else (an export the user chose) both follow the user's umask.
    static void setPrivateFolders(const QStringList &folders);
    static bool isPrivate(const QString &path);

    // The calls that end a write, which tests replace to fail them; each
    // returns 0 or -1 with errno set, as the system's. Empty: the system's.
    struct EndCalls {
        std::function<int(int fd)> dataSync;
        std::function<int(int fd)> close;
    };
    static void setEndCallsForTesting(EndCalls calls);

  private:
    bool fail(const QString &why);

    QSaveFile m_file;
    bool m_failed = false;
    QString m_error;
};
