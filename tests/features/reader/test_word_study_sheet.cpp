#include "features/reader/sheets/word_study_sheet.h"

#include "core/l10n/l10n.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroFuture>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// What the sheet asked of the port, and how the port answers.
struct PortScript {
    bool pageFails = false;
    int page = 2;
    QList<AyahModel> pageAyahs;
    QList<int> selection;
    QHash<int, QString> imlaei;
    std::optional<int> wordCount; // none: the count fails
    QString failWord, failAyahWords, failInfo;
    std::shared_ptr<QPromise<void>> gate; // holds plays until finished
    QStringList calls;
};

class FakePort : public WordStudyPort {
  public:
    explicit FakePort(PortScript *s) : m(s) {}
    int currentPage() override {
        if (m->pageFails)
            throw std::runtime_error("not loaded");
        return m->page;
    }
    QList<AyahModel> ayahsByPage(int page) override {
        return page == m->page ? m->pageAyahs : QList<AyahModel>();
    }
    QList<int> selectedAyahs() override { return m->selection; }
    QString imlaeiText(int uq) override { return m->imlaei.value(uq); }
    int ayahWordCount(int, int) override {
        if (!m->wordCount)
            throw std::runtime_error("qpc words not loaded");
        return *m->wordCount;
    }
    QCoro::Task<> playWord(int surah, int ayah, int word) override {
        PortScript *s = m;
        s->calls << QStringLiteral("word %1:%2:%3").arg(surah).arg(ayah).arg(word);
        if (s->gate)
            co_await s->gate->future();
        if (!s->failWord.isEmpty())
            throw std::runtime_error(s->failWord.toStdString());
    }
    QCoro::Task<> playAyahWords(int surah, int ayah) override {
        PortScript *s = m;
        s->calls << QStringLiteral("ayah %1:%2").arg(surah).arg(ayah);
        if (s->gate)
            co_await s->gate->future();
        if (!s->failAyahWords.isEmpty())
            throw std::runtime_error(s->failAyahWords.toStdString());
    }
    QCoro::Task<> showWordInfo(QWidget *context, bool dark, int surah, int ayah, int word) override {
        m->calls << QStringLiteral("info %1:%2:%3 dark=%4 context=%5")
                        .arg(surah)
                        .arg(ayah)
                        .arg(word)
                        .arg(dark)
                        .arg(context ? context->objectName() : QString());
        if (!m->failInfo.isEmpty())
            throw std::runtime_error(m->failInfo.toStdString());
        co_return;
    }
    QCoro::Task<> stopWordAudio() override {
        m->calls << QStringLiteral("stop");
        throw std::runtime_error("nothing playing");
        co_return;
    }

  private:
    PortScript *m;
};

AyahModel ayah(int uq, int surah, int number, const QString &text = QStringLiteral("بِسْمِ ٱللَّهِ")) {
    AyahModel a;
    a.ayahUQNumber = uq;
    a.surahNumber = surah;
    a.ayahNumber = number;
    a.page = 2;
    a.text = text;
    return a;
}

class WordStudySheetTest : public ::testing::Test {
  protected:
    QWidget window;
    PortScript script;

    void SetUp() override {
        l10n::setCurrentLocale(QLocale(QStringLiteral("en")));
        window.resize(420, 860);
        window.show();
        // Al-Baqarah 1..5 on page 2 (running numbers 8..12).
        for (int n = 1; n <= 5; ++n)
            script.pageAyahs << ayah(7 + n, 2, n);
        for (int uq = 8; uq <= 12; ++uq)
            script.imlaei[uq] = QStringLiteral("w%1a w%1b w%1c w%1d").arg(uq);
        script.wordCount = 4;
    }
    void TearDown() override { l10n::setCurrentLocale(std::nullopt); }

    WordStudySheet *open(bool dark = false) {
        auto *sheet = new WordStudySheet(&window, dark, std::make_unique<FakePort>(&script));
        sheet->exec();
        return sheet;
    }
    template <typename T = QAbstractButton> static T *child(QWidget *sheet, const char *name) {
        return sheet->findChild<T *>(QString::fromLatin1(name));
    }
    static QList<QAbstractButton *> all(QWidget *sheet, const char *name) {
        return sheet->findChildren<QAbstractButton *>(QString::fromLatin1(name));
    }
    static QStringList chipTexts(QWidget *sheet) {
        QStringList texts;
        for (QAbstractButton *b : all(sheet, "wordStudyChip"))
            texts << b->text();
        return texts;
    }
    static QAbstractButton *pill(QWidget *sheet, int uq) {
        for (QAbstractButton *b : all(sheet, "wordStudyPill"))
            if (b->property("ayahUq").toInt() == uq)
                return b;
        return nullptr;
    }
};
} // namespace

