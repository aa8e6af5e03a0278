#pragma once

#include "core/recording/recording.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

// Take n of a library written for a benchmark: its record, varied as a
// user's takes are (surahs, ayahs, a dedication now and then, some saved
// recitations), and a small file of its own in the folder.
inline Recording benchTake(const QString &folder, qint64 n) {
    Recording r;
    r.id = QString::number(1'700'000'000'000 + n);
    r.filePath = QDir(folder).filePath(QStringLiteral("rec_%1.wav").arg(r.id));
    r.surahNumber = int(n % 114) + 1;
    r.surahName = n % 3 ? QStringLiteral("البقرة") : QStringLiteral("يس");
    r.ayahNumber = int(n % 286) + 1;
    r.title = r.surahName + QStringLiteral(" — آية %1").arg(r.ayahNumber);
    r.dedication = n % 7 == 0 ? QStringLiteral("لروح والدي") : QString();
    r.durationMs = 4000 + n % 60000;
    r.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + n * 1000);
    r.kind = n % 10 == 0 ? QStringLiteral("saved") : QStringLiteral("own");
    QFile file(r.filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write("RIFF") != 4)
        qFatal("could not write a take");
    return r;
}
