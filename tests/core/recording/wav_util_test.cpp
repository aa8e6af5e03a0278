#include "core/recording/wav_util.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <limits>

namespace {
QByteArray le32(quint32 v) {
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le16(quint16 v) {
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray fmtChunk(quint16 channels, quint32 rate, quint16 bits) {
    return "fmt " + le32(16) + le16(1) + le16(channels) + le32(rate) + le32(rate * channels * (bits / 8)) +
           le16(quint16(channels * (bits / 8))) + le16(bits);
}
QByteArray riff(const QByteArray &chunks) {
    return "RIFF" + le32(quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

TEST(WavUtil, BuildWavLaysOutTheCanonicalHeader) {
    const QByteArray wav = WavUtil::buildWav(1, QByteArray("abc"), 48000);
    ASSERT_EQ(wav.size(), 47);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), 39u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 28), 96000u);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 32), 2u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 3u);
    const auto info = WavUtil::readHeader(wav);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (WavInfo{48000, 1, 16, 44, 3}));
    EXPECT_EQ(WavUtil::pcmOf(wav, *info)->toByteArray(), "abc");
}

TEST(WavUtil, BuildWavRefusesValuesItsHeaderCannotHold) {
    struct Case {
        int channels, rate, bits;
    } cases[] = {
        {2000, 4000000, 8},  // byte rate past 32 bits
        {40000, 48000, 16},  // block align past 16 bits
        {0, 48000, 16},      {1, 0, 16},   {1, -48000, 16}, {1, 48000, 0}, {1, 48000, 12},
        {70000, 8000, 8},    // channels past 16 bits
        {2, 2147483647, 32}, // int arithmetic would overflow here
        {2147483647, 2147483647, 2147483640}, // even 64-bit products overflow before the checks
    };
    for (const Case &c : cases)
        EXPECT_TRUE(WavUtil::buildWav(c.channels, QByteArray("ab"), c.rate, c.bits).isEmpty())
            << c.channels << ' ' << c.rate << ' ' << c.bits;
    const QByteArray wide = WavUtil::buildWav(8, QByteArray(16, 'x'), 192000, 32);
    ASSERT_EQ(wide.size(), 60);
    EXPECT_EQ(qFromLittleEndian<quint32>(wide.constData() + 28), 6144000u);
}

TEST(WavUtil, ReadHeaderCases) {
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<WavInfo> expected;
    };
    const QByteArray fmt = fmtChunk(1, 48000, 16);
    const Case cases[] = {
        {"43 bytes", riff(fmt + "data" + le32(0)).left(43), std::nullopt},
        {"empty data", riff(fmt + "data" + le32(0)), WavInfo{48000, 1, 16, 44, 0}},
        {"LIST with pad byte", riff(fmt + "LIST" + le32(5) + "abcde" + '\0' + "data" + le32(2) + "xy"),
         WavInfo{48000, 1, 16, 58, 2}},
        {"declared longer than present", riff(fmt + "data" + le32(1'000'000) + QByteArray(500, 'x')),
         WavInfo{48000, 1, 16, 44, 500}},
        {"data before fmt", riff("data" + le32(4) + "abcd" + fmt), std::nullopt},
        {"no channels", riff(fmtChunk(0, 48000, 16) + "data" + le32(0)), std::nullopt},
        {"no rate", riff(fmtChunk(1, 0, 16) + "data" + le32(0)), std::nullopt},
        {"zero bits", riff(fmtChunk(1, 8000, 0) + "data" + le32(4) + "abcd"), WavInfo{8000, 1, 0, 44, 4}},
        {"not RIFF", "RIFX" + riff(fmt + "data" + le32(0)).mid(4), std::nullopt},
        {"short fmt", riff("fmt " + le32(4) + "abcd" + "data" + le32(20) + QByteArray(20, 'x')).left(44),
         std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WavUtil::readHeader(c.bytes), c.expected) << c.name;
}

TEST(WavUtil, DurationRoundsToTheNearestMillisecond) {
    EXPECT_EQ((WavInfo{48000, 1, 16, 44, 96001}).durationMs(), 1000);
    EXPECT_EQ((WavInfo{48000, 1, 16, 44, 96096}).durationMs(), 1001); // 1000.5 rounds up
    EXPECT_EQ((WavInfo{8000, 1, 0, 44, 4}).durationMs(), 0);
}

TEST(WavUtil, TrimCutsOnFrameBoundaries) {
    QTemporaryDir dir;
    QByteArray samples;
    for (int i = 0; i < 44100 * 4; ++i) // one second of 44.1 kHz stereo 16-bit
        samples.append(char(i % 251));
    const QString source = dir.filePath("rec_1.wav"), out = dir.filePath("rec_1_trim.wav");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(WavUtil::buildWav(2, samples, 44100));
    f.close();

    EXPECT_EQ(WavUtil::trimFile(source, out, 10, 500), out);
    QFile r(out);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    const QByteArray trimmed = r.readAll();
    const auto info = WavUtil::readHeader(trimmed);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(WavUtil::pcmOf(trimmed, *info)->toByteArray(), samples.mid(1764, 88200 - 1764));

    // An empty or reversed range, or one clamped to the same end, writes nothing.
    const QString none = dir.filePath("none.wav");
    for (auto [from, to] : {std::pair{2000, 1000}, std::pair{1000, 3000}, std::pair{300, 300}})
        EXPECT_EQ(WavUtil::trimFile(source, none, from, to), std::nullopt) << from << to;
    EXPECT_FALSE(QFile::exists(none));
    EXPECT_EQ(WavUtil::trimFile(dir.filePath("missing.wav"), none, 0, 10), std::nullopt);
    // Positions near the 64-bit range clamp to the ends instead of overflowing.
    const qint64 huge = std::numeric_limits<qint64>::max();
    EXPECT_EQ(WavUtil::trimFile(source, out, -huge, huge), out);
    QFile whole(out);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray all = whole.readAll();
    EXPECT_EQ(WavUtil::pcmOf(all, *WavUtil::readHeader(all))->toByteArray(), samples);
}
} // namespace
