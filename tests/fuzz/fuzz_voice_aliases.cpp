// Voice alias files (packaged, downloaded or cached).
#include "core/voice/voice_aliases.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    AliasTable table;
    (void)VoiceAliases::mergeInto(table, fuzzBytes(data, size));
    (void)VoiceAliases::mergeInto(table, fuzzBytes(data, size));
    return 0;
}
