/*
 * Tests the path from two JSON assets, page lines and words, through a checked store and a
 * renderer to the blocks of a page, and then the controller that caches those blocks. Store tests
 * feed small hand-made JSON straight in, while renderer, loader and controller tests run on a
 * sandbox with its own asset service and a filled text model. Pages are compared as short strings
 * such as "H1 L L C", and controller work is followed through the channel names it fires. Page
 * numbers start at 1, but prewarm indexes and channel names start at 0, so page 3 is announced as
 * "qpc_page_2".
 */
#include "quran/core/qpc_v4_layout_controller.h"
#include "quran/core/quran_text_model.h"
#include "service/gzip_json_asset_service.h"
#include "service/surafolio_error.h"
#include "tests/packages/surafolio_data/data_test_support.h"

#include <QJsonDocument>
#include <tuple>

using namespace surafolio_test;

namespace {
// The order of the members matters: text is built on a pointer to service, so service must be
// declared first and be destroyed last. The constructor waits for the text model to fill, because
// the resolver answers from it directly and has no way to wait.
struct LayoutSandbox : AssetSandbox {
    LayoutSandbox() : service(config()), text(QuranRepository(&service)) {
        EXPECT_TRUE(waitFor(text.fillQuranText()));
    }
    GzipJsonAssetService::Config config() const {
        GzipJsonAssetService::Config c;
        c.documentsDirectory = documents();
        return c;
    }
    // The argument order flips here: the renderer asks with (surah, ayah), while the text model
    // takes (ayah, surah). The lambda holds this sandbox by pointer, so the sandbox must outlive
    // the renderer or controller that was given it.
    QpcV4PageRenderer::ResolveAyahUq resolver() {
        return [this](int surah, int ayah) { return text.resolveAyahUq(ayah, surah); };
    }
    // Returns a controller that has loaded nothing yet, so a test can attach a spy before the
    // first load. The enabled callback stands for the font choice and is on unless a test passes
    // its own. A zero pause keeps prebuild tests from waiting between pages.
    std::unique_ptr<QpcV4LayoutController> controller(std::function<bool()> enabled = [] { return true; }) {
        auto c = std::make_unique<QpcV4LayoutController>(std::move(enabled), resolver());
        c->setAssetService(&service);
        c->setPrebuildPause(std::chrono::milliseconds(0));
        return c;
    }
    // Goes through the loader directly, without a controller, so renderer tests see neither
    // caching nor channels.
    QpcV4PageRenderer renderer() {
        auto store = QpcV4AssetsLoader::load(&service);
        EXPECT_TRUE(waitFor(store));
        return QpcV4PageRenderer(store.result(), resolver());
    }
    GzipJsonAssetService service;
    QuranTextModel text;
};

// Collects segments from line blocks only. Flow blocks also carry segments but are skipped, so
// pass the result of buildPage here, not that of regroupForFlow.
QList<QpcV4WordSegment> segmentsOf(const QpcV4Blocks &blocks) {
    QList<QpcV4WordSegment> all;
    for (const auto &b : blocks)
        if (b->kind() == QpcV4RenderBlock::Kind::ayahLine)
            all += static_cast<const QpcV4AyahLineBlock &>(*b).segments;
    return all;
}

// One letter per block: H header, B basmala, L line, C centred line, F flow.
QString shape(const QpcV4Blocks &blocks) {
    // H and B are followed by the surah number. Each piece ends in a space and the last one is
    // trimmed off, so a header, two lines and a centred line of surah 1 give "H1 L L C", and a
    // page without blocks gives an empty string.
    QString s;
    for (const auto &b : blocks) {
        switch (b->kind()) {
        case QpcV4RenderBlock::Kind::surahHeader:
            s += QStringLiteral("H%1 ").arg(static_cast<const QpcV4SurahHeaderBlock &>(*b).surahNumber);
            break;
        case QpcV4RenderBlock::Kind::basmallah:
            s += QStringLiteral("B%1 ").arg(static_cast<const QpcV4BasmallahBlock &>(*b).surahNumber);
            break;
        case QpcV4RenderBlock::Kind::ayahLine:
            s += static_cast<const QpcV4AyahLineBlock &>(*b).isCentered ? "C " : "L ";
            break;
        case QpcV4RenderBlock::Kind::ayahFlow:
            // The number is the running ayah number of the first segment, so 2:1 shows as F8 after
            // the seven ayahs of surah 1. A flow block must have at least one segment to be read
            // here.
            s += QStringLiteral("F%1 ").arg(
                static_cast<const QpcV4AyahFlowBlock &>(*b).segments.first().ayahUq);
            break;
        }
    }
    return s.trimmed();
}

// The channels a controller fired, in order.
struct ChannelSpy {
    // The connection lasts as long as the controller, but the lambda writes into this spy, so the
    // spy must stay alive and in place while the controller can still fire.
    explicit ChannelSpy(QpcV4LayoutController *ctrl) {
        QObject::connect(ctrl, &QpcV4LayoutController::updated, ctrl,
                         [this](const QString &c) { fired << c; });
    }
    void clear() { fired.clear(); }
    qsizetype count() const { return fired.size(); }
    QStringList fired;
};
QStringList channels(const ChannelSpy &spy) {
    return spy.fired;
}
} // namespace

