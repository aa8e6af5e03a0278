#include "core/voice/arabic_normalizer.h"

#include <algorithm>
#include <vector>

namespace {

bool isDiacritic(char16_t c) {
    return (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06ED) || c == 0x0640;
}

char16_t unify(char16_t c) {
    switch (c) {
    case 0x0622:
    case 0x0623:
    case 0x0625:
    case 0x0671:
        return 0x0627;
    case 0x06A9:
        return 0x0643;
    case 0x06CC:
    case 0x06D0:
    case 0x06D2:
    case 0x06CD:
    case 0x0649:
    case 0x0626:
        return 0x064A;
    case 0x06BE:
    case 0x06C1:
    case 0x06C0:
    case 0x0629:
        return 0x0647;
    case 0x0624:
        return 0x0648;
    default:
        return c;
    }
}

bool keptByNormalize(char16_t c) {
    return (c >= 0x0621 && c <= 0x064A) || (c >= 0x0660 && c <= 0x0669) || c == 0x20;
}

char16_t phonetic(char16_t c) {
    switch (c) {
    case 0x0635:
    case 0x062B:
        return 0x0633;
    case 0x0636:
        return 0x062F;
    case 0x0630:
    case 0x0638:
        return 0x0632;
    case 0x0637:
        return 0x062A;
    case 0x0642:
        return 0x0643;
    case 0x063A:
        return 0x0639;
    case 0x0621:
    case 0x0622:
    case 0x0623:
    case 0x0625:
    case 0x0671:
        return 0x0627;
    case 0x0649:
    case 0x0626:
        return 0x064A;
    case 0x0624:
        return 0x0648;
    case 0x0629:
        return 0x0647;
    default:
        return c;
    }
}

// Collapses runs of white space to one blank and trims.
QString collapseSpaces(const QString &s) {
    QString out;
    out.reserve(s.size());
    bool pendingSpace = false;
    for (QChar ch : s) {
        if (ch.isSpace()) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out.append(QLatin1Char(' '));
        pendingSpace = false;
        out.append(ch);
    }
    return out;
}

const QSet<QString> &particles() {
    static const QSet<QString> set = [] {
        const QString list = QStringLiteral("و ف ب ك ل لا ما من في عن علي الي او ان انا ثم قد بل هل يا ها ذا "
                                            "اذا الذي التي الذين هو هي هم هن نحن "
                                            "انت به له بها لها فيه فيها منه منها عليه عليها اليه اليها هذا "
                                            "هذه ذلك تلك كل بعض غير عند بين لم لن "
                                            "كان اي كما حتي مع");
        const QStringList words = list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return QSet<QString>(words.begin(), words.end());
    }();
    return set;
}

// Phonetic keys are asked for the same page words over and over; keep them.
const QString &cachedKey(const QString &word) {
    thread_local QHash<QString, QString> cache;
    auto it = cache.constFind(word);
    if (it != cache.cend())
        return *it;
    if (cache.size() > 50000)
        cache.clear();
    return *cache.insert(word, ArabicNormalizer::phoneticKey(word));
}

AliasTable &aliasSlot() {
    static AliasTable table;
    return table;
}

} // namespace

QString ArabicNormalizer::normalize(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (isDiacritic(c))
            continue;
        const char16_t u = unify(c);
        out.append(keptByNormalize(u) ? QChar(u) : QChar(u' '));
    }
    return collapseSpaces(out);
}

QStringList ArabicNormalizer::words(const QString &text) {
    const QString n = normalize(text);
    if (n.isEmpty())
        return {};
    return n.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString ArabicNormalizer::stripDiacritics(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        if (!isDiacritic(ch.unicode()))
            out.append(ch);
    }
    return collapseSpaces(out);
}

QString ArabicNormalizer::phoneticKey(const QString &word) {
    QString out;
    out.reserve(word.size());
    char16_t last = 0;
    bool wrote = false;
    for (QChar ch : word) {
        const char16_t k = phonetic(ch.unicode());
        if (k == u' ')
            continue;
        if (wrote && k == last)
            continue;
        out.append(QChar(k));
        last = k;
        wrote = true;
    }
    return out;
}

int ArabicNormalizer::editDistance(const QString &a, const QString &b, int bound) {
    const int la = int(a.size()), lb = int(b.size());
    if (std::abs(la - lb) > bound)
        return bound + 1;
    constexpr int kStack = 64;
    int stackRows[2 * kStack];
    std::vector<int> heapRows;
    int *prev = stackRows, *cur = stackRows + kStack;
    if (lb + 1 > kStack) {
        heapRows.resize(2 * size_t(lb + 1));
        prev = heapRows.data();
        cur = heapRows.data() + lb + 1;
    }
    for (int j = 0; j <= lb; ++j)
        prev[j] = j;
    for (int i = 1; i <= la; ++i) {
        cur[0] = i;
        int rowMin = cur[0];
        const QChar ca = a.at(i - 1);
        for (int j = 1; j <= lb; ++j) {
            const int cost = ca == b.at(j - 1) ? 0 : 1;
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            rowMin = std::min(rowMin, cur[j]);
        }
        if (rowMin > bound)
            return bound + 1;
        std::swap(prev, cur);
    }
    return prev[lb];
}

