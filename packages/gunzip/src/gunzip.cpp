#include "gunzip.h"

#include <algorithm>
#include <zlib.h>

namespace Gunzip {

bool hasGzipMagic(const QByteArray &bytes) {
    return bytes.size() >= 2 && uchar(bytes[0]) == 0x1f && uchar(bytes[1]) == 0x8b;
}

std::optional<QByteArray> inflate(const QByteArray &compressed, qsizetype maxOutput, QString *error) {
    auto failWith = [error](const QString &what) -> std::optional<QByteArray> {
        if (error)
            *error = QStringLiteral("gzip: ") + what;
        return std::nullopt;
    };
    z_stream zs{};
    // 32 + MAX_WBITS: accept gzip and zlib headers alike.
    if (inflateInit2(&zs, 32 + MAX_WBITS) != Z_OK)
        return failWith(QStringLiteral("cannot start inflater"));
    struct End {
        z_stream *zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    zs.avail_in = uInt(compressed.size());
    // A gzip stream ends with its inflated size (modulo 2^32): sized right
    // at once, the output is neither copied as it grows nor left oversized.
    qsizetype expected = compressed.size() * 4;
    if (compressed.size() >= 18 && hasGzipMagic(compressed)) {
        const auto *tail = reinterpret_cast<const uchar *>(compressed.constData() + compressed.size() - 4);
        expected = qsizetype(quint32(tail[0]) | quint32(tail[1]) << 8 | quint32(tail[2]) << 16 |
                             quint32(tail[3]) << 24) +
                   1;
    }
    QByteArray out;
    out.resize(std::clamp<qsizetype>(expected, std::min<qsizetype>(4096, maxOutput + 1), maxOutput + 1));
    // Counted here, not from total_out: that restarts with each member of a
    // multi-member stream.
    qsizetype produced = 0;
    while (true) {
        if (produced >= out.size()) {
            // One byte beyond the cap tells a stream that ends exactly there
            // from one that goes on.
            if (out.size() > maxOutput)
                return failWith(QStringLiteral("output larger than %1 bytes").arg(maxOutput));
            out.resize(std::min(out.size() * 2, maxOutput + 1));
        }
        const qsizetype room = std::min<qsizetype>(out.size() - produced, 1 << 30);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(room);
        const int ret = ::inflate(&zs, Z_NO_FLUSH);
        produced += room - qsizetype(zs.avail_out);
        if (ret == Z_STREAM_END) {
            // Concatenated gzip members continue as one stream.
            if (zs.avail_in > 0 && inflateReset(&zs) == Z_OK)
                continue;
            break;
        }
        if (ret != Z_OK)
            return failWith(QStringLiteral("damaged stream (") +
                            (zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("code %1").arg(ret)) +
                            QLatin1Char(')'));
        if (zs.avail_in == 0 && zs.avail_out > 0)
            return failWith(QStringLiteral("truncated stream"));
    }
    if (produced > maxOutput)
        return failWith(QStringLiteral("output larger than %1 bytes").arg(maxOutput));
    out.resize(produced);
    return out;
}

} // namespace Gunzip
