#pragma once

#include "quran/data/quran_models.h"
#include "quran/presentation/controllers/observable.h"
#include "quran/presentation/controllers/quran_display_mode.h"

#include <QHash>
#include <QList>

// The observable state record of QuranCtrl.
struct QuranState {
    QList<QList<AyahModel>> pages; // 604 lists, ayahs by page
    QList<AyahModel> allAyahs;
    Observable<int> currentPageNumber{1};
    Observable<bool> isPlayExpanded{false};
    Observable<double> scaleFactor{1.0};
    Observable<double> baseScaleFactor{1.0};
    Observable<bool> isScaling{false};
    QHash<int, int> hizbQuarterByPage;
    Observable<int> fontsSelected{0};
    Observable<bool> isShowMenu{false};
    Observable<bool> isTajweedEnabled{false};
    Observable<QuranDisplayMode> displayMode{QuranDisplayMode::defaultMode};

    void close() {
        for (ObservableBase *o : std::initializer_list<ObservableBase *>{
                 &currentPageNumber, &isPlayExpanded, &scaleFactor, &baseScaleFactor, &isScaling,
                 &fontsSelected, &isShowMenu, &isTajweedEnabled, &displayMode})
            o->close();
    }
};
