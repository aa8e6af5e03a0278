#pragma once

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

// The process's resident memory in KiB (Linux /proc; 0 where it is not available).
inline qint64 rssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}
