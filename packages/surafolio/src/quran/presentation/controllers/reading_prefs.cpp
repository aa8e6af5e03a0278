#include "quran/presentation/controllers/reading_prefs.h"

#include "quran/presentation/controllers/controller_registry.h"
#include "quran/presentation/controllers/quran_ctrl.h"

#include <QPointer>

namespace {
QPointer<ReadingPrefs> &slot() {
    static QPointer<ReadingPrefs> prefs;
    return prefs;
}
} // namespace

void ReadingPrefs::install(ReadingPrefs *prefs) {
    slot() = prefs;
    if (QuranCtrl *quran = ControllerRegistry::instance().peek<QuranCtrl>())
        quran->followReadingPrefs();
}

ReadingPrefs *ReadingPrefs::installed() {
    return slot();
}
