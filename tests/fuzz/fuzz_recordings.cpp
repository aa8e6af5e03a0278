// The stored (and synced) recordings list.
#include "core/recording/recording.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int skipped = 0;
    const QList<Recording> list = Recording::decodeList(QString::fromUtf8(fuzzBytes(data, size)), &skipped);
    (void)Recording::decodeList(Recording::encodeList(list));
    return 0;
}
