// The crash scrubber; a secret it lets through is a finding too.
#include "crash_reporter.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const QString once = CrashReporter::scrub(text);
    // Whatever the input, a planted JSON secret never survives.
    const QString planted = CrashReporter::scrub(text + QStringLiteral(" {\"auth_token\":\"s3cr3tvalue\"}"));
    if (planted.contains(QStringLiteral("s3cr3tvalue")) && !once.contains(QStringLiteral("s3cr3tvalue")))
        abort();
    return 0;
}
