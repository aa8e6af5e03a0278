#include "core/reading/surah_table.h"

#include <optional>

// Arabic names and ayah counts as in the bundled surah names data.
const std::array<SurahInfo, 114> surahTable = {{
    {1, u"الفاتحة", u"Al-Fatihah", 7},
    {2, u"البقرة", u"Al-Baqarah", 286},
    {3, u"آل عمران", u"Aal-E-Imran", 200},
    {4, u"النساء", u"An-Nisa", 176},
    {5, u"المائدة", u"Al-Ma'idah", 120},
    {6, u"الأنعام", u"Al-An'am", 165},
    {7, u"الأعراف", u"Al-A'raf", 206},
    {8, u"الأنفال", u"Al-Anfal", 75},
    {9, u"التوبة", u"At-Tawbah", 129},
    {10, u"يونس", u"Yunus", 109},
    {11, u"هود", u"Hud", 123},
    {12, u"يوسف", u"Yusuf", 111},
    {13, u"الرعد", u"Ar-Ra'd", 43},
    {14, u"ابراهيم", u"Ibrahim", 52},
    {15, u"الحجر", u"Al-Hijr", 99},
    {16, u"النحل", u"An-Nahl", 128},
    {17, u"الإسراء", u"Al-Isra", 111},
    {18, u"الكهف", u"Al-Kahf", 110},
    {19, u"مريم", u"Maryam", 98},
    {20, u"طه", u"Taha", 135},
    {21, u"الأنبياء", u"Al-Anbiya", 112},
    {22, u"الحج", u"Al-Hajj", 78},
    {23, u"المؤمنون", u"Al-Mu'minun", 118},
    {24, u"النور", u"An-Nur", 64},
    {25, u"الفرقان", u"Al-Furqan", 77},
    {26, u"الشعراء", u"Ash-Shu'ara", 227},
    {27, u"النمل", u"An-Naml", 93},
    {28, u"القصص", u"Al-Qasas", 88},
    {29, u"العنكبوت", u"Al-Ankabut", 69},
    {30, u"الروم", u"Ar-Rum", 60},
    {31, u"لقمان", u"Luqman", 34},
    {32, u"السجدة", u"As-Sajdah", 30},
    {33, u"الأحزاب", u"Al-Ahzab", 73},
    {34, u"سبأ", u"Saba", 54},
    {35, u"فاطر", u"Fatir", 45},
    {36, u"يس", u"Ya-Sin", 83},
    {37, u"الصافات", u"As-Saffat", 182},
    {38, u"ص", u"Sad", 88},
    {39, u"الزمر", u"Az-Zumar", 75},
    {40, u"غافر", u"Ghafir", 85},
    {41, u"فصلت", u"Fussilat", 54},
    {42, u"الشورى", u"Ash-Shura", 53},
    {43, u"الزخرف", u"Az-Zukhruf", 89},
    {44, u"الدخان", u"Ad-Dukhan", 59},
    {45, u"الجاثية", u"Al-Jathiyah", 37},
    {46, u"الأحقاف", u"Al-Ahqaf", 35},
    {47, u"محمد", u"Muhammad", 38},
    {48, u"الفتح", u"Al-Fath", 29},
    {49, u"الحجرات", u"Al-Hujurat", 18},
    {50, u"ق", u"Qaf", 45},
    {51, u"الذاريات", u"Adh-Dhariyat", 60},
    {52, u"الطور", u"At-Tur", 49},
    {53, u"النجم", u"An-Najm", 62},
    {54, u"القمر", u"Al-Qamar", 55},
    {55, u"الرحمن", u"Ar-Rahman", 78},
    {56, u"الواقعة", u"Al-Waqi'ah", 96},
    {57, u"الحديد", u"Al-Hadid", 29},
    {58, u"المجادلة", u"Al-Mujadila", 22},
    {59, u"الحشر", u"Al-Hashr", 24},
    {60, u"الممتحنة", u"Al-Mumtahanah", 13},
    {61, u"الصف", u"As-Saff", 14},
    {62, u"الجمعة", u"Al-Jumu'ah", 11},
    {63, u"المنافقون", u"Al-Munafiqun", 11},
    {64, u"التغابن", u"At-Taghabun", 18},
    {65, u"الطلاق", u"At-Talaq", 12},
    {66, u"التحريم", u"At-Tahrim", 12},
    {67, u"الملك", u"Al-Mulk", 30},
    {68, u"القلم", u"Al-Qalam", 52},
    {69, u"الحاقة", u"Al-Haqqah", 52},
    {70, u"المعارج", u"Al-Ma'arij", 44},
    {71, u"نوح", u"Nuh", 28},
    {72, u"الجن", u"Al-Jinn", 28},
    {73, u"المزمل", u"Al-Muzzammil", 20},
    {74, u"المدثر", u"Al-Muddaththir", 56},
    {75, u"القيامة", u"Al-Qiyamah", 40},
    {76, u"الانسان", u"Al-Insan", 31},
    {77, u"المرسلات", u"Al-Mursalat", 50},
    {78, u"النبإ", u"An-Naba", 40},
    {79, u"النازعات", u"An-Nazi'at", 46},
    {80, u"عبس", u"Abasa", 42},
    {81, u"التكوير", u"At-Takwir", 29},
    {82, u"الانفطار", u"Al-Infitar", 19},
    {83, u"المطففين", u"Al-Mutaffifin", 36},
    {84, u"الإنشقاق", u"Al-Inshiqaq", 25},
    {85, u"البروج", u"Al-Buruj", 22},
    {86, u"الطارق", u"At-Tariq", 17},
    {87, u"الأعلى", u"Al-A'la", 19},
    {88, u"الغاشية", u"Al-Ghashiyah", 26},
    {89, u"الفجر", u"Al-Fajr", 30},
    {90, u"البلد", u"Al-Balad", 20},
    {91, u"الشمس", u"Ash-Shams", 15},
    {92, u"الليل", u"Al-Layl", 21},
    {93, u"الضحى", u"Ad-Duha", 11},
    {94, u"الشرح", u"Ash-Sharh", 8},
    {95, u"التين", u"At-Tin", 8},
    {96, u"العلق", u"Al-Alaq", 19},
    {97, u"القدر", u"Al-Qadr", 5},
    {98, u"البينة", u"Al-Bayyinah", 8},
    {99, u"الزلزلة", u"Az-Zalzalah", 8},
    {100, u"العاديات", u"Al-Adiyat", 11},
    {101, u"القارعة", u"Al-Qari'ah", 11},
    {102, u"التكاثر", u"At-Takathur", 8},
    {103, u"العصر", u"Al-Asr", 3},
    {104, u"الهمزة", u"Al-Humazah", 9},
    {105, u"الفيل", u"Al-Fil", 5},
    {106, u"قريش", u"Quraysh", 4},
    {107, u"الماعون", u"Al-Ma'un", 7},
    {108, u"الكوثر", u"Al-Kawthar", 3},
    {109, u"الكافرون", u"Al-Kafirun", 6},
    {110, u"النصر", u"An-Nasr", 3},
    {111, u"المسد", u"Al-Masad", 5},
    {112, u"الإخلاص", u"Al-Ikhlas", 4},
    {113, u"الفلق", u"Al-Falaq", 5},
    {114, u"الناس", u"An-Nas", 6},
}};

namespace {
// A decimal number of ASCII digits only.
std::optional<int> asciiNumber(const QString &text) {
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int n = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}
} // namespace

QList<int> surahsMatching(const QString &text) {
    const QString query = text.trimmed();
    QList<int> out;
    const std::optional<int> parsed = asciiNumber(query);
    const QString lower = query.toLower();
    for (const SurahInfo &s : surahTable)
        if (query.isEmpty() || parsed == s.number || s.arabicName.contains(query) ||
            s.englishName.toString().toLower().contains(lower))
            out << s.number;
    return out;
}
