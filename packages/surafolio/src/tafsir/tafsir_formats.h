#pragma once

#include "service/surafolio_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// One row of an array-format file: the passage of one ayah.
struct TafsirTableData {
    int id = 0;
    int surahNum = 0;
    int ayahNum = 0;
    QString tafsirText;
    int pageNum = 0;

    bool operator==(const TafsirTableData &) const = default;
    QString toString() const;
    // Every member required with its type; throws SurafolioDataError.
    static TafsirTableData fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
};
size_t qHash(const TafsirTableData &row, size_t seed = 0);

// One keyed-format entry; text may hold footnote references and tags.
struct TranslationModel {
    QString surahAyah;
    QString text;
    QMap<QString, QString> footnotes;

    bool operator==(const TranslationModel &) const = default;
    static TranslationModel fromJson(const QString &key, const QJsonObject &o);
    QJsonObject toJson() const;
    int surahNumber() const;
    int ayahNumber() const;
    QString cleanText() const;
    QStringList footnoteNumbers() const;
    // (position among the references, (id, cleaned footnote)).
    QList<QPair<int, QPair<QString, QString>>> orderedFootnotesWithNumbers() const;
    // Footnotes no reference in the text points at (a source that gives an
    // ayah's notes as one text), as they are, in id order.
    QStringList unreferencedFootnotes() const;
};

namespace TafsirFormats {
// Largest text a tafsir file may decode to; anything bigger is refused.
constexpr qsizetype kMaxTextBytes = 192 * 1024 * 1024;

// "s:a" with s in 1..114 and a in 1..286; false for anything else.
bool parseAyahKey(const QString &key, int *surah, int *ayah);
// Gunzip when the bytes start with the gzip signature, then UTF-8.
// Throws SurafolioDataError on a broken stream, bad UTF-8 or an oversize text.
QString decodeBytesToText(const QByteArray &bytes);

// Array format: a JSON array of rows, numbers range-checked. Throws.
QList<TafsirTableData> parseArrayFormat(const QString &text);
// Keyed format, standard or passage variant, sorted by surah then ayah.
// Keys that are not an ayah key are skipped. Throws when the top level is
// not an object or a member has the wrong types.
QList<TranslationModel> parseKeyedFormat(const QString &text, bool *standardVariant = nullptr);
} // namespace TafsirFormats
