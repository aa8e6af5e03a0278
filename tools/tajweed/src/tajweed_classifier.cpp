#include "tools/tajweed/src/tajweed_classifier.h"

#include <QChar>

#include <optional>
#include <string>
#include <string_view>

namespace nuravo::tajweed {

namespace {

using Cls = TajweedClass;

// Letters and marks by code point.
constexpr char32_t kHamza = 0x0621, kAlefHamzaAbove = 0x0623, kWawHamza = 0x0624, kAlefHamzaBelow = 0x0625,
                   kYehHamza = 0x0626, kAlef = 0x0627, kBeh = 0x0628, kReh = 0x0631, kGhain = 0x063A,
                   kTatweel = 0x0640, kFeh = 0x0641, kLam = 0x0644, kMeem = 0x0645, kNoon = 0x0646,
                   kHeh = 0x0647, kWaw = 0x0648, kAlefMaksura = 0x0649, kYeh = 0x064A, kAlefWasla = 0x0671,
                   kSmallWaw = 0x06E5, kSmallYeh = 0x06E6;
constexpr char32_t kFathatan = 0x064B, kDammatan = 0x064C, kKasratan = 0x064D, kFatha = 0x064E,
                   kDamma = 0x064F, kKasra = 0x0650, kShadda = 0x0651, kRoundZero = 0x0652, kMaddah = 0x0653,
                   kHamzaAbove = 0x0654, kHamzaBelow = 0x0655, kOpenKasratan = 0x0656, kOpenFathatan = 0x0657,
                   kOpenDammatan = 0x065E, kDaggerAlef = 0x0670, kOvalZero = 0x06E0, kSukun = 0x06E1,
                   kHighMeem = 0x06E2, kSmallHighYeh = 0x06E7, kSmallHighNoon = 0x06E8, kTasheel = 0x06EC,
                   kLowMeem = 0x06ED;

bool isLetterBase(char32_t c) {
    return (c >= kHamza && c <= kGhain) || (c >= kTatweel && c <= kYeh) || c == kAlefWasla ||
           c == kSmallWaw || c == kSmallYeh;
}

bool isMark(char32_t c) {
    return QChar::category(c) == QChar::Mark_NonSpacing;
}

// Pause signs and the sajdah-line sign sit on a letter but belong to no rule.
bool isPauseMark(char32_t c) {
    return (c >= 0x06D6 && c <= 0x06DB) || c == 0x06E4;
}

bool isIn(char32_t c, std::u32string_view set) {
    return set.find(c) != std::u32string_view::npos;
}

constexpr std::u32string_view kQalqalahLetters = U"\u0642\u0637\u0628\u062C\u062F";
constexpr std::u32string_view kIkhfaLetters =
    U"\u062A\u062B\u062C\u062F\u0630\u0632\u0633\u0634\u0635\u0636\u0637\u0638\u0641\u0642\u0643";

struct Letter {
    int base = -1;
    char32_t ch = 0;
    QList<int> marks;
    char32_t vowel = 0; // fatha, damma or kasra
    int vowelIdx = -1;
    char32_t tanween = 0; // fathatan, dammatan or kasratan (open forms folded in)
    int tanweenIdx = -1;
    bool shadda = false;
    bool sukun = false;
    bool roundZero = false; // never pronounced
    bool ovalZero = false;  // pronounced only when stopping on it
    bool hamzaMark = false;
    int maddah = -1;
    int iqlabMeem = -1;
    int dagger = -1;
    int smallHighYeh = -1;
    int smallHighNoon = -1;
    bool tasheel = false; // eased hamza or ishmam: its alef is no madd