TEST(QpcV4PageRenderer, BuildsHeadersBasmalasAndLines) {
    LayoutSandbox box;
    const QpcV4PageRenderer renderer = box.renderer();
    struct Case {
        int page;
        const char *shape;
        int firstWordId; // the word that carries the page's U+202F
    } cases[] = {
        {1, "H1 L L C", 1}, {2, "H2 B2 L L", 30},
        {3, "L L", 41},     // a line without word ids and a closing basmala add nothing
        {4, "H3 B3 L", 52}, // lines sorted; the first line draws nothing
        {5, "", 0},         // no lines
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        const QpcV4Blocks blocks = renderer.buildPage(c.page);
        EXPECT_EQ(shape(blocks), QString::fromLatin1(c.shape));
        const auto segments = segmentsOf(blocks);
        // The sandbox glyph of a word is the character 0xE000 plus its id, so word 30 is U+E01E.
        // Only the first drawn word of a page has U+202F appended. Counting the marks over the
        // whole page catches a second one on a later line, and page 5, which draws no words, must
        // have none.
        int marks = 0;
        for (const auto &seg : segments) {
            marks += seg.text.count(QChar(0x202F));
            if (seg.wordId == c.firstWordId)
                EXPECT_EQ(seg.text, QString(QChar(0xE000 + seg.wordId)) + QChar(0x202F));
            else
                EXPECT_EQ(seg.text, QString(QChar(0xE000 + seg.wordId)));
        }
        EXPECT_EQ(marks, c.page <= 4 ? 1 : 0);
        if (!segments.isEmpty())
            EXPECT_EQ(segments.first().wordId, c.firstWordId);
    }
}

