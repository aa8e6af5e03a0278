#include "arabic_normalizer.h"
#include "ayah_aligner.h"

#include <benchmark/benchmark.h>

namespace {

// A 15-line page: the opening of the second surah, vowelled as printed.
const char *kPageText[] = {
    "الٓمٓ",
    "ذَٰلِكَ ٱلْكِتَٰبُ لَا رَيْبَ فِيهِ هُدًى لِّلْمُتَّقِينَ",
    "ٱلَّذِينَ يُؤْمِنُونَ بِٱلْغَيْبِ وَيُقِيمُونَ ٱلصَّلَوٰةَ وَمِمَّا رَزَقْنَٰهُمْ يُنفِقُونَ",
    "وَٱلَّذِينَ يُؤْمِنُونَ بِمَآ أُنزِلَ إِلَيْكَ وَمَآ أُنزِلَ مِن قَبْلِكَ وَبِٱلْءَاخِرَةِ هُمْ يُوقِنُونَ",
    "أُو۟لَٰٓئِكَ عَلَىٰ هُدًى مِّن رَّبِّهِمْ وَأُو۟لَٰٓئِكَ هُمُ ٱلْمُفْلِحُونَ",
    "إِنَّ ٱلَّذِينَ كَفَرُوا۟ سَوَآءٌ عَلَيْهِمْ ءَأَنذَرْتَهُمْ أَمْ لَمْ تُنذِرْهُمْ لَا يُؤْمِنُونَ",
    "خَتَمَ ٱللَّهُ عَلَىٰ قُلُوبِهِمْ وَعَلَىٰ سَمْعِهِمْ وَعَلَىٰٓ أَبْصَٰرِهِمْ غِشَٰوَةٌ وَلَهُمْ عَذَابٌ عَظِيمٌ",
    "وَمِنَ ٱلنَّاسِ مَن يَقُولُ ءَامَنَّا بِٱللَّهِ وَبِٱلْيَوْمِ ٱلْءَاخِرِ وَمَا هُم بِمُؤْمِنِينَ",
    "يُخَٰدِعُونَ ٱللَّهَ وَٱلَّذِينَ ءَامَنُوا۟ وَمَا يَخْدَعُونَ إِلَّآ أَنفُسَهُمْ وَمَا يَشْعُرُونَ",
    "فِى قُلُوبِهِم مَّرَضٌ فَزَادَهُمُ ٱللَّهُ مَرَضًا وَلَهُمْ عَذَابٌ أَلِيمٌۢ بِمَا كَانُوا۟ يَكْذِبُونَ",
    "وَإِذَا قِيلَ لَهُمْ لَا تُفْسِدُوا۟ فِى ٱلْأَرْضِ قَالُوٓا۟ إِنَّمَا نَحْنُ مُصْلِحُونَ",
    "أَلَآ إِنَّهُمْ هُمُ ٱلْمُفْسِدُونَ وَلَٰكِن لَّا يَشْعُرُونَ",
    "وَإِذَا قِيلَ لَهُمْ ءَامِنُوا۟ كَمَآ ءَامَنَ ٱلنَّاسُ قَالُوٓا۟ أَنُؤْمِنُ كَمَآ ءَامَنَ ٱلسُّفَهَآءُ",
    "أَلَآ إِنَّهُمْ هُمُ ٱلسُّفَهَآءُ وَلَٰكِن لَّا يَعْلَمُونَ",
    "وَإِذَا لَقُوا۟ ٱلَّذِينَ ءَامَنُوا۟ قَالُوٓا۟ ءَامَنَّا وَإِذَا خَلَوْا۟ إِلَىٰ شَيَٰطِينِهِمْ قَالُوٓا۟ إِنَّا مَعَكُمْ",
};

struct Page {
    QStringList words;
    QList<int> ayah;
    QList<double> weight;
    Page() {
        int a = 0;
        for (const char *text : kPageText) {
            for (const QString &w : ArabicNormalizer::words(QString::fromUtf8(text))) {
                words << w;
                ayah << a;
                weight << ArabicNormalizer::wordWeight(w);
            }
            ++a;
        }
    }
};

// Heard words as a recogniser writes them: plain spelling, some slips.
QStringList heardFrom(const Page &page, int from, int count) {
    QStringList heard;
    for (int i = 0; i < count; ++i) {
        QString w = page.words.at((from + i) % page.words.size());
        if (i % 7 == 3)
            w.replace(QChar(0x0635), QChar(0x0633));
        if (i % 11 == 5)
            w.chop(1);
        heard << w;
    }
    return heard;
}

} // namespace

static void BM_AlignWindowAgainstPage(benchmark::State &state) {
    const Page page;
    const AyahAligner aligner;
    const QStringList heard = heardFrom(page, 40, 40); // about 18 s of recitation
    for (auto _ : state) {
        auto r = aligner.advance(40, 40, page.words, page.ayah, page.weight, heard, false);
        benchmark::DoNotOptimize(r);
    }
    state.counters["page_words"] = double(page.words.size());
}
BENCHMARK(BM_AlignWindowAgainstPage)->Unit(benchmark::kMicrosecond);

static void BM_AlignSessionAgainstPage(benchmark::State &state) {
    const Page page;
    const AyahAligner aligner;
    const QStringList heard = heardFrom(page, 0, 600);
    for (auto _ : state) {
        auto r = aligner.advance(0, 0, page.words, page.ayah, page.weight, heard, false, true,
                                 int(page.words.size()));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AlignSessionAgainstPage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
