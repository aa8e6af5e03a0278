#include "core/voice/word_scorer.h"

#include "core/voice/arabic_normalizer.h"

int WordScorer::intern(const QString &word) {
    const auto it = m_ids.constFind(word);
    if (it != m_ids.cend())
        return *it;
    const int id = int(m_words.size());
    m_ids.insert(word, id);
    m_words.push_back(word);
    m_keys.push_back(ArabicNormalizer::phoneticKey(word));
    return id;
}

double WordScorer::compute(int heard, int expected) const {
    return ArabicNormalizer::similarityKeyed(m_words[size_t(heard)], m_keys[size_t(heard)],
                                             m_words[size_t(expected)], m_keys[size_t(expected)],
                                             m_allowAlias);
}

double WordScorer::score(int heard, int expected) {
    const quint64 key = (quint64(quint32(heard)) << 32) | quint32(expected);
    const auto it = m_scores.constFind(key);
    if (it != m_scores.cend())
        return *it;
    const double s = compute(heard, expected);
    m_scores.insert(key, s);
    return s;
}

void WordScorer::clear() {
    m_ids.clear();
    m_words.clear();
    m_keys.clear();
    m_scores.clear();
}
