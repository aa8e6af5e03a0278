#pragma once

#include <QList>
#include <QString>

// One of the 99 names, in the traditional order of enumeration.
struct AsmaName {
    QString name;     // with the article, unvowelled
    QString vowelled; // as the source writes it
    QString transliteration;
    QString meaningAr; // one line, our own wording
    QString meaningEn;
};

namespace AsmaNames {
inline constexpr int kCount = 99;
// The table, read once from the bundled data; empty when it is unreadable.
const QList<AsmaName> &all();
// The name without its vowel and other marks.
QString unvowelled(const QString &vowelled);
// The one-line meaning for the interface language, falling back to the
// other language's when the row has none in this one.
QString meaning(const AsmaName &name, bool arabic);
} // namespace AsmaNames
