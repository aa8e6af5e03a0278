#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The parsed header of a PCM WAV file.
struct WavInfo {
    quint32 sampleRate = 0;
    quint16 channels = 0;
    quint16 bitsPerSample = 0;
    qint64 dataOffset = 0;
    qint64 dataLength = 0;

    // Rounded to the nearest millisecond; zero without bytes per second.
    qint64 durationMs() const;
    bool operator==(const WavInfo &) const = default;
};

// The one place WAV files are written and read. Stateless.
namespace WavUtil {
// A canonical 44-byte PCM header in front of the samples; empty when a
// header field cannot hold the values (or they make no PCM format).
QByteArray buildWav(int channels, QByteArrayView samples, int sampleRate, int bitsPerSample = 16);
// nullopt when the bytes are not a usable PCM WAV file.
std::optional<WavInfo> readHeader(QByteArrayView bytes);
// The data chunk's bytes (no copy); nullopt when the bytes are too short.
std::optional<QByteArrayView> pcmOf(QByteArrayView bytes, const WavInfo &info);
// Writes the samples between start and end (ms) of source to destination;
// the destination path, or nullopt when nothing was written.
std::optional<QString> trimFile(const QString &source, const QString &destination, qint64 startMs,
                                qint64 endMs);
// Four bytes at an offset as four characters.
QString _tag(QByteArrayView bytes, qint64 offset);
} // namespace WavUtil
