#include "audio/codec_padding.h"

#include "late_ffmpeg.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace {
// FFmpeg's libraries are opened with the first file, as libmpv (which
// plays the file) opens them too.
using PaddingApi = LateFfmpeg;

// Below this a sample is near-silence (-60 dBFS): what an encoder's delay
// and padding decode to.
constexpr float kQuiet = 0.001f;
// The decoder's own delay in samples (every MP3 decoder has it).
constexpr int kDecoderDelay = 529;
// Frames read at each end: enough for two frames of padding and the
// decoder's delay, and for a decoder started near the end to settle.
constexpr int kHeadFrames = 3;
constexpr int kTailFrames = 6;

struct Probe {
    explicit Probe(const PaddingApi &api) : ff(api) {}
    ~Probe() {
        for (AVPacket *p : tail)
            ff.av_packet_free(&p);
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&codec);
        ff.avformat_close_input(&format);
    }
    // Decodes a packet and appends the loudest channel of each sample.
    bool decode(const AVPacket *p, std::vector<float> &levels) {
        if (ff.avcodec_send_packet(codec, p) < 0)
            return true; // a damaged frame: the player skips it too
        while (ff.avcodec_receive_frame(codec, frame) >= 0) {
            samplesPerFrame = std::max(samplesPerFrame, frame->nb_samples);
            rate = frame->sample_rate;
            if (!appendLevels(levels))
                return false;
        }
        return true;
    }
    bool appendLevels(std::vector<float> &levels) const {
        const int channels = frame->ch_layout.nb_channels;
        const auto format = AVSampleFormat(frame->format);
        const bool planar = format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_S16P;
        const bool floats = format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_FLT;
        if (!floats && format != AV_SAMPLE_FMT_S16P && format != AV_SAMPLE_FMT_S16)
            return false;
        for (int i = 0; i < frame->nb_samples; ++i) {
            float loudest = 0;
            for (int c = 0; c < channels; ++c) {
                const int plane = planar ? c : 0;
                const int at = planar ? i : i * channels + c;
                const float v =
                    floats ? reinterpret_cast<const float *>(frame->extended_data[plane])[at]
                           : reinterpret_cast<const int16_t *>(frame->extended_data[plane])[at] / 32768.0f;
                loudest = std::max(loudest, std::abs(v));
            }
            levels.push_back(loudest);
        }
        return true;
    }

    const PaddingApi &ff;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = ff.av_packet_alloc();
    AVFrame *frame = ff.av_frame_alloc();
    std::deque<AVPacket *> tail;
    int samplesPerFrame = 0;
    int rate = 0;
};
} // namespace

std::optional<CodecPadding> untoldCodecPadding(const QString &path) {
    if (!path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
        return std::nullopt;
    const PaddingApi *api = LateFfmpeg::get(LateFfmpeg::Demuxing);
    if (!api)
        return std::nullopt;
    const PaddingApi &ff = *api;
    Probe p(ff);
    if (!p.packet || !p.frame ||
        ff.avformat_open_input(&p.format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0 ||
        ff.avformat_find_stream_info(p.format, nullptr) < 0)
        return std::nullopt;
    const AVCodec *decoder = nullptr;
    const int stream = ff.av_find_best_stream(p.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder || p.format->streams[stream]->codecpar->codec_id != AV_CODEC_ID_MP3)
        return std::nullopt;
    p.codec = ff.avcodec_alloc_context3(decoder);
    if (!p.codec || ff.avcodec_parameters_to_context(p.codec, p.format->streams[stream]->codecpar) < 0 ||
        ff.avcodec_open2(p.codec, decoder, nullptr) < 0)
        return std::nullopt;

    // Every frame is read (its number is the file's length); the first ones
    // are decoded at once, the last ones once the end is known.
    std::vector<float> head;
    qint64 frames = 0;
    while (ff.av_read_frame(p.format, p.packet) >= 0) {
        if (p.packet->stream_index != stream) {
            ff.av_packet_unref(p.packet);
            continue;
        }
        // A gapless header: the demuxer tells the decoder what to drop.
        if (frames == 0 && ff.av_packet_get_side_data(p.packet, AV_PKT_DATA_SKIP_SAMPLES, nullptr)) {
            ff.av_packet_unref(p.packet);
            return std::nullopt;
        }
        ++frames;
        if (frames <= kHeadFrames && !p.decode(p.packet, head)) {
            ff.av_packet_unref(p.packet);
            return std::nullopt;
        }
        AVPacket *kept = ff.av_packet_alloc();
        if (!kept || ff.av_packet_ref(kept, p.packet) < 0) {
            ff.av_packet_free(&kept);
            ff.av_packet_unref(p.packet);
            return std::nullopt;
        }
        p.tail.push_back(kept);
        if (p.tail.size() > size_t(kTailFrames)) {
            ff.av_packet_free(&p.tail.front());
            p.tail.pop_front();
        }
        ff.av_packet_unref(p.packet);
    }
    if (p.samplesPerFrame <= 0 || p.rate <= 0 || frames <= kHeadFrames)
        return std::nullopt;
    std::vector<float> end;
    ff.avcodec_flush_buffers(p.codec);
    for (AVPacket *packet : p.tail)
        if (!p.decode(packet, end))
            return std::nullopt;

    // At most two frames of padding and the decoder's delay at either end:
    // silence beyond that is the recording's own.
    const qint64 bound = 2 * qint64(p.samplesPerFrame) + kDecoderDelay;
    qint64 lead = 0;
    while (lead < qint64(head.size()) && lead < bound && head[size_t(lead)] < kQuiet)
        ++lead;
    qint64 trail = 0;
    // The frames decoded first after the flush may lack their reservoir: only
    // the last ones are read.
    const qint64 settled = std::min<qint64>(qint64(end.size()), 3 * qint64(p.samplesPerFrame));
    while (trail < settled && trail < bound && end[end.size() - 1 - size_t(trail)] < kQuiet)
        ++trail;
    const qint64 total = frames * p.samplesPerFrame;
    if ((lead == 0 && trail == 0) || total - trail <= lead)
        return std::nullopt;
    CodecPadding out;
    out.startSeconds = double(lead) / p.rate;
    out.endSeconds = trail > 0 ? double(total - trail) / p.rate : 0;
    return out;
}