// The sheet runs in the interface's direction, its title at the leading
// edge; the ayah's words stay right to left.
TEST_F(WordStudySheetTest, RunsInTheInterfacesDirection) {
    for (const Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(dir));
        QApplication::setLayoutDirection(dir);
        WordStudySheet *sheet = open();
        EXPECT_EQ(sheet->panel()->layoutDirection(), dir);
        auto *title = child<QLabel>(sheet, "sheetTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(QStyle::visualAlignment(title->layoutDirection(), title->alignment()) &
                      (Qt::AlignLeft | Qt::AlignRight),
                  dir == Qt::LeftToRight ? Qt::AlignLeft : Qt::AlignRight);
        EXPECT_EQ(child<QWidget>(sheet, "wordStudyListen")->layoutDirection(), dir);
        const QList<QAbstractButton *> chips = all(sheet, "wordStudyChip");
        ASSERT_FALSE(chips.isEmpty());
        EXPECT_EQ(chips.first()->layoutDirection(), Qt::RightToLeft);
        sheet->dismiss();
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(WordStudySheetTest, OpensOnTheReadersLatestSelectionOnThisPageElseTheFirstAyah) {
    const struct {
        QList<int> selection;
        int expected;
    } cases[] = {{{}, 8}, {{10}, 10}, {{300}, 8}, {{9, 11}, 11}, {{11, 300}, 8}};
    for (const auto &c : cases) {
        script.selection = c.selection;
        WordStudySheet *sheet = open();
        SCOPED_TRACE(c.expected);
        ASSERT_TRUE(sheet->selectedAyah());
        EXPECT_EQ(sheet->selectedAyah()->ayahUQNumber, c.expected);
        EXPECT_FALSE(sheet->selectedWord());
        ASSERT_EQ(all(sheet, "wordStudyPill").size(), 5);
        for (QAbstractButton *b : all(sheet, "wordStudyPill"))
            EXPECT_EQ(b->isChecked(), b->property("ayahUq").toInt() == c.expected);
        EXPECT_EQ(chipTexts(sheet).first(), QStringLiteral("w%1a").arg(c.expected));
        sheet->dismiss();
    }
}

TEST_F(WordStudySheetTest, ChoosingAnotherAyahClearsTheWordAndDisablesTheWordActions) {
    WordStudySheet *sheet = open(true);
    auto *listen = child(sheet, "wordStudyListen");
    auto *meaning = child(sheet, "wordStudyMeaning");
    auto *ayahWords = child(sheet, "wordStudyAyahWords");
    auto *hint = child<QLabel>(sheet, "wordStudyHint");
    // Before a word: only the whole ayah can be heard.
    EXPECT_FALSE(listen->isEnabled());
    EXPECT_FALSE(meaning->isEnabled());
    EXPECT_TRUE(ayahWords->isEnabled());
    EXPECT_TRUE(hint->isVisibleTo(sheet));
    ayahWords->click();
    EXPECT_EQ(script.calls.last(), "ayah 2:1");

    all(sheet, "wordStudyChip").at(2)->click();
    EXPECT_EQ(sheet->selectedWord(), 3);
    EXPECT_TRUE(all(sheet, "wordStudyChip").at(2)->isChecked());
    EXPECT_FALSE(all(sheet, "wordStudyChip").at(1)->isChecked());
    EXPECT_TRUE(listen->isEnabled());
    EXPECT_TRUE(meaning->isEnabled());
    EXPECT_FALSE(hint->isVisibleTo(sheet));
    listen->click();
    meaning->click();
    child(sheet, "wordStudyStop")->click(); // its failure is ignored
    EXPECT_EQ(script.calls.mid(1),
              (QStringList{"word 2:1:3", "info 2:1:3 dark=1 context=wordStudySheet", "stop"}));

    pill(sheet, 11)->click();
    EXPECT_EQ(sheet->selectedAyah()->ayahUQNumber, 11);
    EXPECT_FALSE(sheet->selectedWord());
    EXPECT_EQ(chipTexts(sheet), (QStringList{"w11a", "w11b", "w11c", "w11d"}));
    EXPECT_TRUE(pill(sheet, 11)->isChecked());
    EXPECT_FALSE(pill(sheet, 8)->isChecked());
    EXPECT_FALSE(listen->isEnabled());
    EXPECT_FALSE(meaning->isEnabled());
    EXPECT_TRUE(ayahWords->isEnabled());
    EXPECT_TRUE(hint->isVisibleTo(sheet));
    sheet->dismiss();
}

TEST_F(WordStudySheetTest, WordsComeFromThePlainSpellingCutToTheWordCount) {
    const struct {
        const char *imlaei;
        const char *mushaf;
        std::optional<int> count;
        QStringList expected;
    } cases[] = {
        {"a b c d e", "", 3, {"a", "b", "c"}},
        {" a\t b \n c  ", "", std::nullopt, {"a", "b", "c"}}, // count not loaded: every piece
        {"a b c", "", 0, {"a", "b", "c"}},
        {"a b c", "", 9, {"a", "b", "c"}},
        {"  ", "x  y", 5, {"x", "y"}}, // no plain spelling: the mushaf text
        {"", " ", 5, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.imlaei);
        script.pageAyahs = {ayah(8, 2, 1, QString::fromUtf8(c.mushaf))};
        script.imlaei = {{8, QString::fromUtf8(c.imlaei)}};
        script.wordCount = c.count;
        WordStudySheet *sheet = open();
        EXPECT_EQ(sheet->words(), c.expected);
        EXPECT_EQ(chipTexts(sheet), c.expected);
        EXPECT_EQ(child<QLabel>(sheet, "wordStudyNoWords") != nullptr, c.expected.isEmpty());
        sheet->dismiss();
    }
}

TEST_F(WordStudySheetTest, EachFailureClearsBusyAndSaysWhatFailed) {
    static QStringList lines;
    lines.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &msg) { lines << msg; });
    const struct {
        const char *button;
        QString PortScript::*fail;
        QString snack;
        QString log;
    } cases[] = {
        {"wordStudyListen", &PortScript::failWord, "Could not play the word audio.",
         "WordStudy: playWord failed: no file"},
        {"wordStudyAyahWords", &PortScript::failAyahWords, "Could not play the ayah word by word.",
         "WordStudy: playAyahWords failed: no file"},
        {"wordStudyMeaning", &PortScript::failInfo, "Could not open the word meaning.", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        script = PortScript{};
        SetUp();
        script.*c.fail = QStringLiteral("no file");
        WordStudySheet *sheet = open();
        QStringList snacks;
        QObject::connect(sheet, &WordStudySheet::snack, [&](const QString &t) { snacks << t; });
        all(sheet, "wordStudyChip").first()->click();
        child(sheet, c.button)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !snacks.isEmpty(); }));
        EXPECT_EQ(snacks, QStringList{c.snack});
        EXPECT_FALSE(sheet->busy());
        EXPECT_TRUE(child(sheet, "wordStudyListen")->isEnabled());
        EXPECT_TRUE(child(sheet, "wordStudyAyahWords")->isEnabled());
        if (!c.log.isEmpty())
            EXPECT_TRUE(lines.contains(c.log)) << lines.join('\n').toStdString();
        sheet->dismiss();
    }
    qInstallMessageHandler(previous);
}