TEST(QpcV4PageRenderer, NumberGlyphIsNeverDrawnAndTheWordBeforeItEndsTheAyah) {
    LayoutSandbox box;
    const auto segments = segmentsOf(box.renderer().buildPage(2));
    QList<int> words22;
    QList<int> ends;
    for (const auto &seg : segments) {
        // Page 2 holds 2:1 to 2:3. Collecting the word numbers of 2:2 shows that word 5, the
        // number glyph, leaves no segment behind.
        if (seg.surahNumber == 2 && seg.ayahNumber == 2)
            words22 << seg.wordNumber;
        // The end flag has to move to the last drawn word, since the glyph that closes the ayah is
        // dropped. On page 2 that gives words 30, 35 and 39, one for each ayah.
        if (seg.isAyahEnd)
            ends << seg.wordId;
        EXPECT_EQ(seg.ayahUq, box.text.resolveAyahUq(seg.ayahNumber, seg.surahNumber));
    }
    // 2:2 has four words and its number glyph as word 5.
    EXPECT_EQ(words22, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(ends, (QList<int>{30, 35, 39}));

    // Page 4: an empty glyph text and an ayah without running number are left out.
    const auto p4 = segmentsOf(box.renderer().buildPage(4));
    // The ids jump from 52 to 54 to 56 because number glyphs and undrawable words leave gaps. Word
    // 54 is drawn but does not end its ayah, so a segment next to a gap is not by itself an ayah
    // end.
    QList<int> ids;
    for (const auto &seg : p4)
        ids << seg.wordId;
    EXPECT_EQ(ids, (QList<int>{52, 54, 56}));
    EXPECT_TRUE(p4[0].isAyahEnd);
    EXPECT_FALSE(p4[1].isAyahEnd);
    EXPECT_TRUE(p4[2].isAyahEnd);
}

TEST(QpcV4PageRenderer, FlowRegroupsWordsPerAyahBetweenHeaders) {
    LayoutSandbox box;
    const QpcV4PageRenderer renderer = box.renderer();
    // The three lines of page 1 become seven blocks, one per ayah, so line breaks no longer
    // matter. Headers and basmalas keep their place in front of the ayahs they introduce.
    EXPECT_EQ(shape(QpcV4PageRenderer::regroupForFlow(renderer.buildPage(1))), "H1 F1 F2 F3 F4 F5 F6 F7");
    EXPECT_EQ(shape(QpcV4PageRenderer::regroupForFlow(renderer.buildPage(2))), "H2 B2 F8 F9 F10");
    const auto flow = QpcV4PageRenderer::regroupForFlow(renderer.buildPage(1));
    // Index 2 is ayah 1:2, because index 0 is the header and index 1 is 1:1.
    EXPECT_EQ(static_cast<const QpcV4AyahFlowBlock &>(*flow[2]).segments.size(),
              4); // 1:2 across no line break
}

TEST(QpcV4AssetsStore, MalformedFilesFailWithTheirMessages) {
    // Each case breaks one thing and leaves the rest acceptable, so the message can only come from
    // that fault. A line without a type is reported with the word "null" in place of the type.
    struct Case {
        const char *name;
        QJsonValue lines;
        QJsonValue words;
        QString message;
    } cases[] = {
        {"lines not a list", QJsonObject{}, QJsonObject{}, "qpc_v4_ayah_info.json must be a JSON List"},
        {"words not a map", QJsonArray{}, QJsonArray{}, "qpc-v4.json must be a JSON Map"},
        {"bad line type",
         QJsonArray{QJsonObject{{"page_number", 1}, {"line_number", 1}, {"line_type", "ornament"}}},
         QJsonObject{}, "Unsupported line_type: ornament"},
        {"missing line type", QJsonArray{QJsonObject{{"page_number", 1}, {"line_number", 1}}}, QJsonObject{},
         "Unsupported line_type: null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Uses try and catch rather than EXPECT_THROW because the message text is compared too.
        // The ADD_FAILURE line is reached only when nothing was thrown.
        try {
            QpcV4AssetsStore::fromJson(c.lines, c.words);
            ADD_FAILURE() << "no failure";
        } catch (const SurafolioDataError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // Word ids given as text with blanks are read; a duplicate id replaces the earlier word.
    const auto store = QpcV4AssetsStore::fromJson(
        QJsonArray{QJsonObject{{"page_number", 1},
                               {"line_number", 1},
                               {"line_type", "ayah"},
                               {"first_word_id", " 2 "},
                               {"last_word_id", ""}}},
        QJsonObject{{"a", QJsonObject{{"id", 2}, {"surah", "1"}, {"ayah", 1}, {"word", 1}, {"text", "x"}}},
                    {"b", QJsonObject{{"id", 2}, {"surah", 1}, {"ayah", 1}, {"word", 1}, {"text", "y"}}}});
    // The text " 2 " is trimmed and read as 2, while an empty text means no id at all rather than
    // zero, which is why lastWordId is optional.
    EXPECT_EQ(store->lines(1).first().firstWordId, 2);
    EXPECT_FALSE(store->lines(1).first().lastWordId.has_value());
    // QJsonObject keeps its keys sorted, so "b" comes after "a" and its text "y" is the one that
    // stays. Both entries share id 2, so they count as one word.
    EXPECT_EQ(store->word(2)->text, QStringLiteral("y"));
    EXPECT_EQ(store->wordCount(), 1);
}

// The word file read from its text gives the words a JSON tree gives, and
// refuses what a JSON parser refuses.
TEST(QpcV4AssetsStore, WordFileReadFromItsTextMatchesTheJsonTree) {
    const QJsonArray lines{QJsonObject{{"page_number", 1}, {"line_number", 1}, {"line_type", "ayah"}}};
    // The raw literal leaves the backslashes to the reader under test. The entries cover escapes
    // in values and in a key, an unknown nested field, an entry that is no object ("2": 7),
    // numbers given as text, a whole number written as 2.0, and a null text. Entry "3" has id 2,
    // which shows that the id field, not the key, names the word.
    const QByteArray words =
        R"({"1": {"id": 1, "surah": "1", "ayah": 1, "word": 1, "text": "\ufc01\"\\b", "x": [1, {"y": null}]},
        "2": 7, "3": {"location": "1:1:2", "ayah": " 1 ", "word": 2.0, "surah": 1, "id": 2, "text": null},
        "\u0034": {"id": 3, "surah": 1, "ayah": 1, "word": 3, "text": "ب"}})";
    const auto fromText = QpcV4AssetsStore::fromData(lines, words);
    const auto fromTree =
        QpcV4AssetsStore::fromJson(lines, QJsonValue(QJsonDocument::fromJson(words).object()));
    // Four entries give three words, because the bare 7 is passed over. This is an ASSERT so that
    // the loop below does not run on a wrong table.
    ASSERT_EQ(fromText->wordCount(), 3);
    EXPECT_EQ(fromTree->wordCount(), 3);
    for (int id = 1; id <= 3; ++id) {
        const QpcV4Word *a = fromText->word(id), *b = fromTree->word(id);
        // Both pointers are checked before they are read, as word() can return null for an id that
        // is not in the table.
        ASSERT_TRUE(a && b) << id;
        EXPECT_EQ(std::tie(a->surah, a->ayah, a->word, a->text),
                  std::tie(b->surah, b->ayah, b->word, b->text))
            << id;
    }
    EXPECT_EQ(fromText->word(1)->text, QString(QChar(0xfc01)) + "\"\\b");

    // The first six rows are not a JSON map or not valid JSON, apart from "id as text", which like
    // the missing word number and the fraction is sound JSON with an unusable field. The bad UTF-8
    // row is an ordinary literal because a raw one would hold the characters \xff instead of the
    // single byte 0xFF, which never occurs in UTF-8.
    const std::pair<const char *, QByteArray> bad[] = {
        {"a list", "[]"},
        {"unterminated", R"({"1": {"id": 1)"},
        {"trailing comma", R"({"1": {"id": 1, "surah": 1, "ayah": 1, "word": 1},})"},
        {"garbage after", R"({} x)"},
        {"bad number", R"({"1": {"id": 01, "surah": 1, "ayah": 1, "word": 1}})"},
        {"id as text", R"({"1": {"id": "1", "surah": 1, "ayah": 1, "word": 1}})"},
        {"no word number", R"({"1": {"id": 1, "surah": 1, "ayah": 1}})"},
        {"fraction", R"({"1": {"id": 1.5, "surah": 1, "ayah": 1, "word": 1}})"},
        {"bad utf-8", "{\"1\": {\"id\": 1, \"surah\": 1, \"ayah\": 1, \"word\": 1, \"text\": \"\xff\"}}"},
    };
    for (const auto &[name, text] : bad)
        EXPECT_THROW(QpcV4AssetsStore::fromData(lines, text), SurafolioDataError) << name;
}

TEST(QpcV4AssetsStore, IdsAndRangesOutsideTheWordTableAreRefusedBeforeUse) {
    // Surah and ayah default to 1 and the word number is fixed, so words made here differ only by
    // id unless a case says otherwise.
    auto word = [](QJsonValue id, QJsonValue surah = 1, QJsonValue ayah = 1) {
        return QJsonObject{{"id", id}, {"surah", surah}, {"ayah", ayah}, {"word", 1}, {"text", "x"}};
    };
    auto ayahLine = [](QJsonValue first, QJsonValue last, QJsonValue page = 1) {
        return QJsonObject{{"page_number", page},   {"line_number", 1},   {"line_type", "ayah"},
                           {"first_word_id", first}, {"last_word_id", last}};
    };
    QJsonObject twoWords{{"1", word(1)}, {"2", word(2)}};
    // The first span covers just 8 ids, but a loop running while id <= last would overflow after
    // 2147483647. Page 1e10 does not fit a 32-bit int, so it has to be checked before it is
    // narrowed. Page 605, surah 115 and ayah 287 each lie one past the real limit of 604 pages,
    // 114 surahs and 286 ayahs.
    struct Case {
        const char *name;
        QJsonObject line;
        QJsonObject words;
    } cases[] = {
        {"span ending at INT_MAX", ayahLine(2147483640, 2147483647), twoWords},
        {"span of two billion words", ayahLine(1, 2000000000), twoWords},
        {"last before first", ayahLine(2, 1), twoWords},
        {"word id past the table", ayahLine(1, 2), QJsonObject{{"1", word(1)}, {"2", word(300000000)}}},
        {"word id zero", ayahLine(1, 1), QJsonObject{{"1", word(1)}, {"2", word(0)}}},
        {"page 1e10", ayahLine(1, 2, 1e10), twoWords},
        {"page 605", ayahLine(1, 2, 605), twoWords},
        {"word in surah 3000000", ayahLine(1, 2), QJsonObject{{"1", word(1, 3000000)}, {"2", word(2)}}},
        {"word in ayah 287", ayahLine(1, 2), QJsonObject{{"1", word(1, 2, 287)}, {"2", word(2)}}},
        {"header of surah 115",
         QJsonObject{{"page_number", 1}, {"line_number", 1}, {"line_type", "surah_name"}, {"surah_number", 115}},
         twoWords},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(QpcV4AssetsStore::fromJson(QJsonArray{c.line}, c.words), SurafolioDataError);
    }
    // The longest allowed line is still read.
    QJsonObject many;
    // Ids run from 1 to the limit itself, which makes the limit inclusive: a line of exactly
    // kMaxWordsInLine words must pass.
    for (int id = 1; id <= QpcV4AssetsStore::kMaxWordsInLine; ++id)
        many.insert(QString::number(id), word(id));
    EXPECT_EQ(QpcV4AssetsStore::fromJson(QJsonArray{ayahLine(1, QpcV4AssetsStore::kMaxWordsInLine)}, many)
                  ->wordCount(),
              QpcV4AssetsStore::kMaxWordsInLine);
}

TEST(QpcV4AssetsLoader, LayoutCopyThatParsesButFailsItsChecksIsDecodedAgainThenReported) {
    LayoutSandbox box;
    const QString asset = QString::fromLatin1(QpcV4AssetsLoader::kAyahInfoAsset);
    const QByteArray hostile = R"([{"page_number":1,"line_number":1,"line_type":"ayah",
        "first_word_id":2147483640,"last_word_id":2147483647}])";
    // A disk copy that passes its digests (written as if by an earlier run) but not the checks.
    ASSERT_TRUE(CachedCopy::write(box.service._diskCacheFileFor(asset), hostile, CachedCopy::assetDigest(asset)));
    // A new service starts without anything the sandbox's own service holds in memory, so the load
    // meets the planted disk copy. Its digest matches the asset, which leaves the layout checks as
    // the only thing that can reject it.
    GzipJsonAssetService fresh(box.config());
    auto store = QpcV4AssetsLoader::load(&fresh);
    ASSERT_TRUE(waitFor(store));
    // No failure and the usual shape of page 1 together show that the load went back to the
    // packaged asset and did not merely skip the bad line.
    EXPECT_EQ(failureOf(store), QString());
    EXPECT_EQ(shape(QpcV4PageRenderer(store.result(), box.resolver()).buildPage(1)), "H1 L L C");

    // The packaged asset itself is damaged: reported, never built.
    QFile f(box.asset(asset));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gzip(hostile));
    // Closing flushes the buffered bytes, so it must come before the next service reads the asset.
    f.close();
    GzipJsonAssetService other(box.config());
    auto failed = QpcV4AssetsLoader::load(&other);
    ASSERT_TRUE(waitFor(failed));
    EXPECT_TRUE(failureOf(failed).startsWith("layout out of range")) << failureOf(failed).toStdString();
}

