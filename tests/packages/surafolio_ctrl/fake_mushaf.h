#pragma once

#include "controller_registry.h"
#include "quran_text_source.h"

#include "preference_store.h"

#include <QTemporaryDir>

#include <memory>

// A generated mushaf with the real shape: 114 surahs with their ayah counts
// (6236 ayahs), 604 pages, 30 juz and 240 hizb quarters spread evenly,
// plain-spelling texts from a small vocabulary.
QList<SurahModel> makeFakeMushaf();
QList<SurahNamesModel> makeFakeSurahNames();
QString fakeArabicName(int surah);
QString fakeEnglishName(int surah);

class FakeTextSource : public QuranTextSource {
public:
    explicit FakeTextSource(QList<SurahModel> surahs = makeFakeMushaf(),
                            QList<SurahNamesModel> names = makeFakeSurahNames())
        : surahs(std::move(surahs)), names(std::move(names)) {}
    QCoro::Task<QList<SurahModel>> loadSurahs() override;
    QCoro::Task<QList<SurahNamesModel>> loadSurahNames() override;

    QList<SurahModel> surahs;
    QList<SurahNamesModel> names;
    bool failText = false;
    int textLoads = 0;
};

// A fresh box in a temporary folder, installed as the package's box, and a
// registry emptied before and after each test.
class BoxFixture {
public:
    BoxFixture();
    ~BoxFixture();
    PreferenceStore &box() { return *m_box; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PreferenceStore> m_box;
};
