#pragma once

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <optional>

class GzipJsonAssetService;

// Reads the two text data files and keeps the last page and the bookmarks
// in the package's box.
class QuranRepository {
  public:
    static constexpr const char *kQuranTextAsset = "packages/surafolio/assets/jsons/quranV4.json.gz";
    static constexpr const char *kSurahNamesAsset = "packages/surafolio/assets/jsons/surahs_name.json.gz";
    // Tanzil Simple 1.1, ayah texts unchanged, its notice inside.
    static constexpr const char *kImlaeiTextAsset = "packages/surafolio/assets/imlaei/quran_imlaei.json.gz";

    // nullptr: the process-wide service.
    explicit QuranRepository(GzipJsonAssetService *loader = nullptr);

    // The list under "data" then "surahs" of the mushaf text file.
    QFuture<QJsonArray> getQuranDataV3() const;
    // The mushaf text file's UTF-8 text, and the same decoded once more from
    // the packaged file (its disk copy dropped).
    QFuture<QByteArray> getQuranTextUtf8() const;
    QByteArray reloadQuranTextUtf8() const;
    // The whole surah names file.
    QFuture<QJsonObject> getSurahs() const;
    // The plain-spelling texts in running order; throws SurafolioDataError
    // (through the future) unless the file holds 114 lists of texts.
    QFuture<QStringList> getImlaeiText() const;

    // Bookmark records as JSON objects (the bookmark model reads them).
    // Elements may be objects or texts holding an object; any other element
    // makes the whole list empty (logged as "Error parsing bookmarks: ...").
    QList<QJsonObject> getBookmarks() const;
    void saveBookmarks(const QList<QJsonObject> &bookmarks) const;

  private:
    GzipJsonAssetService *m_loader;
};
