#pragma once

// The mushaf text as the controllers read it. Kept to the fields the
// controllers use until the data engine's own models take their place.

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

struct AyahModel {
    int ayahUQNumber = 0;
    int ayahNumber = 0;
    QString text;
    QString ayaTextEmlaey;
    int juz = 0;
    int page = 0;
    std::optional<int> hizbQuarter;
    int surahNumber = 0;
    QString arabicName;
    QString englishName;
    QJsonValue sajda = false;

    static const AyahModel &empty() {
        static const AyahModel e;
        return e;
    }
    bool isEmpty() const { return ayahUQNumber == 0; }
};

struct SurahModel {
    int surahNumber = 0;
    QString arabicName;
    QString englishName;
    QList<AyahModel> ayahs;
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
};
