#pragma once

#include "quran/presentation/controllers/controller_registry.h"
#include "quran/presentation/controllers/quran_text_source.h"

#include "core/utils/internet_connection.h"
#include "preference_store.h"

#include <QFuture>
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
    bool hasPageLayout() const override { return false; }
    QCoro::Task<QStringList> loadImlaei() override;

    QList<SurahModel> surahs;
    QList<SurahNamesModel> names;
    QStringList imlaei; // plain spelling in running order; none when empty
    bool failImlaei = false;
    QFuture<void> imlaeiGate; // when valid, the plain text arrives once it finishes
    bool failText = false;
    int textLoads = 0;
};

struct FakeConnectivityMonitor : ConnectivityMonitor {
    QStringList checkConnectivity() override { return {QStringLiteral("wifi")}; }
};

// A fresh box in a temporary folder installed as the package's box, a quiet
// connectivity service, and a registry emptied before and after each test.
class BoxFixture {
  public:
    BoxFixture();
    ~BoxFixture();
    PreferenceStore &box() { return *m_box; }

  private:
    QTemporaryDir m_dir;
    std::unique_ptr<PreferenceStore> m_box;
    FakeConnectivityMonitor m_monitor;
    InternetConnectionService m_net{&m_monitor};
    std::unique_ptr<InternetConnectionController> m_netCtrl;
};
