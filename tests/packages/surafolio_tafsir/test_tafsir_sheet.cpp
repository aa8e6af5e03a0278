#include "preference_store.h"
#include "tafsir/tafsir_ctrl.h"
#include "tafsir/widgets/tafsir_sheet.h"

#include <QComboBox>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <memory>

using surafolio::MenuAyah;
using surafolio::TafsirSheet;

namespace {

// Keyed fixture for surah 2: ayah 2 has a footnote, ayah 3 an empty text,
// ayah 4 no entry at all. Made-up strings only.
const char *kKeyed = R"({"2:1":{"t":"fixture text 2:1"},)"
                     R"("2:2":{"t":"fixture text 2:2<sup foot_note=\"77\">1</sup>","f":{"77":"fixture note"}},)"
                     R"("2:3":{"t":"<br/>"},"2:5":{"t":"fixture text 2:5"}})";

class TafsirSheetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        box = std::make_unique<PreferenceStore>(dir.filePath("box.sqlite"));
        PreferenceStore::setBoxInstance(box.get());
        QDir().mkpath(dir.filePath("docs"));
        QFile f(dir.filePath("docs/es.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kKeyed);
        f.close();
        TafsirCtrl::Config c;
        c.documentsDirectory = dir.filePath("docs");
        c.mirrors = {"https://127.0.0.1:1/a", "https://127.0.0.1:1/b"};
        c.loadBundledText = [](const QString &, const QString &) {
            return QtFuture::makeReadyFuture(QStringLiteral(
                R"([{"index":8,"sura":2,"aya":1,"text":"fixture tafsir 2:1","PageNum":2}])"));
        };
        ctrl = std::make_unique<TafsirCtrl>(c);
        QCoro::waitFor(ctrl->initTafsir());
        for (int a = 1; a <= 5; ++a)
            page << MenuAyah{7 + a, 2, a, 2, QStringLiteral("fixture ayah 2:%1").arg(a), {}};
    }
    void TearDown() override {
        ctrl.reset();
        PreferenceStore::setBoxInstance(nullptr);
    }
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> box;
    std::unique_ptr<TafsirCtrl> ctrl;
    QList<MenuAyah> page;
};

TEST_F(TafsirSheetTest, OpensOnThePressedAyahWithinThePage) {
    for (auto [pressed, expected] : {std::pair{10, 2}, {8, 0}, {12, 4}, {999, 0}}) {
        TafsirSheet sheet(*ctrl, page, pressed, false);
        EXPECT_EQ(sheet.pageCount(), 5);
        EXPECT_EQ(sheet.currentIndex(), expected) << pressed;
        sheet.showIndex(-3);
        EXPECT_EQ(sheet.currentIndex(), 0);
        sheet.showIndex(40);
        EXPECT_EQ(sheet.currentIndex(), 4);
    }
}

TEST_F(TafsirSheetTest, TranslationCardsShowFootnotesTheNoticeAndNeverAnotherAyah) {
    QCoro::waitFor(ctrl->handleRadioValueChanged(29));
    TafsirSheet sheet(*ctrl, page, 9, true);
    EXPECT_TRUE(sheet.cardText(0).contains("fixture text 2:1"));
    const QString second = sheet.cardText(1);
    EXPECT_TRUE(second.contains("fixture text 2:2 (1)"));
    EXPECT_TRUE(second.contains(TafsirSheet::footnotesTitle()));
    EXPECT_TRUE(second.contains("(1) fixture note"));
    EXPECT_TRUE(sheet.cardText(2).contains(TafsirSheet::previousAyahsNotice()));
    const QString missing = sheet.cardText(3);
    EXPECT_TRUE(missing.contains("fixture ayah 2:4"));
    EXPECT_FALSE(missing.contains("fixture text"));

    sheet.fontSizeBox()->setValue(44);
    EXPECT_EQ(ctrl->fontSize(), 44);
    EXPECT_EQ(box->getDouble("FONT_SIZE"), 44);
}

TEST_F(TafsirSheetTest, ChooserSelectsARowAndTheCardsFollow) {
    TafsirSheet sheet(*ctrl, page, 8, false);
    QCoro::waitFor(ctrl->fetchSelected());
    EXPECT_TRUE(sheet.cardText(0).isEmpty() || sheet.cardText(0).contains("fixture tafsir 2:1"));
    QCoro::waitFor(ctrl->fetchData());
    ctrl->updated("actualTafsirContent");
    EXPECT_TRUE(sheet.cardText(0).contains("fixture tafsir 2:1"));
    EXPECT_FALSE(sheet.cardText(1).contains("fixture tafsir"));

    QComboBox *chooser = sheet.chooser();
    const int row = chooser->findData(29);
    ASSERT_GE(row, 0);
    EXPECT_EQ(chooser->findText("التفسير"), 0);
    EXPECT_EQ(chooser->findText("الترجمة"), chooser->findData(28) - 1);
    chooser->activated(row);
    QCoro::waitFor(ctrl->fetchSelected());
    EXPECT_EQ(ctrl->radioValue(), 29);
    EXPECT_TRUE(sheet.cardText(0).contains("fixture text 2:1"));
}

TEST(TafsirSheetPage, PageAyahsAreFoundAroundThePressedOne) {
    auto byUq = [](int uq) -> std::optional<MenuAyah> {
        if (uq < 1 || uq > 20)
            return std::nullopt;
        return MenuAyah{uq, 1, uq, 1 + (uq - 1) / 7, {}, {}}; // pages of seven ayahs
    };
    struct Case {
        int pressed, first, count;
    } cases[] = {{1, 1, 7}, {10, 8, 7}, {14, 8, 7}, {19, 15, 6}};
    for (const auto &c : cases) {
        const auto list = surafolio::pageAyahsAround(*byUq(c.pressed), byUq);
        ASSERT_EQ(list.size(), c.count) << c.pressed;
        EXPECT_EQ(list.first().uq, c.first) << c.pressed;
    }
}

} // namespace
