// Static files (recitation audio, archives) served with GET and HEAD.
#include "tests/support/backend/test_backend.h"

#include "core/recording/wav_util.h"

#include <QtMath>

QString TestBackend::fileUrl(const QString &path) const {
    return origin() + QStringLiteral("/files/") + path;
}

BackendReply TestBackend::serveFile(const BackendRequest &req) {
    const QString key = req.path.mid(QStringLiteral("/files/").size());
    auto it = files.constFind(key);
    if (it == files.cend())
        return BackendReply::error(404, "Not found.");
    const ServedFile &f = *it;
    BackendReply r;
    r.contentType = f.contentType;
    r.body = f.body;
    r.announcedLength = f.announcedLength;
    r.chunkBytes = f.chunkBytes;
    r.chunkDelayMs = f.chunkDelayMs;
    if (req.method == QLatin1String("HEAD")) {
        if (f.headFails)
            return BackendReply::error(500, "HEAD refused");
        r.announcedLength = f.announcedLength.value_or(f.body.size());
        r.omitBody = true;
        r.chunkBytes = 0;
    } else if (req.method != QLatin1String("GET")) {
        return BackendReply::error(405, "Method not allowed.");
    }
    return r;
}

QByteArray TestBackend::toneWav(double seconds, int frequency) {
    constexpr int rate = 16000;
    QByteArray samples;
    for (int i = 0; i < int(seconds * rate); ++i) {
        const qint16 v = qint16(6000 * qSin(2 * M_PI * frequency * i / rate));
        samples.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    return WavUtil::buildWav(1, samples, rate);
}
