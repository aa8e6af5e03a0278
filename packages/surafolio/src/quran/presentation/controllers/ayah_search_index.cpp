#include "quran/presentation/controllers/ayah_search_index.h"

#include <algorithm>

namespace {
constexpr int kGram = 3;
} // namespace

quint64 AyahSearchIndex::gram(const QChar *c, int n) {
    // Up to three UTF-16 units, with the length so "ab" and "ab\0" differ.
    quint64 g = quint64(n) << 48;
    for (int i = 0; i < n; ++i)
        g |= quint64(c[i].unicode()) << (16 * i);
    return g;
}

AyahSearchIndex::AyahSearchIndex(QList<QStringList> spellings, int ayahCount) {
    // Posting lists hold 16-bit ayah numbers.
    if (ayahCount <= 0 || ayahCount > 65535)
        return;
    m_ayahCount = ayahCount;
    for (QStringList &s : spellings)
        if (s.size() == ayahCount)
            m_spellings.append(std::move(s));
    std::vector<quint64> grams;
    for (int ayah = 0; ayah < ayahCount; ++ayah) {
        grams.clear();
        for (const QStringList &spelling : std::as_const(m_spellings)) {
            const QString &text = spelling.at(ayah);
            const QChar *c = text.constData();
            const int len = int(text.size());
            for (int i = 0; i < len; ++i)
                for (int n = 1; n <= kGram && i + n <= len; ++n)
                    grams.push_back(gram(c + i, n));
        }
        std::sort(grams.begin(), grams.end());
        grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
        for (quint64 g : grams)
            m_grams[g].push_back(quint16(ayah)); // ayahs ascend: lists stay sorted
    }
    for (Postings &p : m_grams)
        p.shrink_to_fit();
}

bool AyahSearchIndex::holds(int ayah, const QString &key) const {
    for (const QStringList &spelling : m_spellings)
        if (spelling.at(ayah).contains(key))
            return true;
    return false;
}

std::vector<int> AyahSearchIndex::find(const QString &key) const {
    std::vector<int> out;
    const int len = int(key.size());
    if (len == 0 || m_ayahCount == 0)
        return out;
    if (len <= kGram) {
        const auto it = m_grams.constFind(gram(key.constData(), len));
        if (it != m_grams.constEnd())
            out.assign(it->begin(), it->end());
        return out;
    }
    // The ayahs holding every three-letter run, rarest run first; then the
    // key itself is looked for in those only.
    std::vector<const Postings *> lists;
    for (int i = 0; i + kGram <= len; ++i) {
        const auto it = m_grams.constFind(gram(key.constData() + i, kGram));
        if (it == m_grams.constEnd())
            return out;
        lists.push_back(&*it);
    }
    std::sort(lists.begin(), lists.end(),
              [](const Postings *a, const Postings *b) { return a->size() < b->size(); });
    Postings candidates = *lists.front();
    Postings next;
    for (size_t l = 1; l < lists.size() && !candidates.empty(); ++l) {
        next.clear();
        std::set_intersection(candidates.begin(), candidates.end(), lists[l]->begin(), lists[l]->end(),
                              std::back_inserter(next));
        candidates.swap(next);
    }
    out.reserve(candidates.size());
    for (quint16 ayah : candidates)
        if (holds(ayah, key))
            out.push_back(ayah);
    return out;
}
