#pragma once

#include "tafsir/tafsir_formats.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

enum class TafsirFileType { json };
QString toString(TafsirFileType type);

// One catalogue row. Its position in the catalogue is its identity.
struct TafsirNameModel {
    QString name;
    QString fileName;
    QString bookName;
    QString databaseName;
    bool isCustom = false;
    bool isKeyedFormat = false;
    // A tafsir (of its language) has a type; a plain translation has none.
    std::optional<TafsirFileType> type;
    // The language of the row's text (an ISO 639-1 code); empty for a custom
    // row, whose stored form does not say it.
    QString language;

    bool operator==(const TafsirNameModel &) const = default;
    // Throws SurafolioDataError when a text member is missing or not text.
    static TafsirNameModel fromJson(const QJsonObject &o);
    QJsonObject toJson() const;

    // Local file in the documents folder, and the file name on the mirrors.
    QString localFileName() const;
    QString remoteFileName() const;
};

// A user-supplied tafsir held whole in the box.
struct CustomTafsirEntry {
    QString name;
    TafsirNameModel model;
    QList<TafsirTableData> items;
    int index = 0;

    static CustomTafsirEntry fromJson(const QJsonObject &o); // throws SurafolioDataError
    QJsonObject toJson() const;
};

namespace TafsirCatalogue {
constexpr int kTafsirRows = 28;
constexpr int kTranslationRows = 17;
const QList<TafsirNameModel> &defaultTafsirItemsList();
const QList<TafsirNameModel> &defaultTafsirTranslationsList();
QList<TafsirNameModel> defaultTafsirList();

// Found by content, so they move when custom rows are inserted before them.
int defaultTafsirIndex(const QList<TafsirNameModel> &catalogue);
int translationsStartIndex(const QList<TafsirNameModel> &catalogue);
// The own name of a row's language: the name of the plain translation row
// of that language ("Türkçe" for a Turkish tafsir); empty when there is none.
QString languageName(const QList<TafsirNameModel> &catalogue, int index);
} // namespace TafsirCatalogue

// The two download mirrors, tried in order. Only https bases are used; none
// by default.
struct TafsirMirrors {
    QString primaryBase;
    QString fallbackBase;

    static TafsirMirrors defaults();
    // "<base>/<file>", or an empty URL when the base is not an https URL.
    static QUrl fileUrl(const QString &base, const QString &remoteFile);
};