    bool hasMotion() const { return vowel || tanween || shadda || sukun; }
    // No vowel, sukun or shadda: a hidden, merged or lengthening letter.
    bool bare() const {
        return !hasMotion() && !roundZero && !ovalZero && !hamzaMark && maddah < 0 && iqlabMeem < 0 &&
               dagger < 0 && smallHighYeh < 0 && smallHighNoon < 0;
    }
    bool isHamza() const {
        return ch == kHamza || ch == kAlefHamzaAbove || ch == kWawHamza || ch == kAlefHamzaBelow ||
               ch == kYehHamza ||
               (hamzaMark &&
                (ch == kTatweel || ch == kYeh || ch == kAlefMaksura || ch == kWaw || ch == kAlef));
    }
};

struct Word {
    std::u32string cps;
    QList<Letter> letters;
    WordClasses cls;
};

Word parseWord(const QString &text) {
    Word w;
    const QList<uint> ucs = text.toUcs4();
    w.cps.assign(ucs.begin(), ucs.end());
    w.cls = WordClasses(int(w.cps.size()), 0);
    for (int i = 0; i < int(w.cps.size()); ++i) {
        const char32_t c = w.cps[size_t(i)];
        if (isLetterBase(c)) {
            Letter l;
            l.base = i;
            l.ch = c;
            w.letters.append(l);
            continue;
        }
        // Marks attach to the letter before them, also across a stray space.
        if (!isMark(c) || w.letters.isEmpty())
            continue;
        Letter &l = w.letters.last();
        l.marks.append(i);
        switch (c) {
        case kFatha:
        case kDamma:
        case kKasra:
            l.vowel = c;
            l.vowelIdx = i;
            break;
        case kFathatan:
        case kOpenFathatan:
            l.tanween = kFathatan;
            l.tanweenIdx = i;
            break;
        case kDammatan:
        case kOpenDammatan:
            l.tanween = kDammatan;
            l.tanweenIdx = i;
            break;
        case kKasratan:
        case kOpenKasratan:
            l.tanween = kKasratan;
            l.tanweenIdx = i;
            break;
        case kShadda:
            l.shadda = true;
            break;
        case kSukun:
            l.sukun = true;
            break;
        case kRoundZero:
            l.roundZero = true;
            break;
        case kOvalZero:
            l.ovalZero = true;
            break;
        case kMaddah:
            l.maddah = i;
            break;
        case kHamzaAbove:
        case kHamzaBelow:
            l.hamzaMark = true;
            // A superscript alef carrying a hamza is the seat of the hamza.
            if (l.dagger >= 0 && l.dagger == i - 1)
                l.dagger = -1;
            break;
        case kHighMeem:
        case kLowMeem:
            l.iqlabMeem = i;
            break;
        case kDaggerAlef:
            l.dagger = i;
            break;
        case kSmallHighYeh:
            l.smallHighYeh = i;
            break;
        case kSmallHighNoon:
            l.smallHighNoon = i;
            break;
        case kTasheel:
            l.tasheel = true;
            break;
        default:
            break;
        }
    }
    return w;
}

// A madd letter found in a word: the code points it colours and how it is long.
struct Madd {
    QList<int> cps;
    bool maddah = false;
    bool silah = false;
    bool badal = false; // the alef written as a maddah over a hamza: two counts
    // A plain alef, waw or ya after its vowel: printed colour-coded mushafs leave
    // its two counts uncoloured and colour only madds written with a small sign.
    bool plainLetter = false;
};

class AyahClassifier {
  public:
    AyahClassifier(const QStringList &words, bool endsAyah) : m_endsAyah(endsAyah) {
        for (const QString &text : words)
            m_words.append(parseWord(text));
    }

    QList<WordClasses> run() {
        for (int w = 0; w < m_words.size(); ++w) {
            if (w == 0 && isMuqattaat(m_words[w])) {
                classifyMuqattaat(m_words[w]);
                continue;
            }
            for (int pass = 0; pass < 6; ++pass)
                for (int i = 0; i < m_words[w].letters.size(); ++i)
                    classifyLetter(w, i, pass);
        }
        QList<WordClasses> out;
        for (const Word &w : std::as_const(m_words))
            out.append(w.cls);
        return out;
    }

