#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A city of the world table (GeoNames): every place of at least 15,000
// people and every seat of government (capitals, seats of first- and
// second-order divisions, seats of third-order ones of unknown size). The
// 36 built-in cities carry the built-in table's names.
struct WorldCity {
    quint32 id = 0;         // GeoNames id
    QString name;           // Latin name
    QString arabicName;     // empty when the data has none
    QStringList alternates; // other names, searched, never shown
    QString countryCode;    // ISO 3166-1 alpha-2
    double latitude = 0;
    double longitude = 0;
    qint64 population = 0; // 0 when unknown
    QString timeZone;      // IANA id of the city's clock

    // The Arabic name for "ar" when there is one, else the Latin name.
    QString displayName(const QString &languageCode) const;
};

class WorldCityTable;
using WorldCityTablePtr = std::shared_ptr<const WorldCityTable>;

class WorldCityTable {
  public:
    // The table from its gzip'd text form; nullptr (and `error`) when the
    // bytes are not a table.
    static WorldCityTablePtr parse(const QByteArray &gzipped, QString *error = nullptr);
    // The same from the text itself.
    static WorldCityTablePtr parseText(const QByteArray &text, QString *error = nullptr);
    // The table built into the program; nullptr when it cannot be read.
    static WorldCityTablePtr fromResource(QString *error = nullptr);
    // The built-in table, read once on a worker thread at the first call;
    // every later call shares that result (a failed read is tried again).
    static QFuture<WorldCityTablePtr> load();

    qsizetype size() const { return qsizetype(m_cities.size()); }
    const WorldCity &at(qsizetype i) const { return m_cities.at(size_t(i)); }

    // Cities whose name, Arabic name or an alternate name matches the
    // query, ignoring case and marks: a whole name first, then names that
    // start with the query, then names with a word that does, then names one
    // letter off (typed, missing, extra or two swapped), then names that are
    // the query but for its first or last word; larger cities first within
    // each. At most `limit`; none for a blank query.
    QList<WorldCity> search(const QString &query, int limit = 20) const;

    // A country's name in the interface language: the built-in country
    // table's name where it has the country, else the data's; the code
    // itself when the data has no name.
    QString countryName(const QString &code, const QString &languageCode) const;
    // The ISO code of the country with this Arabic or English name (any case,
    // marks ignored); empty when the data has none.
    QString countryCode(const QString &name) const;

  private:
    struct Key {
        QString text; // folded
        qsizetype city;
    };
    struct CountryNames {
        QString arabic;
        QString english;
    };
    std::vector<WorldCity> m_cities; // by falling population
    std::vector<Key> m_keys;
    QHash<QString, CountryNames> m_countries;
};

// A text folded for comparison: marks, tatweel and direction marks
// dropped, letters to their base letter in lower case, the Arabic letter
// forms that people type interchangeably made one (alef forms, alef maqsura
// and ya, ta marbuta and ha), apostrophes dropped, every other run of
// non-letters one blank; trimmed.
QString foldForSearch(QStringView text);
