// Voice alias files (packaged, downloaded or cached).
#include "fuzz_support.h"
#include "voice_aliases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    AliasTable table;
    (void)VoiceAliases::mergeInto(table, fuzzBytes(data, size));
    (void)VoiceAliases::mergeInto(table, fuzzBytes(data, size));
    return 0;
}
