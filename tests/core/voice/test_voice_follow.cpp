#include "core/voice/voice_follow_controller.h"
#include "tests/core/voice/shipped_text.h"
#include "tests/core/voice/voice_follow_fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPromise>
#include <gtest/gtest.h>

// White-box access to the controller's thresholds and state.
struct VoiceFollowProbe {
    static void setMatched(VoiceFollowController &c, int matched) { c.m_matched = c.m_anchor = matched; }
    static void setLastJump(VoiceFollowController &c, qint64 ms) { c.m_lastJumpMs = ms; }
    static void setAnchorFloor(VoiceFollowController &c, int floor) { c.m_anchorFloor = floor; }
    static bool acceptForward(VoiceFollowController &c, int target, const AlignResult &r, int agreement) {
        return c._acceptForward(target, r, agreement);
    }
    static bool acceptRelocate(VoiceFollowController &c, const AlignResult &r, bool local) {
        c.m_stallVote = -1; // each call stands for a new stalled hypothesis
        return c._acceptRelocate(r, local);
    }
    static bool backwardRepeat(VoiceFollowController &c, const QStringList &heard) {
        return c._tryBackwardRepeat(heard);
    }
    static void handleStall(VoiceFollowController &c, const QString &text) {
        c._handleStall(RecognitionHypothesis{{{text}}});
    }
    static bool pageLocate(VoiceFollowController &c, const QStringList &heard) {
        return c._pageLocate(heard);
    }
    static double pin(VoiceFollowController &c, const QString &w) { return c._pinPower(w); }
};

