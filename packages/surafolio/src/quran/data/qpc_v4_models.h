#pragma once

#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class GzipJsonAssetService;

enum class QpcV4LineType { surahName, basmallah, ayah };

struct QpcV4AyahInfoLine {
    int pageNumber = 0;
    int lineNumber = 0;
    QpcV4LineType lineType = QpcV4LineType::ayah;
    bool isCentered = false;
    std::optional<int> surahNumber;
    std::optional<int> firstWordId;
    std::optional<int> lastWordId;

    // Throws SurafolioDataError ("Unsupported line_type: ...").
    static QpcV4AyahInfoLine fromJson(const QJsonObject &json);
};

struct QpcV4Word {
    int id = 0;
    int surah = 0;
    int ayah = 0;
    int word = 0;
    QString text;

    static QpcV4Word fromJson(const QJsonObject &json);
};

// Words by id and lines by page, as read from the two layout files.
class QpcV4AssetsStore {
  public:
    // A line spans at most this many words (the printed pages hold 16).
    static constexpr int kMaxWordsInLine = 200;
    // The word under an id, or nullptr.
    const QpcV4Word *word(int id) const {
        return id > 0 && size_t(id) < m_words.size() && m_words[size_t(id)].id == id ? &m_words[size_t(id)]
                                                                                     : nullptr;
    }
    void insertWord(QpcV4Word word);
    int wordCount() const { return m_wordCount; }

    // The page's lines in ascending line number (empty when none).
    const QList<QpcV4AyahInfoLine> &lines(int pageNumber) const;
    QHash<int, QList<QpcV4AyahInfoLine>> linesByPage;

    // Builds the store from the two parsed files (throws SurafolioDataError,
    // also when an id, page, surah or line span is out of range).
    static std::shared_ptr<const QpcV4AssetsStore> fromJson(const QJsonValue &lines, const QJsonValue &words);
    // The same with the word file as its UTF-8 text, read without a JSON tree.
    static std::shared_ptr<const QpcV4AssetsStore> fromData(const QJsonValue &lines,
                                                            const QByteArray &wordsUtf8);

  private:
    static std::shared_ptr<QpcV4AssetsStore> withLines(const QJsonValue &lines);
    static std::shared_ptr<const QpcV4AssetsStore> withWords(std::shared_ptr<QpcV4AssetsStore> store,
                                                             QList<QpcV4Word> parsed);
    std::vector<QpcV4Word> m_words; // indexed by id; ids run consecutively
    int m_wordCount = 0;
};

using QpcV4StorePtr = std::shared_ptr<const QpcV4AssetsStore>;

class QpcV4AssetsLoader {
  public:
    static constexpr const char *kAyahInfoAsset = "packages/surafolio/assets/jsons/qpc_v4_ayah_info.json.gz";
    static constexpr const char *kWordsAsset = "packages/surafolio/assets/jsons/qpc-v4.json.gz";

    // Reads both files (worker threads) and builds the store.
    static QFuture<QpcV4StorePtr> load(GzipJsonAssetService *loader = nullptr);
};
