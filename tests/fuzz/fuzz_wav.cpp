// WAV headers and sample views; rebuilding a header from what was read.
#include "core/recording/wav_util.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    if (const auto info = WavUtil::readHeader(bytes)) {
        (void)info->durationMs();
        if (const auto pcm = WavUtil::pcmOf(bytes, *info))
            (void)WavUtil::buildWav(info->channels, pcm->first(std::min<qsizetype>(pcm->size(), 4096)),
                                    int(std::min<quint32>(info->sampleRate, 0x7fffffff)), info->bitsPerSample);
    }
    if (size >= 12) {
        qint32 v[3];
        memcpy(v, data, sizeof v);
        (void)WavUtil::buildWav(v[0], QByteArrayView(bytes).sliced(12).first(std::min<qsizetype>(size - 12, 64)),
                                v[1], v[2]);
    }
    return 0;
}
