#pragma once

#include "quran/data/quran_models.h"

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
    // Whether the packaged page layout belongs to this text (it is loaded
    // after the text when the page fonts are chosen).
    virtual bool hasPageLayout() const { return true; }
    // The plain (imla'i) spelling of every ayah in running order, or an
    // empty list when this source has none.
    virtual QCoro::Task<QStringList> loadImlaei() { co_return QStringList{}; }

    // The source a new QuranCtrl uses when none is given: the packaged data
    // files read by the text model (tests install a source of their own).
    static std::shared_ptr<QuranTextSource> makeDefault();
    static void setDefaultFactory(std::function<std::shared_ptr<QuranTextSource>()> factory);
};