  private:
    bool stopsAfter(int w) const { return m_endsAyah && w == m_words.size() - 1; }

    // The letter read after letter i of word w: in the word, else the first
    // letter of the next word; none before the stop at the ayah end.
    const Letter *nextLetter(int w, int i) const {
        const Word &word = m_words[w];
        if (i + 1 < word.letters.size())
            return &word.letters[i + 1];
        if (stopsAfter(w))
            return nullptr;
        for (int n = w + 1; n < m_words.size(); ++n)
            if (!m_words[n].letters.isEmpty())
                return &m_words[n].letters.first();
        return nullptr;
    }

    const Letter *firstLetterOfNextWord(int w) const {
        for (int n = w + 1; n < m_words.size(); ++n)
            if (!m_words[n].letters.isEmpty())
                return &m_words[n].letters.first();
        return nullptr;
    }

    static bool isTanweenAlef(const Word &word, int i) {
        const Letter &l = word.letters[i];
        return i > 0 && (l.ch == kAlef || l.ch == kAlefMaksura) && l.bare() &&
               word.letters[i - 1].tanween == kFathatan;
    }

    // Whether letter j of the word is still heard when stopping on the word.
    static bool heardAtStop(const Word &word, int j) {
        const Letter &l = word.letters[j];
        if (l.roundZero)
            return false; // a tanween's alef is heard: the stop reads it as a long alef
        // The silah after a pronoun is dropped at a stop.
        return !((l.ch == kSmallWaw || l.ch == kSmallYeh) && j == word.letters.size() - 1);
    }

    int heardLettersAfter(int w, int i) const {
        int count = 0;
        for (int j = i + 1; j < m_words[w].letters.size(); ++j)
            count += heardAtStop(m_words[w], j) ? 1 : 0;
        return count;
    }

    std::optional<Madd> maddAt(const Word &word, int i) const {
        const Letter &l = word.letters[i];
        const Letter *prev = nullptr; // the letter heard before, past unpronounced ones
        for (int j = i - 1; j >= 0 && !prev; --j)
            if (!word.letters[j].roundZero)
                prev = &word.letters[j];
        const bool plain =
            !l.hasMotion() && !l.roundZero && !l.ovalZero && !l.hamzaMark && !l.tasheel && l.iqlabMeem < 0;
        Madd m;
        auto withMaddah = [&](int after) {
            if (l.maddah > after) {
                m.cps.append(l.maddah);
                m.maddah = true;
            }
        };
        if (l.ch == kAlefHamzaAbove && l.maddah >= 0) {
            m.cps = {l.maddah};
            m.badal = true;
            return m;
        }
        if (l.ch == kAlefMaksura && l.dagger >= 0 && plain) {
            m.cps = {l.base, l.dagger};
            withMaddah(l.dagger);
            return m;
        }
        if ((l.ch == kAlef || l.ch == kAlefMaksura) && plain && l.dagger < 0 && prev &&
            prev->vowel == kFatha) {
            m.cps = {l.base};
            m.plainLetter = true;
            withMaddah(l.base);
            return m;
        }
        if (((l.ch == kWaw && prev && prev->vowel == kDamma) ||
             (l.ch == kYeh && prev && prev->vowel == kKasra)) &&
            plain && l.dagger < 0) {
            m.cps = {l.base};
            m.plainLetter = true;
            withMaddah(l.base);
            return m;
        }
        if (l.ch == kSmallWaw || l.ch == kSmallYeh) {
            m.cps = {l.base};
            m.silah = prev && prev->ch == kHeh;
            withMaddah(l.base);
            return m;
        }
        if (l.dagger >= 0 || l.smallHighYeh >= 0) {
            const int sign = l.dagger >= 0 ? l.dagger : l.smallHighYeh;
            if (l.ch == kTatweel && !l.hamzaMark) // a tatweel carrying a hamza is the hamza's seat
                m.cps.append(l.base);
            m.cps.append(sign);
            withMaddah(sign);
            return m;
        }
        return std::nullopt;
    }

