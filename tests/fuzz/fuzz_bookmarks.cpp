// One stored bookmark.
#include "bookmark_model.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QString error;
    if (const auto b = BookmarkModel::fromJsonText(QString::fromUtf8(fuzzBytes(data, size)), &error))
        (void)BookmarkModel::fromJsonText(b->toJsonText());
    return 0;
}
