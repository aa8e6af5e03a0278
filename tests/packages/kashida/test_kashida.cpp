#include "kashida/kashida_layout.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kashida;

namespace {

// Every code unit is one unit wide, so the gaps in the cases below are exact.
qreal unitWidth(const QString &t, const TextStyle &) {
    return t.size();
}

QString joined(const QVector<TextSegment> &segs) {
    QString s;
    for (const auto &x : segs)
        s += x.text;
    return s;
}

QString tatweels(int n) {
    return QString(n, kTatweel);
}

StyledSpan spans(std::initializer_list<QString> texts) {
    StyledSpan root;
    for (const auto &t : texts)
        root.children.push_back(StyledSpan::plain(t));
    return root;
}

} // namespace

TEST(KashidaWords, PositionsFollowJoiningLettersAndTheirMarks) {
    struct Case {
        QString word;
        QVector<int> positions;
    } cases[] = {
        {QStringLiteral("بن"), {1}},   {QStringLiteral("بين"), {1, 2}},
        {QStringLiteral("بَن"), {2}},  // after the fatha, never between letter and mark
        {QStringLiteral("بّـَن"), {2}}, // a tatweel is not a joining letter itself
        {QStringLiteral("دار"), {}},  // non-joining letters only
        {QStringLiteral("بر"), {}},   // ra does not take a kashida before it
        {QStringLiteral("book"), {}},  {QStringLiteral("والله"), {}},
        {QStringLiteral("وَاللَّهِ"), {}}, {QStringLiteral("بِاللَّهِ"), {}},
        {QStringLiteral("لِلَّهِ،"), {}},  {QStringLiteral("تالله"), {}},
    };
    for (const auto &c : cases) {
        QVector<int> got;
        for (auto p : TextProcessor::getKashidaPositions(c.word))
            got.push_back(p.index);
        EXPECT_EQ(got, c.positions) << c.word.toStdString();
    }
}

TEST(KashidaWords, CallerExcludedWordsAreNeverStretched) {
    const QString name = QStringLiteral("محمد");
    EXPECT_FALSE(TextProcessor::getKashidaPositions(name).isEmpty());
    EXPECT_TRUE(TextProcessor::getKashidaPositions(QStringLiteral("مُحَمَّدٍ"), {name}).isEmpty());
    EXPECT_EQ(KashidaCalculator::addKashidasToWord(name, 3, {name}), name);
}

TEST(KashidaWords, CountsAreDealtRoundRobinFromTheFirstPosition) {
    EXPECT_EQ(KashidaCalculator::addKashidasToWord(QStringLiteral("بين"), 3),
              QStringLiteral("ب") + tatweels(2) + QStringLiteral("ي") + tatweels(1) + QStringLiteral("ن"));
    EXPECT_EQ(KashidaCalculator::addKashidasToWord(QStringLiteral("بين"), 0), QStringLiteral("بين"));
    EXPECT_EQ(KashidaCalculator::addKashidasToWord(QStringLiteral("word"), 2), QStringLiteral("word"));
}

TEST(KashidaWords, TextTests) {
    EXPECT_TRUE(TextProcessor::isArabicChar(QStringLiteral("ب")));
    EXPECT_FALSE(TextProcessor::isArabicChar(QString()));
    EXPECT_TRUE(TextProcessor::isArabicWord(QStringLiteral("xب")));
    EXPECT_EQ(TextProcessor::cleanWord(QStringLiteral("«اللَّهِ»،")), QStringLiteral("الله"));
    EXPECT_FALSE(TextProcessor::isExcludedWord(QStringLiteral("«»")));
}

struct JustifyCase {
    const char *name;
    StyledSpan text;
    qreal width;
    QString expected;
};

TEST(KashidaLayoutTest, JustifiesFullLinesOnly) {
    const QString longWord(17, QChar(u'و'));
    const QString br(kLineBreak); // between the lines of one paragraph
    const JustifyCase cases[] = {
        {"fits on one line", spans({QStringLiteral("بين بن")}), 40, QStringLiteral("بين بن")},
        {"cap of three per joint; rest of the gap stays", spans({QStringLiteral("بن بن ") + longWord}), 16,
         QStringLiteral("ب") + tatweels(3) + "ن ب" + tatweels(3) + "ن " + br + longWord},
        {"earlier words take the uneven share", spans({QStringLiteral("بين بن بن ") + longWord}), 15,
         QStringLiteral("ب") + tatweels(1) + "ي" + tatweels(1) + "ن ب" + tatweels(2) + "ن ب" + tatweels(1) +
             "ن " + br + longWord},
        {"no candidates leaves the line", spans({QStringLiteral("دار والله ") + longWord}), 16,
         QStringLiteral("دار والله ") + br + longWord},
        {"one word on its line is not stretched; too wide stands alone",
         spans({QStringLiteral("بين ") + longWord + QStringLiteral(" بن")}), 10,
         QStringLiteral("بين ") + br + longWord + " " + br + QStringLiteral("بن")},
        {"blank lines are dropped", spans({QStringLiteral("بن\n\nبن")}), 40, QStringLiteral("بن\nبن")},
        {"a span starting with a line feed continues the line",
         spans({QStringLiteral("بن "), QStringLiteral("\nبن")}), 40, QStringLiteral("بن بن")},
        {"a span ending with a line feed ends the line",
         spans({QStringLiteral("دا دا\n"), QStringLiteral("بن")}), 40, QStringLiteral("دا دا\nبن")},
        {"the last line of a paragraph keeps its width", spans({QStringLiteral("بن بن\nبن بن ") + longWord}),
         20, QStringLiteral("بن بن\nب") + tatweels(3) + "ن ب" + tatweels(3) + "ن " + br + longWord},
    };
    const KashidaLayout layout(unitWidth);
    for (const auto &c : cases)
        EXPECT_EQ(joined(layout.layout(c.text, c.width)), c.expected) << c.name;
}