namespace {

using P = VoiceFollowProbe;

// The opening surah, normalised and flattened: 17 words in five ayahs.
QList<PageAyah> openingPage(int lastSurah = 1) {
    const QStringList ayahs = {QStringLiteral("بسم الله الرحمن الرحيم"),
                               QStringLiteral("الحمد لله رب العالمين"), QStringLiteral("الرحمن الرحيم"),
                               QStringLiteral("مالك يوم الدين"), QStringLiteral("اياك نعبد واياك نستعين")};
    QList<PageAyah> page;
    for (int i = 0; i < ayahs.size(); ++i)
        page << PageAyah{i + 1, i == 4 ? lastSurah : 1, i + 1, ayahs.at(i).split(' ')};
    return page;
}

QString wordsOf(const QList<PageAyah> &page, int from, int count) {
    QStringList flat;
    for (const PageAyah &a : page)
        flat << a.words;
    return flat.mid(from, count).join(' ');
}

AlignResult result(int target, int endRun, double weightSum, double confidence, bool firstWord = true,
                   int matchedWords = 0) {
    AlignResult r;
    r.matchedIndex = target;
    r.endRun = endRun;
    r.weightSum = weightSum;
    r.confidence = confidence;
    r.firstWordOfAyahHit = firstWord;
    r.matchedWords = matchedWords;
    return r;
}

template <typename T> T await(QFuture<T> f) {
    QElapsedTimer t;
    t.start();
    while (!f.isFinished() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return f.result();
}

class VoiceFollowTest : public ::testing::Test {
  protected:
    FakeClock clock;
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    QList<int> ayahs;
    QList<std::tuple<int, int, int>> words;
    QList<qint64> wordTimes;
    int pageDone = 0, clears = 0;
    QStringList errors, logs, heard;
    QList<QPair<QString, QString>> learned;
    std::unique_ptr<VoiceFollowController> c;

    void make(std::function<void(VoiceFollowOptions &)> tweak = {}) {
        VoiceFollowOptions o;
        o.source = source;
        o.clock = &clock;
        o.onHighlightWord = [this](int s, int a, int w) {
            words.append({s, a, w});
            wordTimes << clock.nowMs();
        };
        o.onClearWord = [this] { ++clears; };
        o.onError = [this](const QString &m) { errors << m; };
        o.onHeard = [this](const QString &t, int, int) { heard << t; };
        o.learnAlias = [this](const QString &h, const QString &m) { learned.append({h, m}); };
        o.log = [this](const QString &l) { logs << l; };
        if (tweak)
            tweak(o);
        c = std::make_unique<VoiceFollowController>([this](int id) { ayahs << id; }, [this] { ++pageDone; },
                                                    o);
    }
    void startOn(const QList<PageAyah> &page) {
        if (!c)
            make();
        ASSERT_EQ(await(c->start(page)), std::nullopt);
        ASSERT_TRUE(c->listening());
    }
    bool logged(const QString &prefix) const {
        return std::any_of(logs.cbegin(), logs.cend(), [&](const QString &l) { return l.contains(prefix); });
    }
};

// ---- start, restarts and errors

TEST_F(VoiceFollowTest, StartAnswersPerSourceState) {
    struct Case {
        const char *name;
        bool init, available, throwOnListen;
        std::optional<QString> answer;
    } cases[] = {
        {"ready", true, true, false, std::nullopt},
        {"init refused", false, true, false, QStringLiteral("التعرّف على الصوت غير متاح على هذا الجهاز.")},
        {"not available", true, false, false, QStringLiteral("التعرّف على الصوت غير متاح على هذا الجهاز.")},
        {"listen throws", true, true, true, QStringLiteral("تعذّر بدء متابعة التلاوة.")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        source = std::make_shared<ScriptedSource>();
        source->initResult = k.init;
        source->available = k.available;
        source->throwOnListen = k.throwOnListen;
        make();
        EXPECT_EQ(await(c->start(openingPage())), k.answer);
        EXPECT_EQ(c->listening(), !k.answer.has_value());
        if (k.throwOnListen) {
            EXPECT_EQ(source->cancelCalls, 1);
            EXPECT_TRUE(logged(QStringLiteral("start FAILED: microphone busy")));
        }
    }
}

TEST_F(VoiceFollowTest, StartIsSingleFlightAndRetriesAFailedInitialisation) {
    QPromise<bool> init;
    init.start();
    source->pendingInit = init.future();
    make();
    auto first = c->start(openingPage());
    auto second = c->start(openingPage());
    EXPECT_FALSE(first.isFinished());
    init.addResult(false);
    init.finish();
    EXPECT_EQ(await(first), QStringLiteral("التعرّف على الصوت غير متاح على هذا الجهاز."));
    EXPECT_EQ(await(second), await(first));
    EXPECT_EQ(source->initCalls, 1);

    source->pendingInit = {};
    EXPECT_EQ(await(c->start(openingPage())), std::nullopt); // initialised on the second try
    EXPECT_EQ(source->initCalls, 2);
    const int listens = source->listenCalls;
    EXPECT_EQ(await(c->start(openingPage())), std::nullopt); // following already: nothing changes
    EXPECT_EQ(source->listenCalls, listens);
    EXPECT_EQ(source->initCalls, 2);
}

TEST_F(VoiceFollowTest, ConsecutiveSourceErrors) {
    startOn(openingPage());
    // Four errors restart four times; a hypothesis in between starts the count again.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i) {
            const int before = source->listenCalls;
            source->error(QStringLiteral("network"));
            clock.advance(VoiceFollowController::kRestartDelayMs);
            EXPECT_EQ(source->listenCalls, before + 1);
        }
        if (round == 0)
            source->hear(QStringLiteral("بسم"));
    }
    EXPECT_TRUE(c->listening());
    source->error(QStringLiteral("network"));
    EXPECT_FALSE(c->listening());
    EXPECT_EQ(errors, QStringList{QStringLiteral("تعذّر تشغيل التعرّف الصوتي — تحقّق من إذن الميكروفون.")});
    EXPECT_TRUE(logged(QStringLiteral("giving up after 5 consecutive source errors")));
    source->error(QStringLiteral("network")); // ignored once stopped
    EXPECT_EQ(errors.size(), 1);

    // A new run counts from zero.
    startOn(openingPage());
    source->error(QStringLiteral("network"));
    EXPECT_TRUE(c->listening());
}

TEST_F(VoiceFollowTest, RestartTimings) {
    startOn(openingPage());
    // "client" errors reset the source and wait 800 ms.
    int listens = source->listenCalls;
    source->error(QStringLiteral("error_client"));
    EXPECT_EQ(source->resetCalls, 1);
    clock.advance(799);
    EXPECT_EQ(source->listenCalls, listens);
    clock.advance(1);
    EXPECT_EQ(source->listenCalls, listens + 1);

    // A session end within 1200 ms of an error schedules nothing more.
    clock.advance(300); // 1100 ms after the error
    listens = source->listenCalls;
    source->endSession();
    clock.advance(5000);
    EXPECT_EQ(source->listenCalls, listens);
    EXPECT_TRUE(logged(QStringLiteral("session END (suppressed — error restart pending)")));

    // Session ends during a restart collapse into one more restart.
    source->endSession();
    source->endSession();
    source->endSession();
    clock.advance(5000);
    EXPECT_EQ(source->listenCalls, listens + 2);

    // No restart while the source still listens.
    source->listeningNow = true;
    source->endSession();
    clock.advance(5000);
    EXPECT_EQ(source->listenCalls, listens + 2);
}

TEST_F(VoiceFollowTest, SetPageResetsAndRestarts) {
    startOn(openingPage());
    source->hear(wordsOf(openingPage(), 0, 6));
    ASSERT_EQ(c->matched(), 6);
    ayahs.clear();
    clears = 0;
    const int listens = source->listenCalls;
    const QList<PageAyah> next = shipped_text::page(2);
    c->setPage(next);
    EXPECT_EQ(c->matched(), 0);
    EXPECT_EQ(ayahs, QList<int>{next.first().ayahId});
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(source->resetCalls, 1);
    clock.advance(319);
    EXPECT_EQ(source->listenCalls, listens);
    clock.advance(1);
    EXPECT_EQ(source->listenCalls, listens + 1);

    ayahs.clear();
    c->setPage({});
    EXPECT_TRUE(ayahs.isEmpty());
    EXPECT_EQ(c->wordCount(), 0);
    source->hear(QStringLiteral("بسم الله"));
    EXPECT_TRUE(heard.size() == 1 && c->matched() == 0); // an empty page matches nothing
}

TEST_F(VoiceFollowTest, SmallStepsSweepJumpsShowAtOnce) {
    const QList<PageAyah> page = shipped_text::page(3);
    ASSERT_FALSE(page.isEmpty());
    ASSERT_GE(page.first().words.size(), 6);
    startOn(page);
    source->hear(wordsOf(page, 0, 3)); // the first move always shows at once
    ASSERT_EQ(c->matched(), 3);
    ASSERT_EQ(words.size(), 1);
    EXPECT_EQ(std::get<2>(words.last()), 3);
    words.clear();
    wordTimes.clear();
    const qint64 t0 = clock.nowMs();
    source->hear(wordsOf(page, 0, 5)); // the session text grows by two words
    ASSERT_EQ(c->matched(), 5);
    EXPECT_TRUE(words.isEmpty());
    clock.advance(130);
    clock.advance(130);
    ASSERT_EQ(words.size(), 2);
    EXPECT_EQ(std::get<2>(words.at(0)), 4);
    EXPECT_EQ(std::get<2>(words.at(1)), 5);
    EXPECT_EQ(wordTimes, (QList<qint64>{t0 + 130, t0 + 260}));
    clock.advance(1000);
    EXPECT_EQ(words.size(), 2);

    // Into the next ayah: at once.
    words.clear();
    const int firstAyahWords = int(page.first().words.size());
    source->hear(wordsOf(page, 0, firstAyahWords + 3));
    ASSERT_EQ(c->matched(), firstAyahWords + 3);
    ASSERT_EQ(words.size(), 1);
    EXPECT_EQ(words.last(), std::make_tuple(page.at(1).surah, page.at(1).ayah, 3));
    EXPECT_EQ(ayahs.last(), page.at(1).ayahId);
}

// ---- page done

TEST_F(VoiceFollowTest, PageDoneByTheLengthOfTheLastAyah) {
    // The last ayah's length decides how many of its words must be heard.
    auto ayahOfLength = [](int n) {
        for (const auto &a : shipped_text::all())
            if (a.ayah.words.size() == n && a.ayah.surah > 2)
                return a.ayah;
        return PageAyah{};
    };
    struct Case {
        int lastLength, heardOfLast;
        bool done;
    } cases[] = {{2, 1, false}, {2, 2, true}, {3, 2, false},  {3, 3, true},
                 {4, 2, false}, {4, 3, true}, {10, 6, false}, {10, 7, true}};
    const PageAyah opening = shipped_text::ayah(2, 2);
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.lastLength << " words, " << k.heardOfLast << " heard");
        const PageAyah last = ayahOfLength(k.lastLength);
        ASSERT_EQ(last.words.size(), k.lastLength);
        source = std::make_shared<ScriptedSource>();
        pageDone = 0;
        make();
        const QList<PageAyah> page{opening, last};
        startOn(page);
        source->hear(wordsOf(page, 0, int(opening.words.size())));
        source->hear(wordsOf(page, 0, int(opening.words.size()) + k.heardOfLast));
        clock.advance(2000);
        EXPECT_EQ(pageDone, k.done ? 1 : 0);
    }
}