    // "ya" of calling and "ha" of calling attention joined to the next word.
    static bool isJoinedVocative(const Word &word, int i) {
        int p = 0;
        if (!word.letters.isEmpty() && (word.letters[0].ch == kWaw || word.letters[0].ch == kFeh) &&
            word.letters[0].vowel == kFatha && word.letters.size() > 1 &&
            (word.letters[1].ch == kYeh || word.letters[1].ch == kHeh))
            p = 1;
        return i == p + 1 && (word.letters[p].ch == kYeh || word.letters[p].ch == kHeh) &&
               word.letters[p].vowel == kFatha && word.letters[i].ch == kTatweel;
    }

    Cls maddClass(int w, int i, const Madd &m) const {
        const Word &word = m_words[w];
        const Letter *next = nullptr; // the next letter heard, past unpronounced ones
        for (int j = i + 1; j < word.letters.size() && !next; ++j)
            if (!word.letters[j].roundZero)
                next = &word.letters[j];
        if (m.badal)
            return Cls::MaddNatural;
        if (m.maddah) {
            if (next) {
                if (next->isHamza())
                    return isJoinedVocative(word, i) ? Cls::MaddSeparated : Cls::MaddConnected;
                if (next->sukun || next->shadda || next->bare())
                    return Cls::MaddNecessary;
                return Cls::MaddConnected;
            }
            return Cls::MaddSeparated; // a long madd at a word's end meets the next word's hamza
        }
        if (stopsAfter(w)) {
            const int heard = heardLettersAfter(w, i);
            if (heard == 0 && m.silah)
                return Cls::None;
            if (heard == 1)
                return Cls::MaddSeparated; // lengthened before the stop's sukun
            return m.plainLetter ? Cls::None : Cls::MaddNatural;
        }
        if (heardLettersAfter(w, i) == 0) {
            // A madd letter meeting the sukun after a hamzat al-wasl is dropped.
            const Letter *after = firstLetterOfNextWord(w);
            if (after && after->ch == kAlefWasla)
                return Cls::None;
        }
        return m.plainLetter ? Cls::None : Cls::MaddNatural;
    }

    static Cls noonRule(const Letter *next) {
        if (!next || next->isHamza())
            return Cls::None;
        const char32_t c = next->ch;
        if (c == kYeh || c == kWaw || c == kNoon || c == kMeem)
            return Cls::IdghamGhunnah;
        if (c == kLam || c == kReh)
            return Cls::IdghamNoGhunnah;
        if (c == kBeh)
            return Cls::Iqlab;
        if (isIn(c, kIkhfaLetters))
            return Cls::Ikhfa;
        return Cls::None;
    }

    void paint(Word &word, int cp, Cls cls) {
        if (cp >= 0 && cls != Cls::None && word.cls[cp] == 0)
            word.cls[cp] = quint8(cls);
    }

    // The letter with the marks that belong to it (not pause signs).
    void paintLetter(Word &word, const Letter &l, Cls cls, int skip = -1) {
        paint(word, l.base, cls);
        for (int m : l.marks)
            if (m != skip && !isPauseMark(word.cps[size_t(m)]))
                paint(word, m, cls);
    }

    int lastHeardLetter(int w) const {
        for (int j = m_words[w].letters.size() - 1; j >= 0; --j)
            if (heardAtStop(m_words[w], j))
                return j;
        return -1;
    }

