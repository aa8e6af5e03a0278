#pragma once

#include "quran_text_models.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// Where QuranCtrl gets the mushaf text and the surah names. A failed load
// throws (std::exception); the controller logs it.
class QuranTextSource {
public:
    virtual ~QuranTextSource() = default;
    virtual QCoro::Task<QList<SurahModel>> loadSurahs() = 0;
    virtual QCoro::Task<QList<SurahNamesModel>> loadSurahNames() = 0;

    // The source a new QuranCtrl uses when none is given (the packaged data
    // files; tests install a source of their own).
    static std::shared_ptr<QuranTextSource> makeDefault();
    static void setDefaultFactory(std::function<std::shared_ptr<QuranTextSource>()> factory);
};
