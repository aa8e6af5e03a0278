// Crash reports as the reporter builds and queues them: the message, the
// stack (its own top frame found), the kind and the context, each scrubbed
// of personal data, written as the report's JSON and kept in the queue.
// Input: the four texts, separated by NUL bytes. A secret the scrubber lets
// through, or a report that is not the expected JSON, is a finding.
#include "core/crash/crash_reporter.h"
#include "preference_store.h"
#include "tests/fuzz/fuzz_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzApplication<QCoreApplication>();
    return 0;
}

namespace {
const QString kSecret = QStringLiteral("s3cr3tvalue");
const QStringList kMembers{"message", "kind", "platform", "location", "stack", "app_version", "os_version"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QTemporaryDir dir;
    static PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.sqlite")));
    static CrashReporter *reporter = [] {
        auto *r = new CrashReporter(&prefs);
        r->setOwnFramePrefix(QStringLiteral("nuravo"));
        return r;
    }();
    const QStringList parts = QString::fromUtf8(fuzzBytes(data, size)).split(QChar(0));
    const QString error = parts.value(0), stack = parts.value(1), kind = parts.value(2),
                  context = parts.value(3);
    // Whatever the input, a planted JSON secret never survives.
    const QString once = CrashReporter::scrub(error);
    const QString planted =
        CrashReporter::scrub(error + QStringLiteral(" {\"auth_token\":\"") + kSecret + "\"}");
    if (planted.contains(kSecret) && !once.contains(kSecret))
        abort();

    const bool cleanInput = !(error + stack + kind + context).contains(kSecret);
    reporter->enqueueNow(error + QStringLiteral(" password=") + kSecret,
                         stack + QStringLiteral("\n#1 nuravo Bearer ") + kSecret + QStringLiteral("abcdef"),
                         kind, context);
    const QStringList queue = reporter->queue();
    if (queue.isEmpty() || queue.size() > CrashReporter::kQueueCap)
        abort();
    const QJsonDocument doc = QJsonDocument::fromJson(queue.last().toUtf8());
    if (!doc.isObject() || doc.object().keys().size() != kMembers.size())
        abort();
    for (const QString &member : kMembers)
        if (!doc.object().contains(member))
            abort();
    if (cleanInput && queue.last().contains(kSecret))
        abort();
    return 0;
}