TEST_F(VoiceFollowTest, PageDoneLatchHoldsFourSeconds) {
    const QList<PageAyah> page = openingPage();
    startOn(page);
    source->hear(wordsOf(page, 0, 8));
    clock.advance(1500);
    source->hear(wordsOf(page, 0, 17));
    ASSERT_EQ(pageDone, 1);
    heard.clear();
    clock.advance(3999);
    source->hear(wordsOf(page, 0, 17));
    EXPECT_TRUE(heard.isEmpty()); // ignored while latched
    clock.advance(1);
    source->hear(wordsOf(page, 0, 17));
    EXPECT_EQ(heard.size(), 1);
    // The page stays done: a later commit on it reports it again.
    P::setMatched(*c, 13);
    source->hear(wordsOf(page, 13, 4));
    EXPECT_EQ(pageDone, 2);
    // A new page clears the latch at once.
    c->setPage(page);
    source->hear(wordsOf(page, 0, 4));
    EXPECT_EQ(c->matched(), 4);
}

TEST_F(VoiceFollowTest, OneWordPagesAreDoneWhenTheirWordIsHeard) {
    for (auto [surah, ayah] : {std::pair{89, 1}, {93, 1}, {101, 1}, {103, 1}}) {
        SCOPED_TRACE(testing::Message() << surah << ":" << ayah);
        const PageAyah a = shipped_text::ayah(surah, ayah);
        ASSERT_EQ(a.words.size(), 1);
        source = std::make_shared<ScriptedSource>();
        pageDone = 0;
        make();
        startOn({a});
        source->hear(a.words.first());
        EXPECT_EQ(pageDone, 1);
    }
}

