#include "core/widgets/styled_spans.h"

#include <gtest/gtest.h>
#include <time.h>

using namespace surafolio;

namespace {

// The time this thread has worked, in ms: a busy machine does not add to it
// as it does to the time on the clock.
qint64 workedMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct Piece {
    QString text;
    std::optional<QColor> color;
    std::optional<QString> family;
    std::optional<int> weight;
};

QVector<Piece> pieces(const QVector<StyledSpan> &spans) {
    QVector<Piece> out;
    for (const auto &s : spans) {
        Piece p{s.text, {}, {}, {}};
        if (s.style) {
            p.color = s.style->color;
            p.family = s.style->family;
            p.weight = s.style->weight;
        }
        out.push_back(p);
    }
    return out;
}

QStringList texts(const QVector<StyledSpan> &spans) {
    QStringList out;
    for (const auto &s : spans)
        out << s.text;
    return out;
}

TextStyle base() {
    TextStyle s;
    s.color = Qt::black;
    s.size = 16;
    return s;
}

} // namespace

TEST(MarkedContent, BracesNamesAndGlosses) {
    struct Case {
        QString input;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("قال {ربنا} تعالى"),
         {QStringLiteral("قال "), QStringLiteral("\uFD3F"), QStringLiteral("ربنا"), QStringLiteral("\uFD3E"),
          QStringLiteral(" تعالى")}},
        {QStringLiteral("@حفص/قرأ"), {QStringLiteral("حفص"), " ", QStringLiteral("قرأ")}},
        {QStringLiteral("@حفص/ قرأ"), {QStringLiteral("حفص"), QStringLiteral(" قرأ")}},
        {QStringLiteral("أي (الهدى) هنا"),
         {QStringLiteral("أي "), "(", QStringLiteral("الهدى"), ")", QStringLiteral(" هنا")}},
        {QStringLiteral("بداية {بلا إغلاق (x)"),
         {QStringLiteral("بداية "), QStringLiteral("{بلا إغلاق (x)")}},
        {QStringLiteral("@بلا إغلاق"), {QStringLiteral("@بلا إغلاق")}},
        {QStringLiteral("a<BR />b&quot;c\r\nd   e"), {QStringLiteral("a bc d e")}},
        {QStringLiteral("x---{عند الوصل}---y"),
         {QStringLiteral("x\n---"), QStringLiteral("\uFD3F"), QStringLiteral("عند الوصل"),
          QStringLiteral("\uFD3E"), QStringLiteral("---\ny")}},
    };
    for (const auto &c : cases) {
        const StyledSpan root = buildMarkedContentSpan(base(), c.input);
        EXPECT_EQ(root.style, base());
        EXPECT_EQ(texts(root.children), c.expected) << c.input.toStdString();
    }
}

TEST(MarkedContent, StylesOfTheMarkedPieces) {
    const auto kids = buildMarkedContentSpan(base(), QStringLiteral("قال {ربنا} @حفص/")).children;
    ASSERT_EQ(kids.size(), 7);
    EXPECT_EQ(kids[1].style->family, kFamilyHafs);
    EXPECT_EQ(kids[1].style->color, QColor(Qt::black));
    EXPECT_EQ(kids[2].style->family, kFamilyHafs);
    EXPECT_EQ(kids[2].style->color, SpanColors::teal);
    EXPECT_EQ(kids[2].style->weight, 700);
    EXPECT_EQ(kids[5].style->color, SpanColors::teal); // the name
    EXPECT_EQ(kids[6].text, " ");                      // space added at the very end
    EXPECT_TRUE(buildMarkedContentSpan(base(), QString()).children.isEmpty());
}

