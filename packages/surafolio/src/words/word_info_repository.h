#pragma once

#include "words/word_info_models.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lcWordInfo)

// Where word-study archives come from: the archive of a kind is tried at a
// release download first, then at a generic package registry.
struct WordStudyMirrors {
    QString releaseBase; // + "/releases/download/" + folder + "/" + archive
    QString packageBase; // + "/packages/generic/" + folder + "/1.0.0/" + archive
    qint64 minArchiveBytes = 51200;
    // Where the data sets are kept; unset: the package's own data folder.
    std::function<QString()> documentsDirectory;
    // Where an older build kept them; a kind recorded as downloaded is moved
    // from there. Unset: the user's Documents when documentsDirectory is
    // unset too.
    std::function<QString()> legacyDocumentsDirectory;
    // The process-wide settings (tests point them at the loopback backend).
    static WordStudyMirrors &current();
    // A base to download from is set (none is published).
    bool hasSource() const { return !releaseBase.isEmpty() || !packageBase.isEmpty(); }
    QStringList urlsFor(const QString &folder, const QString &archive) const;
    QString documents() const;
    QString legacyDocuments() const;
};

// The word-study data sets on the device: downloads, the per-kind index of
// surah files and the surahs read so far.
class WordInfoRepository {
  public:
    static constexpr auto kDownloadedKey = "word_info_downloaded_kinds";

    explicit WordInfoRepository(WordStudyMirrors mirrors = WordStudyMirrors::current());

    // The stored mark, re-checked once per run against the folder: a kind
    // whose folder is gone or holds no surah file counts as not downloaded.
    bool isKindDownloaded(WordInfoKind kind);
    // Gives why it failed, as the user is told it in the interface language
    // (empty on success): no mirror delivered, or nothing was unpacked.
    // Failures are messages, not exceptions, so they never unwind through
    // several suspended coroutines.
    QCoro::Task<QString> downloadKind(WordInfoKind kind, std::function<void(double percent)> onProgress);
    // Nothing when the kind is not downloaded, the surah has no file or the
    // word no entry; an unreadable or damaged surah file throws.
    QCoro::Task<std::optional<QiraatWordInfo>> getWordInfo(WordInfoKind kind, WordRef ref);
    std::optional<QiraatWordInfo> getRecitationWordInfoSync(const WordRef &ref) const;
    // True when this call loaded the surah's readings.
    QCoro::Task<bool> prewarmRecitationsSurah(int surah);

    // The data sets can be downloaded in this build.
    bool hasSource() const { return _mirrors.hasSource(); }
    QString folderPath(WordInfoKind kind) const;
    QString archivePath(WordInfoKind kind) const;
    int fileReads() const { return _fileReads; }

  private:
    struct KindState {
        std::map<int, QiraatSurahWords> loaded;
        QSet<int> loading;
        QHash<int, QString> index;
        bool indexed = false;
        bool verified = false;
    };
    QSet<QString> storedKinds() const;
    void storeKinds(const QSet<QString> &kinds);
    void buildIndex(WordInfoKind kind);
    const QiraatSurahWords *loadSurah(WordInfoKind kind, int surah);

    WordStudyMirrors _mirrors;
    std::map<WordInfoKind, KindState> _kinds;
    int _fileReads = 0;
};
