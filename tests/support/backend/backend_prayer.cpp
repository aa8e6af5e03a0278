// Overpass interpreters for the nearby-mosques screen: one per name under
// "/overpass/<name>/api/interpreter" (and the longer path one of the public
// interpreters uses).
#include "tests/support/backend/test_backend.h"

void TestBackend::installPrayerRoutes() {
    const auto handler = [this](const BackendRequest &r) {
        const auto it = overpassReplies.constFind(r.params.value("name"));
        if (it != overpassReplies.constEnd())
            return *it;
        return BackendReply::json(overpassDefault);
    };
    route("POST", "/overpass/:name/api/interpreter", Access::Public, handler);
    route("POST", "/overpass/:name/osm/tools/overpass/api/interpreter", Access::Public, handler);
}
