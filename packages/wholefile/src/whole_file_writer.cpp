#include "whole_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
std::mutex &settingsLock() {
    static std::mutex m;
    return m;
}
QStringList &privateFolders() {
    static QStringList folders;
    return folders;
}
WholeFileWriter::EndCalls &endCalls() {
    static WholeFileWriter::EndCalls calls;
    return calls;
}

int dataSync(int fd) {
    std::function<int(int)> call;
    {
        std::lock_guard lock(settingsLock());
        call = endCalls().dataSync;
    }
#ifdef Q_OS_UNIX
    return call ? call(fd) : ::fdatasync(fd);
#else
    return call ? call(fd) : 0;
#endif
}

int closeCall(int fd) {
    std::function<int(int)> call;
    {
        std::lock_guard lock(settingsLock());
        call = endCalls().close;
    }
#ifdef Q_OS_UNIX
    if (call)
        return call(fd);
    // Linux closes the descriptor even when interrupted: that is no failure.
    return ::close(fd) == 0 || errno == EINTR ? 0 : -1;
#else
    return call ? call(fd) : 0;
#endif
}

QString systemError(const char *what) {
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool isInside(const QString &path, const QString &folder) {
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return p == f || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

// Makes the folder with its missing parents; those made inside a private
// folder are their owner's only.
bool makeFolder(const QString &folder) {
    QString first = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(first).isDir())
        return true;
    QStringList made;
    for (QString f = first; !f.isEmpty() && !QFileInfo::exists(f); f = QFileInfo(f).path()) {
        made.prepend(f);
        if (f == QFileInfo(f).path())
            break;
    }
    if (!QDir().mkpath(first))
        return false;
    for (const QString &f : std::as_const(made))
        if (WholeFileWriter::isPrivate(f))
            QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    return true;
}
} // namespace

WholeFileWriter::WholeFileWriter(const QString &path) : m_file(path) {}

void WholeFileWriter::setPrivateFolders(const QStringList &folders) {
    std::lock_guard lock(settingsLock());
    privateFolders() = folders;
}

bool WholeFileWriter::isPrivate(const QString &path) {
    QStringList folders;
    {
        std::lock_guard lock(settingsLock());
        folders = privateFolders();
    }
    for (const QString &f : std::as_const(folders))
        if (!f.isEmpty() && isInside(path, f))
            return true;
    return false;
}

void WholeFileWriter::setEndCallsForTesting(EndCalls calls) {
    std::lock_guard lock(settingsLock());
    endCalls() = std::move(calls);
}

bool WholeFileWriter::fail(const QString &why) {
    if (!m_failed) {
        m_failed = true;
        m_error = why.isEmpty() ? QStringLiteral("write failed") : why;
    }
    if (m_file.isOpen())
        m_file.cancelWriting();
    return false;
}

bool WholeFileWriter::open(Folder folder) {
    if (m_failed)
        return false;
    const QString parent = QFileInfo(m_file.fileName()).absolutePath();
    if (folder == Folder::Create && !makeFolder(parent))
        return fail(QStringLiteral("cannot create ") + parent);
    if (!m_file.open(QIODevice::WriteOnly))
        return fail(m_file.errorString());
#ifdef Q_OS_UNIX
    // Ours alone from the start; the rename keeps the mode.
    if (isPrivate(m_file.fileName()) && ::fchmod(m_file.handle(), S_IRUSR | S_IWUSR) != 0)
        return fail(systemError("cannot make it private"));
#endif
    return true;
}

bool WholeFileWriter::write(QByteArrayView bytes) {
    if (m_failed || !m_file.isOpen())
        return fail(m_error.isEmpty() ? QStringLiteral("not open") : m_error);
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = m_file.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return fail(m_file.errorString());
        done += n;
    }
    return true;
}

bool WholeFileWriter::seek(qint64 position) {
    if (m_failed || !m_file.isOpen())
        return fail(m_error.isEmpty() ? QStringLiteral("not open") : m_error);
    // The buffer goes out first, so its failure is not lost in the seek.
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError || !m_file.seek(position))
        return fail(m_file.errorString());
    return true;
}

bool WholeFileWriter::commit() {
    if (m_failed || !m_file.isOpen())
        return fail(m_error.isEmpty() ? QStringLiteral("not open") : m_error);
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(m_file.errorString());
    // QSaveFile::commit ignores both: a file the disk did not take, or whose
    // write-back failed (reported by close on network file systems), would
    // replace a good one.
    if (const int fd = m_file.handle(); fd >= 0) {
        if (dataSync(fd) != 0)
            return fail(systemError("cannot flush to the disk"));
#ifdef Q_OS_UNIX
        // A copy of the descriptor is closed: its close reports the same
        // errors, and the file stays open for the commit or the cancel.
        const int copy = ::dup(fd);
        if (copy < 0 || closeCall(copy) != 0)
            return fail(systemError("cannot close"));
#endif
    }
    if (!m_file.commit()) {
        m_failed = true;
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

void WholeFileWriter::cancel() {
    fail(QStringLiteral("cancelled"));
}

bool WholeFileWriter::write(const QString &path, QByteArrayView bytes, QString *error) {
    WholeFileWriter out(path);
    const bool ok = out.open() && out.write(bytes) && out.commit();
    if (!ok && error)
        *error = out.errorString();
    return ok;
}

bool WholeFileWriter::copy(const QString &source, const QString &target, QString *error) {
    QFile in(source);
    WholeFileWriter out(target);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    bool ok = out.open(Folder::MustExist);
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty()) {
            out.cancel();
            if (error)
                *error = in.errorString();
            return false;
        }
        ok = out.write(chunk);
    }
    ok = ok && out.commit();
    if (!ok && error)
        *error = out.errorString();
    return ok;
}

bool WholeFileWriter::move(const QString &source, const QString &target, QString *error) {
    auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo from(source);
    if (from.isSymLink() || !from.isFile())
        return failed(QStringLiteral("not a file: ") + source);
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        return failed(QStringLiteral("already there: ") + target);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return failed(QStringLiteral("cannot create ") + QFileInfo(target).absolutePath());
    // A plain rename, with no copy behind it.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(source).toStdString()),
                            std::filesystem::path(QFile::encodeName(target).toStdString()), ec);
    if (!ec)
        return true;
    QString why;
    if (!copy(source, target, &why))
        return failed(why);
    // Both stay rather than lose one: the copy is whole.
    if (QFileInfo(target).size() != from.size())
        return failed(QStringLiteral("changed while it was copied: ") + source);
    if (!QFile::remove(source))
        return failed(QStringLiteral("cannot remove ") + source);
    return true;
}

bool WholeFileWriter::sameContent(const QString &a, const QString &b) {
    QFile fa(a), fb(b);
    if (QFileInfo(a).size() != QFileInfo(b).size() || !fa.open(QIODevice::ReadOnly) ||
        !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1 << 16);
        if (x.isEmpty() || x != fb.read(x.size()))
            return false;
    }
    return fb.atEnd();
}

bool WholeFileWriter::finish(QFileDevice &file) {
    return file.isOpen() && file.flush() && file.error() == QFileDevice::NoError;
}
