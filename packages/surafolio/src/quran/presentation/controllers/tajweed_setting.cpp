#include "quran/presentation/controllers/tajweed_setting.h"

#include "quran/presentation/controllers/controller_registry.h"
#include "quran/presentation/controllers/quran_ctrl.h"

#include <QPointer>

namespace {
QPointer<TajweedSetting> &slot() {
    static QPointer<TajweedSetting> setting;
    return setting;
}
} // namespace

void TajweedSetting::install(TajweedSetting *setting) {
    slot() = setting;
    if (QuranCtrl *quran = ControllerRegistry::instance().peek<QuranCtrl>())
        quran->followTajweed();
}

TajweedSetting *TajweedSetting::installed() {
    return slot();
}
