#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

// A zip archive of (name, bytes) entries, made at test time.
inline QByteArray makeZip(const QList<QPair<QString, QByteArray>> &entries) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.zip");
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot create a zip");
    for (const auto &e : entries) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(e.first)))
            qFatal("cannot add %s", qPrintable(e.first));
        f.write(e.second);
        f.close();
    }
    zip.close();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
