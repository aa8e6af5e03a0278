#pragma once

#include "core/recording/recording.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

class PreferenceStore;
class RecordingStore;

// One reciter of the save-recitation sheet.
struct SavedReciter {
    QString name;         // display name (Arabic)
    QString ayahFolder;   // folder on the per-ayah audio host
    QString surahBaseUrl; // whole-surah host, ending in "/"; empty when none
    QString surahPath;    // the reciter's path under it, ending in "/"
    // The per-ayah host, ending in "/"; empty: the kAyahHostKey preference's "/data/".
    QString ayahBaseUrl;
    // The host names ayah files by running number (N.mp3) instead of SSSAAA.mp3.
    bool ayahByNumber = false;
    QString nameEn; // display name in English ("": none known)
};

// Downloads one ayah or a whole surah by a reciter as MP3 into
// "saved_recitations" of the documents folder and lists it in the recordings
// store as a "saved" recording. Only https sources are fetched.
class SavedReciterService {
  public:
    // Preference holding the per-ayah audio host (https), e.g. a mirror.
    static constexpr const char *kAyahHostKey = "saved_reciter_ayah_host";
    static constexpr const char *kDefaultAyahHost = "https://everyayah.com";

    // Defaults: the application's stores and "saved_recitations" beside
    // the recordings folder (the application-data folder).
    explicit SavedReciterService(RecordingStore *store = nullptr, PreferenceStore *prefs = nullptr,
                                 const QString &folder = {});
    void setTimeouts(std::chrono::milliseconds headers, std::chrono::milliseconds stall);

    QCoro::Task<std::optional<Recording>> saveAyah(const SavedReciter &reciter, int surah, int ayah,
                                                   const QString &surahName);
    // nullopt without a request when the reciter has no whole-surah source.
    QCoro::Task<std::optional<Recording>> saveSurah(const SavedReciter &reciter, int surah,
                                                    const QString &surahName);

    QString folder() const { return m_folder; }
    static QString _pad3(int n);
    // The ayah's number in the whole mushaf (1..6236); 0 for no such ayah.
    static int runningNumber(int surah, int ayah);
    static QString _slug(const QString &text);

  private:
    QCoro::Task<std::optional<Recording>> _download(int ayah, QString fileName, QString reciterName,
                                                    int surah, QString surahName, QString title, QString url);
    QCoro::Task<bool> fetch(const QString &url, const QString &partPath);

    RecordingStore *m_store;
    PreferenceStore *m_prefs;
    QString m_folder;
    std::chrono::milliseconds m_headerTimeout{20000};
    std::chrono::milliseconds m_stallTimeout{30000};
};
