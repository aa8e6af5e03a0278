#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// A downloadable data set of one JSON file per surah, packed in one zip
// archive. Once unpacked, the files are found by name anywhere below the
// unpack folder and read on demand.
class SuraJsonFilesService {
  public:
    struct Settings {
        QString availabilityKey;
        QString archiveFileName;
        QString unpackFolderName;
        QStringList mirrors;
        qint64 minArchiveBytes = 0;
        QString logLabel;
        // Empty: the platform documents folder.
        QString documentsDirectory;
    };

    explicit SuraJsonFilesService(Settings settings);

    const Settings &settings() const { return m_settings; }
    bool isEnabled() const;
    // The surah's file when it is a JSON array; none when the set is not
    // available, has no file for the surah or the file holds no array.
    // Throws std::runtime_error when the file cannot be read or decoded.
    QCoro::Task<std::optional<QJsonArray>> loadSurahJsonList(int surah);
    // Downloads and unpacks the set when it is not available yet; throws
    // std::runtime_error on failure, the flag left unset.
    QCoro::Task<void> downloadAndEnable(std::function<void(double percent)> onProgress);

    QString documentsDirectory() const;
    QString archivePath() const;
    QString unpackPath() const;
    // Surah number of a file named "sura_" + three digits + ".json", else 0.
    static int surahOfFileName(const QString &fileName);
    static QString noFilesMessage();

  private:
    void buildIndex();

    Settings m_settings;
    QHash<int, QString> m_index;
    bool m_indexed = false;
};
