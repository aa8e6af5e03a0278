#pragma once

#include <QHash>
#include <QString>
#include <vector>

// Words as small ids with their phonetic keys computed once, and the
// likeness of (heard, expected) id pairs remembered, so a pair met again in
// another alignment or search costs one look-up. Scores read the alias
// table: forget them (forgetScores) when it may have changed.
class WordScorer {
  public:
    explicit WordScorer(bool allowAlias = true) : m_allowAlias(allowAlias) {}

    bool allowAlias() const { return m_allowAlias; }
    int intern(const QString &word);
    const QString &word(int id) const { return m_words[size_t(id)]; }
    int size() const { return int(m_words.size()); }

    // ArabicNormalizer::similarity of the two words, remembered.
    double score(int heard, int expected);
    // The same without remembering it.
    double compute(int heard, int expected) const;

    void forgetScores() { m_scores.clear(); }
    void clear();

  private:
    bool m_allowAlias;
    QHash<QString, int> m_ids;
    std::vector<QString> m_words, m_keys;
    QHash<quint64, double> m_scores;
};
