#include "tools/screens/screen_catalogue.h"

#include "app/nuravo_app.h"
#include "widgets/feature_screens.h"

namespace {
QList<ScreenEntry> &table() {
    static QList<ScreenEntry> list;
    return list;
}
} // namespace

namespace ScreenCatalogue {

void add(ScreenEntry entry) {
    table().append(std::move(entry));
}

const QList<ScreenEntry> &entries() {
    return table();
}

const ScreenEntry *find(const QString &id) {
    for (const ScreenEntry &e : table())
        if (e.id == id)
            return &e;
    return nullptr;
}

QWidget *openKey(ScreenEnv &env, const QString &key) {
    QWidget *page = FeatureScreens::open(env.window, key);
    if (auto *host = qobject_cast<ScreenHost *>(page))
        return host->screen();
    return page;
}

} // namespace ScreenCatalogue
