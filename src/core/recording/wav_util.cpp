/*
 * Builds, parses and cuts WAV data held in memory. Trimming reads the whole source, lets the
 * header parser locate the samples, takes a view of them, and wraps the chosen range in a fresh
 * 44-byte header before writing it out. Failures come back as an empty optional, or as an empty
 * array from the builder. The functions share no state.
 */
#include "core/recording/wav_util.h"

#include "whole_file_writer.h"
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace {
// WAV fields are little-endian, so the conversion keeps the output the same on a big-endian host.
void put32(QByteArray &out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
void put16(QByteArray &out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
// Does no bounds check of its own: the caller must have made sure that four bytes exist at the
// offset.
quint32 get32(QByteArrayView bytes, qint64 at) {
    return qFromLittleEndian<quint32>(bytes.data() + at);
}
quint16 get16(QByteArrayView bytes, qint64 at) {
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

// Halves away from zero, as std::llround does.
qint64 roundHalfAway(double v) {
    return std::llround(v);
}
} // namespace

// At 16000 Hz, mono, 16 bits, a second takes 32000 bytes, so 48000 bytes give 1500 ms. A zero
// rate, zero channels or fewer than 8 bits yields 0 instead of a division by zero.
qint64 WavInfo::durationMs() const {
    const qint64 bytesPerSecond = qint64(sampleRate) * channels * (bitsPerSample / 8);
    if (bytesPerSecond == 0)
        return 0;
    return roundHalfAway(double(dataLength) * 1000.0 / double(bytesPerSecond));
}

namespace WavUtil {

QString _tag(QByteArrayView bytes, qint64 offset) {
    return QString::fromLatin1(bytes.sliced(offset, 4));
}

QByteArray buildWav(int channels, QByteArrayView samples, int sampleRate, int bitsPerSample) {
    // The 16-bit fields first, so the products below stay far inside 64 bits;
    // then every product checked against the field that must hold it.
    if (channels <= 0 || channels > 0xFFFF || sampleRate <= 0 || bitsPerSample <= 0 ||
        bitsPerSample > 0xFFFF || bitsPerSample % 8 != 0)
        return QByteArray();
    const qint64 blockAlign = qint64(channels) * (bitsPerSample / 8);
    const qint64 byteRate = blockAlign * sampleRate;
    // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36.
    const qint64 riffSize = qint64(samples.size()) + 36;
    constexpr qint64 kMax32 = 0xFFFFFFFFLL;
    if (blockAlign > 0xFFFF || byteRate > kMax32 || riffSize > kMax32)
        return QByteArray();
    QByteArray out;
    out.reserve(44 + samples.size());
    out.append("RIFF");
    put32(out, quint32(riffSize));
    out.append("WAVEfmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, quint16(channels));
    put32(out, quint32(sampleRate));
    put32(out, quint32(byteRate));
    put16(out, quint16(blockAlign));
    put16(out, quint16(bitsPerSample));
    out.append("data");
    put32(out, quint32(samples.size()));
    out.append(samples.data(), samples.size());
    return out;
}

std::optional<WavInfo> readHeader(QByteArrayView bytes) {
    if (bytes.size() < 44 || _tag(bytes, 0) != QLatin1String("RIFF") ||
        _tag(bytes, 8) != QLatin1String("WAVE"))
        return std::nullopt;
    WavInfo info;
    bool haveData = false;
    qint64 at = 12;
    // The subtraction is signed, so a chunk claiming to reach past the end makes it negative and
    // ends the walk.
    while (bytes.size() - at >= 8) {
        const QString tag = _tag(bytes, at);
        const quint32 size = get32(bytes, at + 4);
        if (tag == QLatin1String("fmt ")) {
            // Channels, rate and bits lie within the first 16 bytes of the chunk.
            if (size < 16 || bytes.size() < at + 24)
                return std::nullopt;
            info.channels = get16(bytes, at + 10);
            info.sampleRate = get32(bytes, at + 12);
            info.bitsPerSample = get16(bytes, at + 22);
        } else if (tag == QLatin1String("data")) {
            info.dataOffset = at + 8;
            // The declared size may exceed what is there, as in a truncated file; only the bytes
            // present are counted.
            info.dataLength = std::min<qint64>(size, bytes.size() - info.dataOffset);
            haveData = true;
            break;
        }
        // Chunks are padded to even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + qint64(size) + (size % 2);
    }
    if (!haveData || info.sampleRate == 0 || info.channels == 0)
        return std::nullopt;
    return info;
}

// The result is a view into the given bytes, not a copy, so they must outlive it.
std::optional<QByteArrayView> pcmOf(QByteArrayView bytes, const WavInfo &info) {
    if (info.dataOffset < 0 || info.dataLength < 0 || bytes.size() < info.dataOffset + info.dataLength)
        return std::nullopt;
    return bytes.sliced(info.dataOffset, info.dataLength);
}

std::optional<QString> trimFile(const QString &source, const QString &destination, qint64 startMs,
                                qint64 endMs) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = in.readAll();
    const auto info = readHeader(bytes);
    if (!info)
        return std::nullopt;
    const auto pcm = pcmOf(bytes, *info);
    if (!pcm)
        return std::nullopt;
    const qint64 align = qint64(info->channels) * (info->bitsPerSample / 8);
    if (align == 0)
        return std::nullopt;
    auto position = [&](qint64 ms) {
        // Clamped while still a double: a time far past the end (or before
        // the start) must not overflow the conversion to an integer.
        const double at = double(ms) * double(align) * double(info->sampleRate) / 1000.0;
        qint64 p = roundHalfAway(std::clamp(at, 0.0, double(pcm->size())));
        // Rounds down to a whole frame so channels stay aligned. In 16-bit stereo at 44100 Hz, 5
        // ms is byte 882, which becomes 880.
        p -= p % align;
        return std::clamp<qint64>(p, 0, pcm->size());
    };
    const qint64 from = position(startMs), to = position(endMs);
    // Equal or reversed times, or a range wholly past the end, leave nothing to keep, and the
    // destination is not touched.
    if (from >= to)
        return std::nullopt;
    if (!WholeFileWriter::write(destination, buildWav(info->channels, pcm->sliced(from, to - from),
                                                      int(info->sampleRate), info->bitsPerSample)))
        return std::nullopt;
    return destination;
}

} // namespace WavUtil