// Word-study contents and tajweed notes of any length convert in time that
// grows with their length, whatever runs of marks they hold.
TEST(MarkedContent, LongRowsEndInTime) {
    const struct {
        const char *name;
        QString text;
        int spans;
    } cases[] = {
        {"glosses one after another", QStringLiteral("(a gloss of a few more words.)").repeated(32000),
         3 * 32000},
        {"quotes one after another", QStringLiteral("{a quote of a few more words.}").repeated(32000),
         3 * 32000},
        {"names and glosses", QStringLiteral("@a name/(a gloss of a few words.)").repeated(24000), 5 * 24000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 start = workedMs();
        const StyledSpan root = buildMarkedContentSpan(base(), c.text);
        EXPECT_LT(workedMs() - start, 2000);
        EXPECT_EQ(root.children.size(), c.spans);
    }
}

TEST(SurahInfoSpans, LineBreaksAndRunColours) {
    const auto spans = TextSpanExtension::customTextSpans(
        QStringLiteral("نزلت بمكة. وفيها [آية 5. منها] و\"قال (الحمد)\" و\"نص\""));
    EXPECT_EQ(texts(spans).join(QString()),
              QStringLiteral("نزلت بمكة. \nوفيها [آية 5. منها] و\"قال (الحمد)\" و\"نص\""));
    const auto p = pieces(spans);
    ASSERT_EQ(p.size(), 6);
    EXPECT_FALSE(p[0].color.has_value());
    EXPECT_EQ(p[1].text, QStringLiteral("[آية 5. منها]"));
    EXPECT_EQ(p[1].color, SpanColors::brown);
    EXPECT_EQ(p[3].color, SpanColors::green); // a quotation holding a parenthesised run
    EXPECT_EQ(p[3].family, kFamilyHafs);
    EXPECT_EQ(p[5].color, SpanColors::orangeBrown);
    EXPECT_EQ(p[5].family, kFamilyNaskh);
}

TEST(HtmlSpans, ParagraphsLineBreaksAndClasses) {
    const QColor black(Qt::black), white(Qt::white);
    {
        const auto p =
            pieces(TextSpanExtension::toStyledSpans(QStringLiteral("<p>أول</p><p>ثان</p>"), false));
        ASSERT_EQ(p.size(), 4);
        EXPECT_EQ(p[0].text, QStringLiteral("أول "));
        EXPECT_EQ(p[1].text, "\n");
        EXPECT_EQ(p[2].text, QStringLiteral("ثان "));
        EXPECT_EQ(p[3].text, "\n");
        for (const auto &x : p)
            EXPECT_EQ(x.color, black);
    }
    {
        const auto p = pieces(TextSpanExtension::toStyledSpans(
            QStringLiteral("<span class=\"c1\">خارج</span><p>a<span class=\"c1\">داخل</span><br>b</p>"),
            true));
        ASSERT_GE(p.size(), 5);
        EXPECT_EQ(p[0].color, white); // the plain colour outside a paragraph, not the class colour
        EXPECT_EQ(p[1].color, white);
        EXPECT_EQ(p[2].text, QStringLiteral("داخل "));
        EXPECT_EQ(p[2].color, SpanColors::orangeBrown);
        EXPECT_EQ(p[3].text, "\n");
    }
    {
        const auto p = pieces(TextSpanExtension::toStyledSpans(
            QStringLiteral("<div>قوله {الحمد لله} أي «ثناء»,وهو</div>"), false));
        ASSERT_EQ(p.size(), 5);
        EXPECT_EQ(p[0].text, QStringLiteral("قوله "));
        EXPECT_EQ(p[0].color, black);
        EXPECT_EQ(p[1].color, SpanColors::green);
        EXPECT_EQ(p[1].family, kFamilyHafs);
        EXPECT_EQ(p[3].color, SpanColors::brown);
        EXPECT_EQ(p[4].text, QStringLiteral(", وهو "));
    }
}

// Rows from a download or a stored file can be broken or hostile: each one
// converts (or is found unreadable) without a crash, and what is read keeps
// its words. Deep nesting is refused before the HTML parser holds it open.
TEST(HtmlSpans, DeepOrBrokenRowsConvertOrAreUnreadable) {
    const auto repeat = [](const char *piece, int times) { return QString::fromUtf8(piece).repeated(times); };
    const struct {
        const char *name;
        QString html;
        bool readable;
        QString words; // the spans' text joined, without its spaces and breaks
    } cases[] = {
        {"spans 50,000 deep", repeat("<span>", 50000) + "x", false, {}},
        {"divs 10,000 deep", repeat("<div>", 10000) + "x" + repeat("</div>", 10000), false, {}},
        {"formatting 10,000 deep", repeat("<b>", 10000) + "x", false, {}},
        {"Quran quotes 10,000 deep", repeat("<qpc-hafs>", 10000) + "x", false, {}},
        {"deep under a paragraph", "<p>" + repeat("<span class=\"c5\">", 300) + "x", false, {}},
        {"200 deep", repeat("<span class=\"c5\">", 200) + "x" + repeat("</span>", 200), true, "x"},
        {"50,000 siblings", repeat("<span>x</span>", 50000), true, repeat("x", 50000)},
        {"50,000 paragraphs left open", repeat("<p>x", 50000), true, repeat("x", 50000)},
        {"50,000 end tags alone", repeat("</span>", 50000) + "x", true, "x"},
        {"openers without a closer", repeat("{", 50000) + repeat("(", 50000), true,
         repeat("{", 50000) + repeat("(", 50000)},
        {"a tag that never closes", "x" + repeat("&lt;", 50000), true, "x" + repeat("<", 50000)},
        {"a broken tag", "<p>x</p><span class=", true, "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool readable = !c.readable;
        const auto spans = TextSpanExtension::toStyledSpans(c.html, false, &readable);
        EXPECT_EQ(readable, c.readable);
        EXPECT_EQ(TextSpanExtension::isReadableMarkup(c.html), c.readable);
        QString words = texts(spans).join(QString());
        words.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
        EXPECT_EQ(words, c.words);
        if (!c.readable)
            EXPECT_TRUE(spans.isEmpty());
    }
    // A readable deep row keeps its innermost style.
    const auto deep = pieces(TextSpanExtension::toStyledSpans(
        QString::fromUtf8("<p>") + QString::fromUtf8("<span class=\"c5\">").repeated(200) + "x", false));
    ASSERT_FALSE(deep.isEmpty());
    EXPECT_EQ(deep[0].text, "x ");
    EXPECT_EQ(deep[0].color, SpanColors::green);
}

// Hostile rows end in time that grows with their length and never crash:
// self-closed elements (not self-closing in HTML, so each one nests),
// end tags the parser never reads as such (inside an attribute, a comment or
// raw text), deep nesting of every kind. Each is found unreadable or
// converted with its words.
TEST(HtmlSpans, HostileRowsEndInTimeAndNeverCrash) {
    const auto repeat = [](const char *piece, int times) { return QString::fromUtf8(piece).repeated(times); };
    const struct {
        const char *name;
        QString html;
        bool readable;
        int words; // "x" in the spans' text
    } cases[] = {
        {"500,000 self-closed bold elements", repeat("<b/>", 500000) + "x", false, 0},
        {"200,000 self-closed spans", repeat("<span class=\"c5\"/>", 200000) + "x", false, 0},
        {"end tags inside attributes", repeat("<b a=\">\" </b>", 100000) + "x", false, 0},
        {"end tags inside comments", repeat("<b><!--</b>-->", 100000) + "x", false, 0},
        {"end tags inside raw text", repeat("<b><title></b></title>", 100000) + "x", false, 0},
        {"tables nested in cells", repeat("<table><td>", 100000) + "x", false, 0},
        {"a Quran quote deep in formatting", repeat("<i><font color=\"x\">", 100) + "<qpc-hafs>x", true, 1},
        {"20,000 self-closed spans in turn closed", repeat("<span/></span>", 20000) + "x", true, 1},
        {"20,000 comments between words", repeat("x<!-- <p> -->", 20000), true, 20000},
        {"20,000 formatted words", repeat("<b>x</b><i>x</i>", 10000), true, 20000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 start = workedMs();
        bool readable = !c.readable;
        const auto spans = TextSpanExtension::toStyledSpans(c.html, false, &readable);
        EXPECT_LT(workedMs() - start, 2000);
        EXPECT_EQ(readable, c.readable);
        EXPECT_EQ(texts(spans).join(QString()).count(QLatin1Char('x')), c.words);
    }
}

// Runs are the shortest between their marks, never across a line break, and
// a mark without its partner is plain text.
TEST(HtmlSpans, RunsStopAtTheirFirstCloseAndNeverCrossALine) {
    const struct {
        const char *html;
        QStringList texts;
    } cases[] = {
        {"a {b} c}", {"a ", "{b}", " c} "}},
        {"{a\nb} (c)", {"{a\nb} ", "(c)", " "}},
        {"{{a}", {"{{a}", " "}},
        {"-a-b-", {"-a-", "b- "}},
        {"[x (y] z)", {"[x (y]", " z) "}},
        {"«a» «b", {"«a»", " «b "}},
        {"(", {"( "}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(texts(TextSpanExtension::toStyledSpans(QString::fromUtf8(c.html), false)), c.texts)
            << c.html;
    // A bracketed run holding a parenthesised one is a quotation; one holding
    // only an opener is not.
    EXPECT_EQ(pieces(TextSpanExtension::toStyledSpans(QStringLiteral("[a (b) c]"), false))[0].color,
              SpanColors::green);
    EXPECT_EQ(pieces(TextSpanExtension::toStyledSpans(QStringLiteral("[a (b c]"), false))[0].color,
              SpanColors::brown);
}