// ---- quick match

TEST_F(VoiceFollowTest, QuickMatch) {
    const QList<PageAyah> page = openingPage();
    struct Case {
        const char *name;
        bool strict;
        int matched;
        QString heard;
        int expectMatched;
        bool learns;
        const char *line;
    } cases[] = {
        {"four words", false, 4, QStringLiteral("الحمد لله رب العالمين"), 8, false, "✅ المصحف: العالمين"},
        {"joined pair", false, 15, QStringLiteral("و اياك نستعين"), 17, false,
         "✅ المصحف: واياك   ←   صوتك: و اياك"},
        {"repeat", false, 6, QStringLiteral("لله رب العالمين الرحمن"), 9, false, "🔁 صوتك: لله  (مكرّرة)"},
        {"learns", false, 10, QStringLiteral("ميلقت يوما الدين"), 13, true,
         "✅ المصحف: مالك   ←   صوتك: ميلقت  (تعلّم)"},
        {"strict learns nothing", true, 10, QStringLiteral("ميلقت يوما الدين"), -1, false, "❌ المصحف: مالك"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        source = std::make_shared<ScriptedSource>();
        learned.clear();
        logs.clear();
        make([&](VoiceFollowOptions &o) { o.strictMatch = k.strict; });
        startOn(page);
        P::setMatched(*c, k.matched);
        source->hear(k.heard);
        if (k.expectMatched >= 0)
            EXPECT_EQ(c->matched(), k.expectMatched);
        EXPECT_EQ(learned.size(), k.learns ? 1 : 0) << logs.join(QLatin1Char(10)).toStdString();
        if (k.learns)
            EXPECT_EQ(learned.first(), qMakePair(QStringLiteral("ميلقت"), QStringLiteral("مالك")));
        EXPECT_TRUE(logged(QString::fromUtf8(k.line))) << logs.join('\n').toStdString();
    }
}

// ---- forward acceptance

TEST_F(VoiceFollowTest, ForwardAcceptance) {
    struct Case {
        const char *name;
        int lastSurah, matched, target;
        AlignResult r;
        int agreement;
        bool cooldown;
        bool first, second; // answers to the same result twice in a row
    } cases[] = {
        {"particle step", 1, 5, 6, result(6, 0, 0.15, 0.9), 1, false, false, false},
        {"step with end run", 1, 5, 6, result(6, 1, 0.15, 0.9), 1, false, true, true},
        {"four words in cool-down", 1, 0, 4, result(4, 0, 0.3, 0.6), 1, true, true, true},
        {"five words solid", 1, 0, 5, result(5, 2, 0.7, 0.72), 2, false, true, true},
        {"five words short run", 1, 0, 5, result(5, 1, 3.0, 1.0), 2, false, false, false},
        {"five words low confidence", 1, 0, 5, result(5, 3, 3.0, 0.71), 2, false, false, false},
        {"five words alone", 1, 0, 5, result(5, 2, 0.7, 0.72), 1, false, false, true},
        {"five words in cool-down", 1, 0, 5, result(5, 4, 3.0, 1.0), 2, true, false, false},
        {"into a 3-word ayah", 1, 10, 13, result(13, 3, 1.0, 0.72), 2, false, true, true},
        {"into a 3-word ayah, short run", 1, 10, 13, result(13, 2, 2.0, 0.9), 2, false, false, false},
        {"into a 3-word ayah, light", 1, 10, 13, result(13, 3, 0.9, 0.9), 2, false, false, false},
        {"into a 4-word ayah", 1, 13, 16, result(16, 2, 0.7, 0.72), 2, false, true, true},
        {"first word missed", 1, 13, 16, result(16, 4, 3.0, 1.0, false), 2, false, false, false},
        {"crossing alone", 1, 13, 16, result(16, 2, 0.7, 0.72), 1, false, false, true},
        {"crossing in cool-down", 1, 13, 16, result(16, 4, 3.0, 1.0), 2, true, false, false},
        {"new surah", 2, 13, 16, result(16, 3, 0.7, 0.77), 2, false, true, true},
        {"new surah, run 2", 2, 13, 16, result(16, 2, 3.0, 1.0), 2, false, false, false},
        {"new surah, confidence", 2, 13, 16, result(16, 3, 3.0, 0.76), 2, false, false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        make();
        c->setPage(openingPage(k.lastSurah));
        P::setMatched(*c, k.matched);
        P::setLastJump(*c, k.cooldown ? clock.nowMs() - 1199 : clock.nowMs() - 1200);
        EXPECT_EQ(P::acceptForward(*c, k.target, k.r, k.agreement), k.first);
        EXPECT_EQ(P::acceptForward(*c, k.target, k.r, k.agreement), k.second);
    }
}

TEST_F(VoiceFollowTest, QuickMatchCrossesDuringCooldownAlignerDoesNot) {
    const QList<PageAyah> page = openingPage();
    startOn(page);
    source->hear(wordsOf(page, 0, 4)); // a jump: the cool-down starts
    ASSERT_EQ(c->matched(), 4);
    source->hear(wordsOf(page, 0, 6)); // the quick match reaches the next ayah
    EXPECT_EQ(c->matched(), 6);
}

// ---- relocation

TEST_F(VoiceFollowTest, PinPower) {
    make();
    c->setPage(shipped_text::page(3));
    EXPECT_LT(P::pin(*c, QStringLiteral("في")), 1.2); // a particle never pins
    const PageAyah a1 = shipped_text::ayah(1, 1), a2 = shipped_text::ayah(1, 2);
    c->setPage({a1, a2});
    EXPECT_NEAR(P::pin(*c, QStringLiteral("الحمد")), 1.3, 1e-9); // raised on a two-ayah page
    EXPECT_NEAR(P::pin(*c, QStringLiteral("رب")), 1.3 * 0.3, 1e-9);
}

TEST_F(VoiceFollowTest, BackwardRepeat) {
    const QList<PageAyah> page = shipped_text::page(3);
    QStringList flat;
    for (const PageAyah &a : page)
        flat << a.words;
    struct Case {
        const char *name;
        bool hifz;
        int matched, from, count, floor;
        bool moves;
    } cases[] = {
        {"five words back", false, 30, 10, 5, 0, true},
        {"25 words back", false, 35, 10, 5, 0, true},
        {"26 words back", false, 36, 10, 5, 0, false},
        {"below the floor", false, 30, 10, 5, 11, false},
        {"hifz", true, 30, 10, 5, 0, false},
        {"two words", false, 30, 10, 2, 0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        logs.clear();
        make([&](VoiceFollowOptions &o) { o.hifzPerAyah = k.hifz; });
        c->setPage(page);
        P::setMatched(*c, k.matched);
        P::setAnchorFloor(*c, k.floor);
        EXPECT_EQ(P::backwardRepeat(*c, flat.mid(k.from, k.count)), k.moves);
        if (k.moves) {
            EXPECT_EQ(c->matched(), k.from + k.count);
            EXPECT_TRUE(logged(QStringLiteral("REPEAT-BACK → matched=%1/").arg(k.from + k.count)));
        }
    }
}

TEST_F(VoiceFollowTest, PageLocateNeedsADistinctiveMargin) {
    const QList<PageAyah> page = shipped_text::page(3);
    make();
    c->setPage(page);
    // The words of one ayah found nowhere else on the page locate it.
    const PageAyah &target = page.at(4);
    int start = 0;
    for (int i = 0; i < 4; ++i)
        start += int(page.at(i).words.size());
    EXPECT_TRUE(P::pageLocate(*c, target.words.mid(0, 4)));
    EXPECT_EQ(c->matched(), start + 4);
    EXPECT_TRUE(logged(QStringLiteral("PAGE-LOCATE(pin) → ayah 5")));
    // Words two ayahs share equally: no margin, no move.
    P::setMatched(*c, 0);
    P::setAnchorFloor(*c, 0);
    const QStringList shared = {page.at(5).words.at(0), page.at(5).words.at(1), page.at(5).words.at(2)};
    ASSERT_EQ(page.at(7).words.mid(0, 3), shared) << "two ayahs of the page open alike";
    EXPECT_FALSE(P::pageLocate(*c, shared));
    EXPECT_EQ(c->matched(), 0);
    // In hifz mode earlier ayahs are not scored.
    make([](VoiceFollowOptions &o) { o.hifzPerAyah = true; });
    c->setPage(page);
    P::setMatched(*c, start + int(target.words.size()) + 2);
    EXPECT_FALSE(P::pageLocate(*c, target.words.mid(0, 4)));
}

TEST_F(VoiceFollowTest, PhraseLocatorPrefersTheNearerPlace) {
    const QList<PageAyah> page = shipped_text::page(3);
    QStringList flat;
    QList<int> starts;
    for (const PageAyah &a : page) {
        starts << int(flat.size());
        flat << a.words;
    }
    // Two ayahs open with the same three words.
    ASSERT_EQ(flat.mid(starts.at(5), 3), flat.mid(starts.at(7), 3));
    const QString phrase = flat.mid(starts.at(5), 3).join(' ');
    for (int near : {5, 7}) {
        SCOPED_TRACE(near);
        make();
        startOn(page);
        P::setMatched(*c, starts.at(near) - 1);
        source->hear(QStringLiteral("كلام غير مفهوم ") + phrase);
        EXPECT_EQ(c->matched(), starts.at(near) + 3);
    }
}

TEST_F(VoiceFollowTest, RelocationThresholds) {
    struct Case {
        const char *name;
        bool local;
        int matched, floor;
        AlignResult r;
        bool hifz;
        bool first, second;
    } cases[] = {
        {"local 2 words on", true, 20, 0, result(22, 2, 1.0, 0.7, true, 3), false, true, true},
        {"local 3 words on", true, 20, 0, result(23, 2, 1.0, 0.7, true, 3), false, false, true},
        {"local too few words", true, 20, 0, result(22, 2, 1.0, 0.9, true, 2), false, false, false},
        {"local light", true, 20, 0, result(22, 2, 0.99, 0.9, true, 5), false, false, false},
        {"local short run", true, 20, 0, result(22, 1, 3.0, 0.9, true, 5), false, false, false},
        {"global back 10", false, 20, 0, result(10, 2, 1.0, 0.8, true, 6), false, false, true},
        {"global back 10, 5 words", false, 20, 0, result(10, 2, 3.0, 1.0, true, 5), false, false, false},
        {"global back 10, conf", false, 20, 0, result(10, 2, 3.0, 0.79, true, 9), false, false, false},
        {"global forward 10", false, 20, 0, result(30, 2, 1.0, 0.75, true, 5), false, false, true},
        {"below the floor", false, 20, 12, result(10, 5, 5.0, 1.0, true, 9), false, false, false},
        {"back in hifz", true, 20, 0, result(19, 5, 5.0, 1.0, true, 9), true, false, false},
        {"target 0", false, 20, 0, result(0, 5, 5.0, 1.0, true, 9), false, false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        logs.clear();
        make([&](VoiceFollowOptions &o) { o.hifzPerAyah = k.hifz; });
        c->setPage(shipped_text::page(3));
        P::setMatched(*c, k.matched);
        P::setAnchorFloor(*c, k.floor);
        EXPECT_EQ(P::acceptRelocate(*c, k.r, k.local), k.first);
        EXPECT_EQ(P::acceptRelocate(*c, k.r, k.local), k.second);
    }
    logs.clear();
    make();
    c->setPage(shipped_text::page(3));
    P::setMatched(*c, 20);
    P::setAnchorFloor(*c, 12);
    EXPECT_FALSE(P::acceptRelocate(*c, result(10, 5, 5.0, 1.0, true, 9), false));
    EXPECT_TRUE(logged(QStringLiteral("reloc rejected: target=10 below anchorFloor=12")));
}

TEST_F(VoiceFollowTest, StallRelocationOnTheThirdStalledHypothesisCountsOneVoteEach) {
    const QList<PageAyah> page = shipped_text::page(3);
    QStringList flat;
    for (const PageAyah &a : page)
        flat << a.words;
    const int n = int(flat.size());
    make();
    c->setPage(page);
    P::setMatched(*c, n - 20);
    // The session's last six words are the page's last six: the local and
    // the global search both find the page's end, which is one vote.
    const QString text = QStringLiteral("كلام ") + flat.mid(n - 6).join(' ');
    for (int i = 1; i <= 3; ++i) {
        P::handleStall(*c, text);
        EXPECT_EQ(c->matched(), n - 20) << "stalled hypothesis " << i;
    }
    EXPECT_TRUE(logged(QStringLiteral("reloc(local) target=%1 dist=20").arg(n)));
    EXPECT_TRUE(logged(QStringLiteral("reloc(global) target=%1 dist=20").arg(n)));
    P::handleStall(*c, text);
    EXPECT_EQ(c->matched(), n);
    EXPECT_TRUE(logged(QStringLiteral("RELOCATE → matched=%1/%1").arg(n)));
}

// ---- a whole page

// A recitation of page 3 as the system recogniser reports it: each session's
// text grows two words at a time, sessions end every 14 words, and the
// reciter skips a word, repeats words, is misheard once and goes back to
// recite an ayah again.
TEST_F(VoiceFollowTest, ReplayOfAWholePage) {
    const QList<PageAyah> page = shipped_text::page(3);
    QStringList flat;
    QList<int> starts;
    for (const PageAyah &a : page) {
        starts << int(flat.size());
        flat << a.words;
    }
    ASSERT_EQ(page.size(), 11);

    QStringList spoken;
    for (int i = 0; i < flat.size(); ++i) {
        if (i == 17) // skipped
            continue;
        QString w = flat.at(i);
        if (i == 45) // misheard: one letter off
            w = w.left(w.size() - 1) + QChar(0x062A);
        spoken << w;
        if (i == 30 || i == 62 || i == 101) // repeats the last two words
            spoken << flat.at(i - 1) << flat.at(i);
        if (i == starts.at(8) + 5) // back to the ayah before, recited again
            for (int k = starts.at(7); k <= i; ++k)
                spoken << flat.at(k);
    }

    QList<int> matchedAfterEach;
    startOn(page);
    QStringList session;
    for (int i = 0; i < spoken.size(); i += 2) {
        session << spoken.mid(i, 2);
        clock.advance(700);
        source->hear(session.join(' '));
        if (session.size() >= 14) {
            source->endSession();
            clock.advance(400);
            session.clear();
        }
    }
    clock.advance(2000);

    QList<int> order;
    for (int id : std::as_const(ayahs))
        if (!order.contains(id))
            order << id;
    QList<int> expected;
    for (const PageAyah &a : page)
        expected << a.ayahId;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(pageDone, 1);
    // The highlight followed the way back from 2:14 to 2:13.
    const int back = int(ayahs.indexOf(page.at(8).ayahId));
    EXPECT_TRUE(back >= 0 && ayahs.indexOf(page.at(7).ayahId, back) > back) << [&] {
        QStringList l;
        for (int id : std::as_const(ayahs))
            l << QString::number(id);
        return (l.join(' ') + '\n' + logs.filter("→").join('\n')).toStdString();
    }();
    EXPECT_TRUE(logged(QStringLiteral("REPEAT-BACK")) || logged(QStringLiteral("RELOCATE")) ||
                logged(QStringLiteral("PAGE-LOCATE")))
        << "the way back is followed";
}

} // namespace
