#include "core/clock/app_clock.h"
#include "core/voice/arabic_normalizer.h"
#include "core/voice/ayah_aligner.h"
#include "core/voice/voice_follow_controller.h"

#include <QFuture>
#include <algorithm>
#include <benchmark/benchmark.h>

// Places the follow cursor without a recitation to get there.
struct VoiceFollowProbe {
    static void place(VoiceFollowController &c, int matched, int anchor, int stalls) {
        c.m_matched = matched;
        c.m_anchor = anchor;
        c.m_stallCount = stalls;
        c.m_pageDoneLatched = false;
    }
    static void hear(VoiceFollowController &c, const RecognitionHypothesis &h) { c._onHypothesis(h); }
};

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
    QList<PageAyah> ayahs;
    Page() {
        int a = 0;
        for (const char *text : kPageText) {
            const QStringList ws = ArabicNormalizer::words(QString::fromUtf8(text));
            ayahs << PageAyah{a + 1, 2, a + 1, ws};
            for (const QString &w : ws) {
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

// Time stands still; timers never fire during a measurement.
class StillClock final : public Clock {
  public:
    StillClock() {
        now = [] { return QDateTime::fromMSecsSinceEpoch(1'000'000'000, Qt::UTC); };
        startTimer = [this](int, bool, QObject *, std::function<void()>) { return ++m_id; };
        cancelTimer = [](int) {};
    }
    StillClock(const StillClock &) = delete;
    StillClock &operator=(const StillClock &) = delete;

  private:
    int m_id = 0;
};

std::unique_ptr<VoiceFollowController> follower(const Page &page, StillClock &clock) {
    VoiceFollowOptions o;
    o.clock = &clock;
    o.learnAlias = [](const QString &, const QString &) {};
    o.log = [](const QString &) {};
    auto c = std::make_unique<VoiceFollowController>([](int) {}, [] {}, o);
    c->setPage(page.ayahs);
    return c;
}

// Five wordings of the same stretch, as a recogniser offers them.
RecognitionHypothesis fiveAlternatives(const QStringList &heard) {
    RecognitionHypothesis h;
    for (int k = 0; k < 5; ++k) {
        QStringList alt = heard;
        if (k > 0)
            alt[(k * 7) % alt.size()] += QChar(0x0627);
        h.alternatives.append({alt.join(' ')});
    }
    return h;
}

} // namespace

// One hypothesis of 40 heard words that nothing on the page explains: the
// quick match, the repeat and page searches, five alignments, the phrase
// search and both stall searches all run.
static void BM_FollowHypothesisEveryStep(benchmark::State &state) {
    const Page page;
    StillClock clock;
    auto c = follower(page, clock);
    QStringList heard = heardFrom(page, 40, 40);
    for (QString &w : heard)
        std::reverse(w.begin(), w.end());
    const RecognitionHypothesis h = fiveAlternatives(heard);
    for (auto _ : state) {
        VoiceFollowProbe::place(*c, 40, 40, 2);
        VoiceFollowProbe::hear(*c, h);
    }
    state.SetLabel("goal 2 ms");
}
BENCHMARK(BM_FollowHypothesisEveryStep)->Unit(benchmark::kMicrosecond);

// The same with heard words that follow the page from the cursor on.
static void BM_FollowHypothesisOnTrack(benchmark::State &state) {
    const Page page;
    StillClock clock;
    auto c = follower(page, clock);
    const RecognitionHypothesis h = fiveAlternatives(heardFrom(page, 40, 40));
    for (auto _ : state) {
        VoiceFollowProbe::place(*c, 40, 40, 0);
        VoiceFollowProbe::hear(*c, h);
    }
    state.SetLabel("goal 2 ms");
}
BENCHMARK(BM_FollowHypothesisOnTrack)->Unit(benchmark::kMicrosecond);

// A long listening session: its whole text of 600 words in one hypothesis.
static void BM_FollowSessionText600(benchmark::State &state) {
    const Page page;
    StillClock clock;
    auto c = follower(page, clock);
    RecognitionHypothesis h;
    h.alternatives.append({heardFrom(page, 0, 600).join(' ')});
    for (auto _ : state) {
        VoiceFollowProbe::place(*c, 40, 0, 2);
        VoiceFollowProbe::hear(*c, h);
    }
    state.SetLabel("goal 50 ms");
}
BENCHMARK(BM_FollowSessionText600)->Unit(benchmark::kMillisecond);

static void BM_AlignWindowAgainstPage(benchmark::State &state) {
    const Page page;
    const AyahAligner aligner;
    const QStringList heard = heardFrom(page, 40, 40); // about 18 s of recitation
    for (auto _ : state) {
        auto r = aligner.advance(40, 40, page.words, page.ayah, page.weight, heard, false);
        benchmark::DoNotOptimize(r);
    }
    state.counters["page_words"] = double(page.words.size());
    state.SetLabel("goal 0.5 ms");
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
    state.SetLabel("goal 50 ms");
}
BENCHMARK(BM_AlignSessionAgainstPage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
