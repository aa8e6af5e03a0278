// The word-study sheet over the loopback backend: a missing data set offers
// its download, a download shows the word, and a failure is told in the sheet.
#include "tests/packages/surafolio_words/words_test_support.h"

#include "core/utils/host_language.h"
#include "core/widgets/small_widgets.h"
#include "surafolio_facade.h"
#include "words/widgets/word_info_sheet.h"
#include "words/word_audio_service.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

using namespace surafolio;

namespace {

class WordSheetTest : public WordsTest {
  protected:
    void TearDown() override {
        ControllerRegistry::instance().clear();
        WordsTest::TearDown();
    }
    WordInfoSheet *open(WordRef word, bool dark = false) {
        window.resize(420, 860);
        window.show();
        return openWordInfoSheet(&window, dark, word);
    }
    QWidget window;
};

TEST_F(WordSheetTest, MissingDataOffersItsDownloadThenShowsTheWord) {
    WordInfoSheet *sheet = open({1, 2, 3});
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->currentTab(), 0);
    WordKindPage *readings = sheet->page(WordInfoKind::recitations);
    EXPECT_EQ(readings->messageText(), QStringLiteral("بيانات القراءات غير محمّلة على الجهاز."));
    ASSERT_NE(readings->downloadButton(), nullptr);
    readings->tapDownload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readings->wordText().isEmpty(); }, 20000));
    EXPECT_EQ(readings->wordText(), "w1:2:3");
    EXPECT_TRUE(readings->contentText().contains("recitations entry"));
    // The other kinds still offer theirs.
    EXPECT_EQ(sheet->page(WordInfoKind::eerab)->messageText(),
              QStringLiteral("بيانات الإعراب غير محمّلة على الجهاز."));
    sheet->close();
}

TEST_F(WordSheetTest, DownloadedTextIsShownAsTextNeverAsMarkup) {
    const QString word = QStringLiteral("<img src=\"file:///etc/hostname\"><b>w</b>");
    const QString content =
        QStringLiteral("<a href=\"https://elsewhere.example/\">link</a><style>*{color:red}</style>");
    const QJsonArray ayahs{QJsonObject{{"aya_number", 1},
                                       {"words", QJsonArray{QJsonObject{{"sura_number", 1},
                                                                        {"aya_number", 1},
                                                                        {"word_number", 1},
                                                                        {"word", word},
                                                                        {"content", content}}}}}};
    const WordInfoKindConfig c = WordInfoKindConfig::of(WordInfoKind::recitations);
    backend.wordArchives[c.folder + "/" + c.archiveFile] = TestBackend::zipArchive(
        {{QStringLiteral("sura_001.json"), QJsonDocument(ayahs).toJson(QJsonDocument::Compact)}});
    WordInfoSheet *sheet = open({1, 1, 1});
    ASSERT_NE(sheet, nullptr);
    WordKindPage *readings = sheet->page(WordInfoKind::recitations);
    readings->tapDownload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readings->wordText().isEmpty(); }, 20000));
    const auto *wordLabel = readings->findChild<QLabel *>(QStringLiteral("wordInfoWord"));
    ASSERT_NE(wordLabel, nullptr);
    EXPECT_EQ(wordLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(wordLabel->text(), word);
    // The content is rich text of our own making: the downloaded markup is escaped in it.
    const auto *contentLabel = readings->findChild<QLabel *>(QStringLiteral("wordInfoContent"));
    ASSERT_NE(contentLabel, nullptr);
    EXPECT_FALSE(contentLabel->text().contains(QStringLiteral("<a href")));
    EXPECT_FALSE(contentLabel->text().contains(QStringLiteral("<style")));
    sheet->close();
}

// This build names no source of the data sets: each tab says its data is not
// available in it, in the interface's language, with no download to press.
TEST_F(WordSheetTest, WithoutASourceEachTabSaysItsDataIsNotAvailable) {
    WordStudyMirrors &m = WordStudyMirrors::current();
    m.releaseBase.clear();
    m.packageBase.clear();
    for (const bool arabic : {true, false}) {
        HostLanguage::setProvider([arabic] { return arabic; });
        WordInfoSheet *sheet = open({1, 1, 1});
        ASSERT_NE(sheet, nullptr);
        const std::pair<WordInfoKind, QString> kinds[] = {
            {WordInfoKind::recitations, arabic ? "القراءات" : "Readings"},
            {WordInfoKind::tasreef, arabic ? "التصريف" : "Morphology"},
            {WordInfoKind::eerab, arabic ? "الإعراب" : "Grammar"}};
        for (const auto &[kind, label] : kinds) {
            WordKindPage *page = sheet->page(kind);
            EXPECT_EQ(page->messageText(),
                      (arabic ? QStringLiteral("بيانات %1 غير متاحة في هذا الإصدار.")
                              : QStringLiteral("The %1 data is not available in this build."))
                          .arg(label));
            EXPECT_EQ(page->downloadButton(), nullptr);
            page->tapDownload();
            EXPECT_FALSE(WordInfoCtrl::instance().isDownloading.value());
        }
        sheet->close();
    }
    HostLanguage::setProvider(nullptr);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(WordSheetTest, FailedDownloadIsToldInTheSheet) {
    backend.wordArchives.clear();
    // Why it failed, in the interface language.
    HostLanguage::setProvider([] { return false; });
    WordInfoSheet *sheet = open({1, 1, 1}, true);
    ASSERT_NE(sheet, nullptr);
    sheet->setCurrentTab(1);
    EXPECT_EQ(WordInfoCtrl::instance().selectedKind.value(), WordInfoKind::tasreef);
    WordKindPage *page = sheet->page(WordInfoKind::tasreef);
    page->tapDownload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->downloadError().isEmpty(); }, 20000));
    EXPECT_EQ(page->downloadError(), "The download failed: the file is not on the download server.");
    EXPECT_FALSE(WordInfoCtrl::instance().isDownloading.value());
    ASSERT_NE(page->downloadButton(), nullptr); // offered again
    HostLanguage::setProvider(nullptr);
    sheet->close();
}

TEST_F(WordSheetTest, NoEntryAndClosingCompletesTheFacadeCall) {
    runTask(WordInfoCtrl::instance().downloadKind(WordInfoKind::recitations));
    bool closed = false;
    Surafolio::wordInfoSheet = [](QWidget *c, bool d, WordRef r) { return showWordInfoBottomSheet(c, d, r); };
    window.resize(420, 860);
    window.show();
    auto run = [&]() -> QCoro::Task<void> {
        co_await Surafolio::instance().showWordInfoByNumbers(&window, false, 3, 1, 1);
        closed = true;
    };
    auto task = run();
    auto *sheet = window.findChild<WordInfoSheet *>();
    ASSERT_NE(sheet, nullptr);
    WordKindPage *page = sheet->page(WordInfoKind::recitations);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->lookupPending(); }, 20000));
    EXPECT_EQ(page->messageText(), QStringLiteral("لا توجد بيانات لهذه الكلمة."));
    EXPECT_FALSE(closed);
    sheet->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 20000));
    Surafolio::wordInfoSheet = nullptr;
}

} // namespace
