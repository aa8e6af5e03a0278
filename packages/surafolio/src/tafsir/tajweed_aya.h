#pragma once

#include <memory>

#include "tafsir/sura_json_files_service.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <optional>

// The tajweed note of one ayah.
struct TajweedAyahInfo {
    int ayahNumber = 0;
    QString content;

    static TajweedAyahInfo fromJson(const QJsonObject &o);
};

// The notes of one surah by ayah number.
struct TajweedSurahAyahs {
    QHash<int, TajweedAyahInfo> ayahs;

    static TajweedSurahAyahs fromJson(const QJsonArray &array);
    std::optional<TajweedAyahInfo> lookup(int ayahNumber) const;
};

// Availability, download and per-surah loading of the tajweed notes, each
// surah read once and then kept for the rest of the run.
class TajweedAyaRepository {
  public:
    explicit TajweedAyaRepository(SuraJsonFilesService::Settings settings);
    static SuraJsonFilesService::Settings defaultSettings();

    bool isDownloaded() const { return m_files.isEnabled(); }
    // The notes can be downloaded in this build.
    bool hasSource() const { return !m_files.settings().mirrors.isEmpty(); }
    QCoro::Task<void> download(std::function<void(double percent)> onProgress);
    QCoro::Task<std::optional<TajweedAyahInfo>> getAyahInfo(int ayahNumber, int surahNumber);
    QCoro::Task<void> prewarmSurah(int surahNumber);
    bool isCached(int surahNumber) const { return m_cache.contains(surahNumber); }
    SuraJsonFilesService &filesService() { return m_files; }

  private:
    QCoro::Task<std::optional<TajweedSurahAyahs>> ensureSurahLoaded(int surahNumber);

    SuraJsonFilesService m_files;
    QHash<int, TajweedSurahAyahs> m_cache;
    QSet<int> m_prewarming;
    // Loads resume after their read; they touch nothing once the repository is gone.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

// Drives the notes' download and tells the views on two channels:
// "tajweed_download" (download state) and "tajweed_data" (notes readable).
class TajweedAyaCtrl : public QObject {
    Q_OBJECT
  public:
    explicit TajweedAyaCtrl(SuraJsonFilesService::Settings settings = TajweedAyaRepository::defaultSettings(),
                            QObject *parent = nullptr);
    static TajweedAyaCtrl &instance();
    static void setInstance(TajweedAyaCtrl *ctrl);

    bool isAvailable() const { return m_repository.isDownloaded(); }
    bool hasSource() const { return m_repository.hasSource(); }
    bool isPreparing() const { return m_preparing; }
    bool isDownloading() const { return m_downloading; }
    double downloadProgress() const { return m_progress; }
    // Why the last download failed, in the interface language; empty once
    // another one starts or when none failed.
    QString downloadFailure() const { return m_failure; }

    // Returns at once while a download runs; rethrows a failure after the
    // state has been reset.
    QCoro::Task<void> download();
    QCoro::Task<void> prewarmSurah(int surahNumber);
    QCoro::Task<std::optional<TajweedAyahInfo>> getAyahInfo(int ayahNumber, int surahNumber);
    TajweedAyaRepository &repository() { return m_repository; }

  signals:
    void updated(const QString &channel);

  private:
    TajweedAyaRepository m_repository;
    bool m_preparing = false;
    bool m_downloading = false;
    double m_progress = 0;
    QString m_failure;
};