TEST(QpcV4LayoutController, UncachedPageArrivesWithItsChannel) {
    LayoutSandbox box;
    auto ctrl = box.controller();
    ChannelSpy spy(ctrl.get());
    // The store is not loaded yet, so this call returns nothing at once and starts the load. The
    // blocks can be fetched after the page's channel has fired.
    EXPECT_TRUE(ctrl->getQpcV4BlocksForPageSync(3).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return channels(spy).contains("qpc_page_2"); }));
    // Reading a cached page must not fire again, or the exact list below would have an extra
    // entry. Its order is the asked page first, then the neighbours at distance one and two, the
    // lower before the higher: 2, 1, 3, 0, 4.
    EXPECT_EQ(shape(ctrl->getQpcV4BlocksForPageSync(3)), "L L");
    // The store load tells every listener first, then the five pages follow.
    EXPECT_EQ(channels(spy),
              (QStringList{"", "qpc_page_2", "qpc_page_1", "qpc_page_3", "qpc_page_0", "qpc_page_4"}));
    // Page 2 was built as a neighbour of page 3, so its flow form is available without asking for
    // its lines first.
    EXPECT_EQ(shape(ctrl->getQpcFlowBlocksForPage(2)), "H2 B2 F8 F9 F10");
    EXPECT_TRUE(ctrl->getQpcFlowBlocksForPage(100).isEmpty()); // not built yet

    // With the store in, a page not built yet comes back from the call that
    // asks for it (a page laid out ahead of its font needs it then).
    auto loaded = box.controller();
    ASSERT_TRUE(waitFor(loaded->_ensureQpcV4AssetsLoaded()));
    // Attached after the load has finished, so the empty channel of the store is not in this list.
    ChannelSpy built(loaded.get());
    EXPECT_EQ(shape(loaded->getQpcV4BlocksForPageSync(3)), "L L");
    EXPECT_EQ(channels(built),
              (QStringList{"qpc_page_2", "qpc_page_1", "qpc_page_3", "qpc_page_0", "qpc_page_4"}));
}

