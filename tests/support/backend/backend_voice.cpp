// The served voice-alias file and the reports of learned pairs.
#include "tests/support/backend/test_backend.h"

void TestBackend::installVoiceRoutes() {
    route("GET", "/voice/aliases.json", Access::Public, [this](const BackendRequest &) {
        BackendReply r;
        r.body = voiceAliasesFile;
        return r;
    });
    route("POST", "/api/voice/aliases/report", Access::Public, [this](const BackendRequest &r) {
        const QJsonObject in = r.json.toObject();
        if (in.value("meant").toString().isEmpty() || in.value("heard").toString().isEmpty())
            return BackendReply::error(422, "meant and heard are required");
        voiceAliasReports.append(in);
        return BackendReply::json({{"ok", true}});
    });
}
