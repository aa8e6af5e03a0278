// The reciter tables' override file: hosts, folders and rows by index. An
// override never leaves a folder that climbs out of the downloads or a host
// that is not https.
#include "audio/readers_constants.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ReadersConstants::resetToBuiltIn();
    static const QList<ReaderInfo> builtIn =
        ReadersConstants::ayahReaderInfo() + ReadersConstants::surahReaderInfo();
    (void)ReadersConstants::applyOverrides(fuzzBytes(data, size));
    const QList<ReaderInfo> rows = ReadersConstants::ayahReaderInfo() + ReadersConstants::surahReaderInfo();
    if (rows.size() != builtIn.size())
        abort();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ReaderInfo &row = rows[i];
        // Only what an override changed is checked.
        if (row.readerNamePath != builtIn[i].readerNamePath &&
            !ReadersConstants::isSafeFolder(row.readerNamePath))
            abort();
        if (row.url != builtIn[i].url && !ReadersConstants::isSafeBaseUrl(row.url))
            abort();
        (void)ReadersConstants::surahStreamUrl(row, 114);
        (void)ReadersConstants::ayahFileName(row, 2, 255, 262);
    }
    return 0;
}