TEST(QpcV4LayoutController, PrewarmAtBothEndsAndWhenNothingIsNew) {
    LayoutSandbox box;
    auto ctrl = box.controller();
    ChannelSpy spy(ctrl.get());
    ASSERT_TRUE(waitFor(ctrl->_ensureQpcV4AssetsLoaded()));
    spy.clear();
    // The cases share one controller and depend on their order. Neighbours reach two pages to each
    // side and are cut off at indexes 0 and 603. Index 0 builds pages 1 to 3, so index 1 finds
    // only page 4 new, and the repeat finds none.
    struct Case {
        int index;
        QStringList fired;
    } cases[] = {
        {603, {"qpc_page_603", "qpc_page_602", "qpc_page_601"}},
        {0, {"qpc_page_0", "qpc_page_1", "qpc_page_2"}},
        {1, {"qpc_page_1", "qpc_page_0", "qpc_page_2", "qpc_page_3"}}, // page 4 is new: all fire
        {1, {"qpc_page_1"}},                                           // nothing new: the page's own channel
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        spy.clear();
        ASSERT_TRUE(waitFor(ctrl->prewarmQpcV4Pages(c.index)));
        EXPECT_EQ(channels(spy), c.fired);
    }
    EXPECT_EQ(ctrl->cachedPageCount(), 7); // 1..4 and 602..604
    // Page 601 has index 600, three away from 603 and so just outside the reach of two.
    EXPECT_FALSE(ctrl->hasCachedPage(601));
}

