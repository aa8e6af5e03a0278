#include "core/echo/echo_sample.h"

#include <QFile>

QByteArray EchoSample::preview() {
    QFile f(QString::fromLatin1(kPath));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