    void classifyLetter(int w, int i, int pass) {
        Word &word = m_words[w];
        const Letter &l = word.letters[i];
        switch (pass) {
        case 0: // letters not pronounced
            if (l.roundZero)
                paintLetter(word, l, Cls::Silent);
            else if (l.ovalZero)
                paintLetter(word, l,
                            stopsAfter(w) && l.ch == kAlef && i == word.letters.size() - 1 ? Cls::MaddNatural
                                                                                           : Cls::Silent);
            else if (l.ch == kAlefWasla)
                paintLetter(word, l, Cls::HamzatWasl);
            break;
        case 1: // madd
            if (const auto m = maddAt(word, i)) {
                const Cls cls = maddClass(w, i, *m);
                for (int cp : m->cps)
                    paint(word, cp, cls);
            }
            // The tanween's alef read long at the stop carries no sign of its own: uncoloured.
            break;
        case 2: // noon sakinah, tanween and meem sakinah
            if (l.iqlabMeem >= 0) {
                if (l.ch == kNoon && !l.vowel)
                    paintLetter(word, l, Cls::Iqlab); // noon sakinah; otherwise a tanween
                else if (!stopsAfter(w)) {
                    paint(word, l.vowelIdx, Cls::Iqlab);
                    paint(word, l.iqlabMeem, Cls::Iqlab);
                }
            } else if (l.smallHighNoon >= 0) {
                paint(word, l.base, Cls::Ikhfa);
                paint(word, l.smallHighNoon, Cls::Ikhfa);
            } else if (l.ch == kNoon && l.bare()) {
                paintLetter(word, l, noonRule(nextLetter(w, i)));
            } else if (l.tanween && !stopsAfter(w)) {
                paint(word, l.tanweenIdx, noonRule(firstLetterOfNextWord(w)));
            } else if (l.ch == kMeem && l.bare()) {
                const Letter *next = nextLetter(w, i);
                if (next && next->ch == kBeh)
                    paintLetter(word, l, Cls::IkhfaShafawi);
                else if (next && next->ch == kMeem)
                    paintLetter(word, l, Cls::IdghamShafawi);
            }
            break;
        case 3: // a letter merged into the doubled letter after it
            if (l.bare() && l.ch != kAlef && l.ch != kAlefMaksura && !isTanweenAlef(word, i) &&
                !maddAt(word, i)) {
                const Letter *next = nextLetter(w, i);
                if (next && next->shadda)
                    paintLetter(word, l,
                                l.ch == kLam && i + 1 < word.letters.size() ? Cls::LamShamsiyyah
                                                                            : Cls::Silent);
            }
            break;
        case 4: // ghunnah of the doubled noon and meem
            if ((l.ch == kNoon || l.ch == kMeem) && l.shadda)
                paintLetter(word, l, Cls::Ghunnah);
            break;
        case 5: // qalqalah, on a sukun and on the last letter before the stop
            if (isIn(l.ch, kQalqalahLetters) && (l.sukun || (stopsAfter(w) && i == lastHeardLetter(w)))) {
                // the small meem of an iqlab means nothing at a stop: keep it plain
                paintLetter(word, l, Cls::Qalqalah, l.iqlabMeem);
            }
            break;
        }
    }

    static bool isMuqattaat(const Word &word) {
        if (word.letters.isEmpty())
            return false;
        for (const Letter &l : word.letters)
            if (l.hasMotion())
                return false;
        return true;
    }

    // The opening letters, read by their names: the long ones carry a maddah.
    void classifyMuqattaat(Word &word) {
        for (const Letter &l : word.letters) {
            // The two-count letters carry no sign and stay uncoloured.
            if (l.maddah >= 0)
                paintLetter(word, l, Cls::MaddNecessary);
        }
    }

    QList<Word> m_words;
    bool m_endsAyah;
};

} // namespace

QList<WordClasses> TajweedClassifier::classifyWords(const QStringList &words, bool endsAyah) {
    return AyahClassifier(words, endsAyah).run();
}

QList<WordClasses> TajweedClassifier::classifyAyah(const QString &text) {
    return classifyWords(text.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

} // namespace nuravo::tajweed
