#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct Hadith {
    QString text;   // Arabic, fully vowelled
    QString source; // attribution and grading
    QString narrator;
    std::optional<int> number; // only in the first collection
    std::optional<QString> note;
};

struct HadithCollection {
    QString id; // lower-case ASCII
    QString title;
    QString description;
    QList<Hadith> hadiths;
};

// One hadith with its stable key "<collection id>:<0-based index>".
struct HadithEntry {
    QString key;
    const HadithCollection *collection = nullptr;
    const Hadith *hadith = nullptr;
};

// The built-in library: eight collections in a fixed order. The hadith
// texts themselves are supplied with setCollections(); until then the
// collections are present with their titles and no hadith.
namespace HadithLibrary {
const QList<HadithCollection> &collections();
// Replaces the table (the text data, or tests); rebuilds the entries.
void setCollections(QList<HadithCollection> collections);
// Every hadith of every collection, in table order.
const QList<HadithEntry> &allHadithEntries();
int totalHadithCount();
// The hadith screen's hadith of the day: one entry further per local
// calendar day since 1 January, starting over each year.
std::optional<HadithEntry> dailyEntry(const QDateTime &localNow);
} // namespace HadithLibrary
