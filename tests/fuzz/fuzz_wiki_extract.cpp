// The encyclopedia's answer to a knowledge article's query: one page with
// its plain-text extract, or why there is none.
#include "core/devotions/knowledge_online.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto result = WikiExtract::parse(fuzzBytes(data, size));
    // Accepted: a text with something to read and no negative revision.
    if (const auto *article = std::get_if<WikiExtract::Article>(&result))
        if (article->text.trimmed().isEmpty() || article->revision < 0)
            abort();
    return 0;
}
