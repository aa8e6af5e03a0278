#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

// FFmpeg's libraries bring a hundred more with them; they are opened by the
// first caller that reads audio (off the UI thread), not with the program.
#define NURAVO_FFMPEG_FUNCTIONS(X)                                                                           \
    X(avutil, av_strerror)                                                                                   \
    X(avutil, av_frame_alloc)                                                                                \
    X(avutil, av_frame_free)                                                                                 \
    X(avutil, av_frame_unref)                                                                                \
    X(avutil, av_channel_layout_default)                                                                     \
    X(avcodec, av_packet_alloc)                                                                              \
    X(avcodec, av_packet_free)                                                                               \
    X(avcodec, av_packet_unref)                                                                              \
    X(avcodec, av_packet_ref)                                                                                \
    X(avcodec, av_packet_get_side_data)                                                                      \
    X(avcodec, avcodec_alloc_context3)                                                                       \
    X(avcodec, avcodec_free_context)                                                                         \
    X(avcodec, avcodec_parameters_to_context)                                                                \
    X(avcodec, avcodec_open2)                                                                                \
    X(avcodec, avcodec_send_packet)                                                                          \
    X(avcodec, avcodec_receive_frame)                                                                        \
    X(avcodec, avcodec_flush_buffers)                                                                        \
    X(avformat, avformat_open_input)                                                                         \
    X(avformat, avformat_close_input)                                                                        \
    X(avformat, avformat_find_stream_info)                                                                   \
    X(avformat, av_find_best_stream)                                                                         \
    X(avformat, av_read_frame)

// The resampler's functions, in a library of its own that only decoding needs.
#define NURAVO_SWRESAMPLE_FUNCTIONS(X)                                                                       \
    X(swresample, swr_alloc_set_opts2)                                                                       \
    X(swresample, swr_free)                                                                                  \
    X(swresample, swr_init)                                                                                  \
    X(swresample, swr_get_out_samples)                                                                       \
    X(swresample, swr_convert)

// FFmpeg's functions by their own names: ff.avcodec_open2(...).
struct LateFfmpeg {
#define NURAVO_FFMPEG_MEMBER(lib, fn) decltype(&::fn) fn = nullptr;
    NURAVO_FFMPEG_FUNCTIONS(NURAVO_FFMPEG_MEMBER)
    NURAVO_SWRESAMPLE_FUNCTIONS(NURAVO_FFMPEG_MEMBER)
#undef NURAVO_FFMPEG_MEMBER

    enum Need { Demuxing, WithResampler };
    // The table, opened and resolved once for the process from any thread;
    // null when a library the need takes is missing (said once in the log).
    static const LateFfmpeg *get(Need need);
};