TEST(KashidaLayoutTest, SegmentsKeepTheirMergedStyleAndSkipNonText) {
    TextStyle bold;
    bold.weight = 700;
    TextStyle green;
    green.color = QColor(0, 128, 0);
    StyledSpan root;
    root.style = bold;
    StyledSpan child = StyledSpan::styled(QStringLiteral("بن"), green);
    StyledSpan picture;
    picture.isText = false;
    picture.children.push_back(StyledSpan::plain(QStringLiteral("hidden")));
    root.children = {StyledSpan::plain(QStringLiteral("دا ")), child, picture};

    const auto segs = KashidaLayout(unitWidth)._extractTextSegments(root);
    ASSERT_EQ(segs.size(), 2);
    EXPECT_EQ(segs[0].style, bold);
    EXPECT_EQ(segs[1].style, bold.merged(green));
    EXPECT_EQ(segs[1].style.weight, 700);
}

TEST(KashidaLayoutTest, RealFontLinesFillTheWidthWithinOneKashida) {
    const QString para = QStringLiteral(
        "سميت السورة بهذا الاسم لأنها تفتح بها القراءة في الصلاة وهي أم الكتاب وتسمى السبع المثاني "
        "وقد نزلت بمكة في أول ما نزل من القرآن على النبي محمد صلى الله عليه وسلم وفيها حمد وثناء ودعاء");
    QFont font(QStringLiteral("Amiri"));
    font.setPixelSize(20);
    const auto measure = fontMeasurer(font, Qt::RightToLeft);
    const KashidaLayout layout(measure, {QStringLiteral("محمد")});
    const qreal width = 260;
    const auto lines = layout._splitIntoLines(layout._extractTextSegments(StyledSpan::plain(para)), width);
    ASSERT_GE(lines.size(), 3);
    const qreal k = measure(QString(kTatweel), {});
    ASSERT_GT(k, 0);
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const auto justified = layout._justifyLine(lines[i], width);
        qreal w = 0;
        for (const auto &s : justified.segments) {
            w += measure(s.text, s.style);
            if (QString(s.text).remove(kTatweel).contains(QStringLiteral("محمد")))
                EXPECT_TRUE(s.text.contains(QStringLiteral("محمد"))) << "the excluded name got a kashida";
        }
        // A joined tatweel is not quite as wide as a lone one, so allow one either way.
        EXPECT_LE(w, width + k) << i << " k=" << k;
        EXPECT_GT(w, width - 2 * k) << i << " k=" << k;
    }
}

// A paragraph set right to left in a 400 px wide view, drawn on white.
QImage drawnRightToLeft(const QString &text) {
    KashidaRichText view;
    view.setTextDirection(Qt::RightToLeft);
    view.setText(StyledSpan::plain(text));
    view.resize(400, view.heightForWidth(400));
    QImage img(view.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    view.render(&img);
    return img;
}

// Where a paragraph's ink lies across the view: its leftmost and rightmost inked columns.
std::pair<int, int> inkColumns(const QString &text) {
    const QImage img = drawnRightToLeft(text);
    int left = img.width(), right = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

// How tall the ink is in one column of the paragraph drawn as above.
int inkHeightAt(const QString &text, int x) {
    const QImage img = drawnRightToLeft(text);
    int top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        if (qGray(img.pixel(x, y)) < 128) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    return bottom < 0 ? 0 : bottom - top + 1;
}

// An English paragraph in an Arabic text reads left to right but lies on
// the Arabic side, as every line of the text does.
TEST(KashidaRichTextTest, AParagraphRunsInTheDirectionOfItsFirstLetterOnTheBodysSide) {
    const auto [enLeft, enRight] = inkColumns(QStringLiteral("The Cow."));
    ASSERT_GE(enRight, 0);
    EXPECT_GT(enRight, 380) << "an English paragraph ends at the Arabic text's right edge";
    EXPECT_GT(enLeft, 200);
    // Read left to right, its full stop is its rightmost ink, no taller than a dot.
    EXPECT_LT(inkHeightAt(QStringLiteral("The Cow."), enRight), 6) << "the full stop follows the words";
    const auto [arLeft, arRight] = inkColumns(QStringLiteral("البقرة."));
    ASSERT_GE(arRight, 0);
    EXPECT_GT(arRight, 380) << "an Arabic paragraph starts at the right";
    EXPECT_GT(arLeft, 200);
}

// The view's contents margins keep the text off its edges: the first
// letters of each right-to-left line are not drawn against (and cut by) the
// right edge, and the height it asks for holds the margins too.
TEST(KashidaRichTextTest, TextStaysInsideTheContentsMargins) {
    KashidaRichText view;
    view.setTextDirection(Qt::RightToLeft);
    view.setText(
        StyledSpan::plain(QStringLiteral("اسم الكتاب في أوله، وتسمى الصفحة باسم بابها ثم يتبعها الشرح "
                                         "في سطور كثيرة حتى تمتلئ الصفحة كلها بالكلام المكتوب.")));
    view.setContentsMargins(12, 8, 12, 8);
    view.resize(300, view.heightForWidth(300));
    QImage img(view.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    view.render(&img);
    int left = img.width(), right = -1, top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 160) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // A few pixels of a letter's stroke may stand past its line's end.
    ASSERT_GE(right, 0);
    EXPECT_GE(left, 6);
    EXPECT_LT(right, 300 - 6) << "the first letters of a line run to the right edge";
    EXPECT_GE(top, 6);
    EXPECT_LT(bottom, img.height() - 4);
    EXPECT_GT(bottom - top, 40) << "several lines";
}
