#pragma once

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <optional>

// One word of the mushaf; wordNumber 0 stands for the whole ayah.
struct WordRef {
    int surahNumber = 0;
    int ayahNumber = 0;
    int wordNumber = 0;
    bool operator==(const WordRef &o) const = default;
};

inline size_t qHash(const WordRef &w, size_t seed = 0) {
    return qHashMulti(seed, w.surahNumber, w.ayahNumber, w.wordNumber);
}

// The three word-study data sets, in the order of the study sheet's tabs.
enum class WordInfoKind { recitations, tasreef, eerab };

inline constexpr WordInfoKind kWordInfoKinds[] = {WordInfoKind::recitations, WordInfoKind::tasreef,
                                                  WordInfoKind::eerab};

struct WordInfoKindConfig {
    QString name;        // as stored and logged
    QString archiveFile; // e.g. "word_qeraat.zip"
    QString folder;      // e.g. "word_qeraat"
    static WordInfoKindConfig of(WordInfoKind kind);
};

struct QiraatWordInfo {
    int wordNumber = 0;
    QString word;
    QString content;
    bool hasKhilaf = false;
};

struct QiraatAyahWords {
    int ayahNumber = 0;
    QList<QiraatWordInfo> words; // file order
    std::optional<QiraatWordInfo> wordByNumber(int n) const;
};

struct QiraatSurahWords {
    QMap<int, QiraatAyahWords> ayahs;
    std::optional<QiraatWordInfo> lookup(const WordRef &ref) const;
    // Reads one surah file's top-level list; elements of other shapes are skipped.
    static QiraatSurahWords fromJson(const QJsonArray &list);
};

// "sura_" + three digits + ".json", exactly; the surah number or nothing.
std::optional<int> suraFileNumber(const QString &fileName);
