#pragma once

#include "core/hadith/hadith_library.h"

#include <QList>
#include <QString>

namespace HadithSearch {
// Drops vowel and Quranic marks and tatweel, folds hamza forms of alef, alef
// maqsura, teh marbuta and hamza seats, and trims.
QString normalize(const QString &text);

// The search rows of every entry, built once per index.
class Index {
  public:
    // Entries whose text, source, narrator or collection title holds the
    // query; none for a normalised query under two characters.
    QList<HadithEntry> search(const QString &query);
    // True when the query is too short to search.
    static bool tooShort(const QString &query);

  private:
    QList<QPair<HadithEntry, QString>> m_rows;
    bool m_built = false;
};

// The text handed to the share dialog.
QString shareText(const Hadith &hadith);
inline QString shareSubject() {
    return QStringLiteral("حديث شريف");
}
} // namespace HadithSearch