TEST(QpcV4LayoutController, OtherFontChoiceBuildsNothing) {
    LayoutSandbox box;
    auto ctrl = box.controller([] { return false; });
    ChannelSpy spy(ctrl.get());
    EXPECT_TRUE(ctrl->getQpcV4BlocksForPageSync(1).isEmpty());
    ASSERT_TRUE(waitFor(ctrl->prewarmQpcV4Pages(0)));
    ctrl->scheduleQpcV4AllPagesPrebuild();
    EXPECT_FALSE(ctrl->isIdleTimerActive());
    // Gives queued work a chance to run, so that a count of zero means nothing was fired and not
    // just that nothing has been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(ctrl->qpcV4Store(), nullptr);
}

TEST(QpcV4LayoutController, FailedStoreLoadIsReportedOnceAndCanBeRetried) {
    LayoutSandbox box;
    const QString asset = box.asset(QpcV4AssetsLoader::kWordsAsset);
    QFile::rename(asset, asset + ".away");
    auto ctrl = box.controller();
    ChannelSpy spy(ctrl.get());
    // The prewarm finishes even though the load failed. The failure is kept in qpcV4LoadError, and
    // the empty channel fires for it just as it does for a successful load, so listeners must
    // check the error.
    ASSERT_TRUE(waitFor(ctrl->prewarmQpcV4Pages(0)));
    EXPECT_TRUE(ctrl->qpcV4LoadError().contains("qpc-v4.json.gz"));
    EXPECT_EQ(channels(spy), QStringList{""});
    // No retry loop: asking again does not load again.
    ASSERT_TRUE(waitFor(ctrl->prewarmQpcV4Pages(0)));
    EXPECT_EQ(spy.count(), 1);
    QFile::rename(asset + ".away", asset);
    // Only this explicit call loads again after a failure. It clears the error, and the next
    // prewarm can then build page 1.
    ASSERT_TRUE(waitFor(ctrl->retryQpcV4AssetsLoad()));
    EXPECT_TRUE(ctrl->qpcV4LoadError().isEmpty());
    ASSERT_TRUE(waitFor(ctrl->prewarmQpcV4Pages(0)));
    EXPECT_TRUE(ctrl->hasCachedPage(1));
}