TEST_F(WordStudySheetTest, APlayRunsAloneAndClosingLeavesItPlaying) {
    script.gate = std::make_shared<QPromise<void>>();
    script.gate->start();
    WordStudySheet *sheet = open();
    all(sheet, "wordStudyChip").first()->click();
    child(sheet, "wordStudyAyahWords")->click();
    EXPECT_TRUE(sheet->busy());
    EXPECT_FALSE(child(sheet, "wordStudyListen")->isEnabled());
    EXPECT_FALSE(child(sheet, "wordStudyAyahWords")->isEnabled());
    EXPECT_TRUE(child(sheet, "wordStudyMeaning")->isEnabled());
    EXPECT_TRUE(child(sheet, "wordStudyStop")->isEnabled());
    // A second request while one runs is ignored, not queued.
    sheet->_playWord();
    sheet->_playAyahWords();
    EXPECT_EQ(script.calls, QStringList{"ayah 2:1"});
    script.gate->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->busy(); }));
    EXPECT_TRUE(child(sheet, "wordStudyListen")->isEnabled());

    // Closed while the word plays: nothing stops it and nothing is shown.
    script.gate = std::make_shared<QPromise<void>>();
    script.gate->start();
    child(sheet, "wordStudyListen")->click();
    QPointer<WordStudySheet> alive(sheet);
    sheet->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));
    script.failWord = QStringLiteral("late");
    script.gate->finish();
    QTest::qWait(50);
    EXPECT_EQ(script.calls, (QStringList{"ayah 2:1", "word 2:1:1"}));
}

TEST_F(WordStudySheetTest, AnUnreadablePageShowsOnlyTheEmptyState) {
    const struct {
        const char *name;
        std::function<void(PortScript &)> setup;
    } cases[] = {{"page fails", [](PortScript &s) { s.pageFails = true; }},
                 {"no ayahs", [](PortScript &s) { s.pageAyahs.clear(); }}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        script = PortScript{};
        SetUp();
        c.setup(script);
        WordStudySheet *sheet = open();
        EXPECT_TRUE(sheet->ayahs().isEmpty());
        EXPECT_NE(sheet->findChild<QWidget *>("wordStudyEmpty"), nullptr);
        for (const char *absent : {"wordStudyAyahCard", "wordStudyWordsCard", "wordStudyActionsCard"})
            EXPECT_EQ(sheet->findChild<QWidget *>(absent), nullptr) << absent;
        sheet->dismiss();
    }
}
