// The plain spelling the reader shows (share card, difficult ayahs) is the
// shipped plain-spelling text itself, never the mushaf text with its marks
// stripped: over the text that ships with the application.
#include "core/voice/arabic_normalizer.h"
#include "features/reader/reader_mushaf.h"
#include "features/reader/sheets/share_card_sheet.h"
#include "quran/presentation/controllers/quran_ctrl.h"
#include "tests/packages/surafolio_ctrl/fake_mushaf.h"

#include <QCoroTask>
#include <gtest/gtest.h>

inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

TEST(PlainSpelling, TheThroneVerseCardSpellsItsWords) {
    BoxFixture box;
    auto shipped = QuranTextSource::makeDefault();
    auto source = std::make_shared<FakeTextSource>(QCoro::waitFor(shipped->loadSurahs()));
    const QStringList plain = QCoro::waitFor(shipped->loadImlaei());
    ASSERT_EQ(plain.size(), 6236);
    source->imlaei = plain;
    QuranCtrl *ctrl = ControllerRegistry::instance().put(std::make_unique<QuranCtrl>(source));
    QCoro::waitFor(ctrl->ensureCoreDataLoaded());
    QCoro::waitFor(ctrl->loadImlaeiText());

    const QList<ReaderAyah> baqarah = makeSurafolioReaderMushaf()->surahAyahs(2);
    ASSERT_EQ(baqarah.size(), 286);
    const ReaderAyah &kursi = baqarah.at(254);
    ASSERT_EQ(kursi.uq, 262);
    EXPECT_EQ(kursi.imlaei, plain.at(261));

    QWidget window;
    window.resize(420, 860);
    auto *sheet =
        new AyahShareSheet(&window, {kursi.uq, kursi.surah, kursi.number, kursi.text, kursi.imlaei});
    const QString card = sheet->content().text;
    EXPECT_EQ(card, plain.at(261).trimmed());
    // Marks removed only to compare the letters: the words as written in plain spelling.
    const QString letters = ArabicNormalizer::stripDiacritics(card);
    EXPECT_TRUE(letters.contains(QStringLiteral("السماوات"))) << letters.toStdString();
    EXPECT_TRUE(letters.contains(QStringLiteral("يئوده"))) << letters.toStdString();
    EXPECT_FALSE(letters.contains(QStringLiteral("السموت"))) << letters.toStdString();
    EXPECT_FALSE(letters.contains(QStringLiteral("يوده"))) << letters.toStdString();
    delete sheet;
}
