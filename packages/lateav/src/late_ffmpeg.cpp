#include "late_ffmpeg.h"

#include "late_library.h"

#include <QLoggingCategory>

#include <mutex>

Q_LOGGING_CATEGORY(lcLateFfmpeg, "nuravo.ffmpeg")

const LateFfmpeg *LateFfmpeg::get(Need need) {
    static LateLibrary avutil("avutil", LIBAVUTIL_VERSION_MAJOR);
    static LateLibrary avcodec("avcodec", LIBAVCODEC_VERSION_MAJOR);
    static LateLibrary avformat("avformat", LIBAVFORMAT_VERSION_MAJOR);
    static LateLibrary swresample("swresample", LIBSWRESAMPLE_VERSION_MAJOR);
    static LateFfmpeg api;
    static bool demuxing = false, resampling = false;
    static std::once_flag once, resamplerOnce;
    std::call_once(once, [] {
        bool ok = true;
#define NURAVO_FFMPEG_RESOLVE(lib, fn) ok = ok && LATE_RESOLVE(lib, api, fn);
        NURAVO_FFMPEG_FUNCTIONS(NURAVO_FFMPEG_RESOLVE)
        demuxing = ok;
        if (!ok)
            qCWarning(lcLateFfmpeg) << "FFmpeg could not be opened:" << avutil.errorString()
                                    << avcodec.errorString() << avformat.errorString();
    });
    if (!demuxing)
        return nullptr;
    if (need == Demuxing)
        return &api;
    std::call_once(resamplerOnce, [] {
        bool ok = true;
        NURAVO_SWRESAMPLE_FUNCTIONS(NURAVO_FFMPEG_RESOLVE)
#undef NURAVO_FFMPEG_RESOLVE
        resampling = ok;
        if (!ok)
            qCWarning(lcLateFfmpeg) << "FFmpeg's resampler could not be opened:" << swresample.errorString();
    });
    return resampling ? &api : nullptr;
}