TEST(QpcV4LayoutController, IdlePrebuildBuildsEveryPageSilently) {
    LayoutSandbox box;
    auto ctrl = box.controller();
    ChannelSpy spy(ctrl.get());
    ctrl->scheduleQpcV4AllPagesPrebuild();
    EXPECT_TRUE(ctrl->isIdleTimerActive());
    EXPECT_EQ(ctrl->idleTimerInterval(), 2000);
    // Called by hand so the test need not wait for the 2000 ms timer that scheduling has started.
    ctrl->onIdleTimeout(); // the two idle seconds are up
    ASSERT_TRUE(waitUntil([&] { return ctrl->isQpcV4AllPagesPrebuilt(); }));
    EXPECT_EQ(channels(spy), QStringList{""}); // only the store load; built pages fire nothing
    // Once the pages are prebuilt, scheduling again must leave the timer off, as there is nothing
    // left to build.
    ctrl->scheduleQpcV4AllPagesPrebuild();
    EXPECT_FALSE(ctrl->isIdleTimerActive());
    EXPECT_EQ(shape(ctrl->getQpcV4BlocksForPageSync(4)), "H3 B3 L");
}

TEST(QpcV4LayoutController, FontSwitchStopsThePrebuildAfterThePageInHand) {
    LayoutSandbox box;
    // Declared before the controller because both callbacks hold it by reference. The controller
    // is made by hand here, since the sandbox helper offers no way to pass a different resolver.
    bool qpc = true;
    auto ctrl = std::make_unique<QpcV4LayoutController>([&qpc] { return qpc; },
                                                        [&](int surah, int ayah) {
                                                            // The user picks another font while page 3
                                                            // builds.
                                                            if (surah == 2 && ayah == 4)
                                                                qpc = false;
                                                            return box.text.resolveAyahUq(ayah, surah);
                                                        });
    ctrl->setAssetService(&box.service);
    QFuture<void> run = ctrl->ensureQpcV4AllPagesPrebuilt();
    ASSERT_TRUE(waitFor(run));
    // The font choice is looked at between pages, not within one. Page 3 is therefore completed
    // and cached, page 4 is not begun, and the future still finishes with pages 1 to 3 in the
    // cache.
    EXPECT_TRUE(ctrl->hasCachedPage(3));
    EXPECT_FALSE(ctrl->hasCachedPage(4));
    EXPECT_EQ(ctrl->cachedPageCount(), 3);
}

TEST(QpcV4LayoutController, CloseReleasesEverything) {
    LayoutSandbox box;
    auto ctrl = box.controller();
    // The prewarm and the schedule give close() something to release: cached pages, a loaded store
    // and a pending prebuild. Without them the checks below would also hold for a controller that
    // had never been used.
    ASSERT_TRUE(waitFor(ctrl->prewarmQpcV4Pages(0)));
    ctrl->scheduleQpcV4AllPagesPrebuild();
    ctrl->close();
    EXPECT_EQ(ctrl->cachedPageCount(), 0);
    EXPECT_EQ(ctrl->qpcV4Store(), nullptr);
    EXPECT_FALSE(ctrl->isIdleTimerActive());
}
