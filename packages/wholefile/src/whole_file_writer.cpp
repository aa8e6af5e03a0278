#include "whole_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

bool WholeFileWriter::finish(QFileDevice &file) {
    return file.isOpen() && file.flush() && file.error() == QFileDevice::NoError;
}