int ArabicNormalizer::levenshtein(const QString &a, const QString &b) {
    const QString &p = a.size() <= b.size() ? a : b; // the shorter one is the bit pattern
    const QString &t = a.size() <= b.size() ? b : a;
    const int m = int(p.size());
    if (m == 0)
        return int(t.size());
    if (m > 64)
        return editDistance(a, b, int(std::max(a.size(), b.size())));
    // Hyyrö's bit-vector form of Myers' algorithm: one column per text letter.
    // Letters of the Arabic block index a table; any other letter is looked up.
    constexpr char16_t kBase = 0x0620;
    quint64 table[64] = {};
    char16_t others[64];
    quint64 otherMasks[64];
    int otherCount = 0;
    for (int i = 0; i < m; ++i) {
        const char16_t c = p.at(i).unicode();
        const quint64 bit = quint64(1) << i;
        if (c >= kBase && c < kBase + 64) {
            table[c - kBase] |= bit;
            continue;
        }
        int k = 0;
        while (k < otherCount && others[k] != c)
            ++k;
        if (k == otherCount) {
            others[otherCount] = c;
            otherMasks[otherCount++] = 0;
        }
        otherMasks[k] |= bit;
    }
    const quint64 last = quint64(1) << (m - 1);
    quint64 pv = m == 64 ? ~quint64(0) : (quint64(1) << m) - 1;
    quint64 mv = 0;
    int score = m;
    for (QChar ch : t) {
        const char16_t c = ch.unicode();
        quint64 eq = 0;
        if (c >= kBase && c < kBase + 64) {
            eq = table[c - kBase];
        } else {
            for (int k = 0; k < otherCount; ++k) {
                if (others[k] == c) {
                    eq = otherMasks[k];
                    break;
                }
            }
        }
        const quint64 xv = eq | mv;
        const quint64 xh = (((eq & pv) + pv) ^ pv) | eq;
        quint64 ph = mv | ~(xh | pv);
        quint64 mh = pv & xh;
        if (ph & last)
            ++score;
        else if (mh & last)
            --score;
        ph = (ph << 1) | 1;
        mh <<= 1;
        pv = mh | ~(xv | ph);
        mv = ph & xv;
    }
    return score;
}

double ArabicNormalizer::similarity(const QString &heard, const QString &expected, bool allowAlias) {
    if (heard == expected)
        return 1.0;
    if (heard.isEmpty() || expected.isEmpty())
        return 0.0;
    const QString kh = cachedKey(heard); // copies: a later insert may rehash
    const QString ke = cachedKey(expected);
    return similarityKeyed(heard, kh, expected, ke, allowAlias);
}

double ArabicNormalizer::similarityKeyed(const QString &heard, const QString &kh, const QString &expected,
                                         const QString &ke, bool allowAlias) {
    if (heard == expected)
        return 1.0;
    if (heard.isEmpty() || expected.isEmpty())
        return 0.0;
    if (allowAlias && isAlias(heard, expected))
        return 0.97;
    if (kh == ke)
        return 0.94;
    double prefix = 0.0;
    if (std::min(heard.size(), expected.size()) >= 3 &&
        (heard.startsWith(expected) || expected.startsWith(heard) || heard.endsWith(expected) ||
         expected.endsWith(heard) || kh.startsWith(ke) || ke.startsWith(kh)))
        prefix = 0.82;
    const int m = int(std::max(kh.size(), ke.size()));
    if (m == 0)
        return prefix;
    const double edit = 1.0 - double(levenshtein(kh, ke)) / m;
    return std::max(edit, prefix);
}

bool ArabicNormalizer::isAlias(const QString &heard, const QString &expected) {
    const AliasTable &table = aliasSlot();
    if (table.isEmpty() || heard.isEmpty() || expected.isEmpty())
        return false;
    const auto it = table.constFind(expected);
    return it != table.cend() && it->contains(heard);
}

double ArabicNormalizer::wordWeight(const QString &word) {
    if (word.isEmpty())
        return 0.0;
    if (particles().contains(word))
        return 0.15;
    if (word.size() < 3)
        return 0.3;
    if (word.size() == 3)
        return 0.7;
    return 1.0;
}

QStringList ArabicNormalizer::stripBasmala(const QStringList &words) {
    if (words.size() < 2 || similarity(words.first(), QStringLiteral("بسم")) < 0.7)
        return words;
    const int n = int(std::min<qsizetype>(4, words.size()));
    for (int i = 0; i < n; ++i) {
        if (similarity(words.at(i), QStringLiteral("الرحيم")) >= 0.7)
            return words.mid(i + 1);
    }
    return words;
}

QStringList ArabicNormalizer::stripTaawwudh(const QStringList &words) {
    if (words.isEmpty() || similarity(words.first(), QStringLiteral("اعوذ")) < 0.7)
        return words;
    const int n = int(std::min<qsizetype>(7, words.size()));
    for (int i = 0; i < n; ++i) {
        if (similarity(words.at(i), QStringLiteral("الرجيم")) >= 0.7)
            return words.mid(i + 1);
    }
    return words;
}

QStringList ArabicNormalizer::stripSadaqallah(const QStringList &words) {
    if (words.size() < 2 || similarity(words.last(), QStringLiteral("العظيم")) < 0.7)
        return words;
    const int last = int(words.size()) - 1;
    const int lowest = words.size() < 3 ? 0 : int(words.size()) - 3;
    for (int i = last; i >= lowest; --i) {
        if (similarity(words.at(i), QStringLiteral("صدق")) >= 0.7)
            return words.mid(0, i);
    }
    return words;
}

AliasTable &ArabicNormalizer::aliasVariants() {
    return aliasSlot();
}

void ArabicNormalizer::setAliasVariants(AliasTable table) {
    aliasSlot() = std::move(table);
}
