#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// One ayah of the mushaf text; immutable after loading.
struct AyahModel {
    int ayahUQNumber = 0; // running number 1..6236
    int ayahNumber = 0;   // number within its surah
    QString text;
    QString ayaTextEmlaey; // plain spelling, used by search
    int juz = 0;
    int page = 0;
    std::optional<int> hizbQuarter;
    int surahNumber = 0;
    QString arabicName;
    QString englishName;
    QJsonValue sajda; // stored unchanged: false, true or {recommended, obligatory}

    bool isEmpty() const { return ayahUQNumber == 0; }
    // The ayah with every number 0 and every text empty.
    static const AyahModel &empty();
};

struct SurahModel {
    int surahNumber = 0;
    QString arabicName;
    QString englishName;
    QList<AyahModel> ayahs;

    // The surahs under "data" then "surahs" of the mushaf text file, read
    // straight from its UTF-8 text. Throws SurafolioDataError when the text
    // is no JSON, a required member is missing, mistyped or out of range.
    static QList<SurahModel> listFromQuranText(QByteArrayView utf8, const QString &assetPath);
};

struct SurahNamesModel {
    int number = 0;
    QString name;
    QString englishName;
    QString revelationType;
    int ayahsNumber = 0;
    QString surahInfo;
    QString surahInfoFromBook;
    QString surahNames;
    QString surahNamesFromBook;

    static SurahNamesModel fromJson(const QJsonObject &json);
};

struct SurahResponseModel {
    QList<SurahNamesModel> surahs;

    static SurahResponseModel fromJson(const QJsonObject &json);
};

// Ayah key = surah × 1000 + ayah; word key = surah × 1000000 + ayah × 1000 + word.
constexpr int ayahKey(int surah, int ayah) {
    return surah * 1000 + ayah;
}
constexpr qint64 wordKey(int surah, int ayah, int word) {
    return qint64(surah) * 1000000 + qint64(ayah) * 1000 + word;
}
constexpr int kQuranPageCount = 604;
constexpr int kSurahCount = 114;
constexpr int kAyahCount = 6236;
constexpr int kMaxAyahsInSurah = 286;
