#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// Which ayahs hold a text, over their folded texts (one or more spellings
// per ayah), without reading every text: each run of one, two and three
// letters lists the ayahs it occurs in. A key of up to three letters is
// answered from its list; a longer one reads only the ayahs that hold
// every three-letter run of it. The answers are those of QString::contains
// over each spelling. Built once, on any thread; read-only afterwards.
class AyahSearchIndex {
  public:
    AyahSearchIndex() = default;
    // spellings: one list per spelling, each with one folded text per ayah
    // (lists of another length are left out).
    AyahSearchIndex(QList<QStringList> spellings, int ayahCount);

    bool isEmpty() const { return m_ayahCount == 0; }
    int ayahCount() const { return m_ayahCount; }
    // Indexes of the ayahs one of whose spellings contains key, ascending.
    std::vector<int> find(const QString &key) const;

  private:
    using Postings = std::vector<quint16>;
    static quint64 gram(const QChar *c, int n);
    bool holds(int ayah, const QString &key) const;

    int m_ayahCount = 0;
    QList<QStringList> m_spellings;
    QHash<quint64, Postings> m_grams; // one, two and three letters
};
