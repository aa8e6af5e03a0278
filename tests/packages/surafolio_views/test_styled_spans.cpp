#include "core/widgets/styled_spans.h"

#include <gtest/gtest.h>

using namespace surafolio;

namespace {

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
        {QStringLiteral("أي (الهدى) هنا"), {QStringLiteral("أي "), "(", QStringLiteral("الهدى"), ")", QStringLiteral(" هنا")}},
        {QStringLiteral("بداية {بلا إغلاق (x)"), {QStringLiteral("بداية "), QStringLiteral("{بلا إغلاق (x)")}},
        {QStringLiteral("@بلا إغلاق"), {QStringLiteral("@بلا إغلاق")}},
        {QStringLiteral("a<BR />b&quot;c\r\nd   e"), {QStringLiteral("a bc d e")}},
        {QStringLiteral("x---{عند الوصل}---y"),
         {QStringLiteral("x\n---"), QStringLiteral("\uFD3F"), QStringLiteral("عند الوصل"), QStringLiteral("\uFD3E"),
          QStringLiteral("---\ny")}},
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
    EXPECT_EQ(kids[6].text, " ");                        // space added at the very end
    EXPECT_TRUE(buildMarkedContentSpan(base(), QString()).children.isEmpty());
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
        const auto p = pieces(TextSpanExtension::toStyledSpans(QStringLiteral("<p>أول</p><p>ثان</p>"), false));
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
            QStringLiteral("<span class=\"c1\">خارج</span><p>a<span class=\"c1\">داخل</span><br>b</p>"), true));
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
