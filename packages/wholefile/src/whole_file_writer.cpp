#include "whole_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

WholeFileWriter::WholeFileWriter(const QString &path) : m_file(path) {}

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
    if (folder == Folder::Create && !QDir().mkpath(parent))
        return fail(QStringLiteral("cannot create ") + parent);
    if (!m_file.open(QIODevice::WriteOnly))
        return fail(m_file.errorString());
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
