#include "core/asma/asma_names.h"
#include "core/asma/asma_trainer.h"
#include "preference_store.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
TEST(AsmaNames, TableHoldsTheNinetyNineInOrder) {
    const QList<AsmaName> &names = AsmaNames::all();
    ASSERT_EQ(names.size(), 99);
    const QStringList first = {"الرحمن", "الرحيم",  "الملك",  "القدوس", "السلام",
                               "المؤمن", "المهيمن", "العزيز", "الجبار", "المتكبر"};
    for (int i = 0; i < first.size(); ++i)
        EXPECT_EQ(names[i].name, first[i]) << i;
    EXPECT_EQ(names[98].transliteration, "As Saboor");
    for (const AsmaName &n : names) {
        EXPECT_FALSE(n.meaningEn.isEmpty());
        EXPECT_FALSE(AsmaNames::meaning(n, true).isEmpty());
        EXPECT_FALSE(n.name.isEmpty());
    }
    // Without an Arabic meaning the row shows its English one.
    AsmaName englishOnly = names[3];
    englishOnly.meaningAr.clear();
    EXPECT_EQ(AsmaNames::meaning(englishOnly, true), names[3].meaningEn);
    EXPECT_EQ(AsmaNames::meaning(names[3], true), names[3].meaningAr);
    EXPECT_EQ(AsmaNames::meaning(names[0], false), names[0].meaningEn);
}

// Every name has its one-line Arabic meaning, in Arabic letters only; the
// first three read as they always have.
TEST(AsmaNames, EveryNameHasItsOneLineArabicMeaning) {
    const QList<AsmaName> &names = AsmaNames::all();
    ASSERT_EQ(names.size(), 99);
    EXPECT_EQ(names[0].meaningAr, "الواسع الرحمة بجميع الخلق");
    EXPECT_EQ(names[1].meaningAr, "الرحيم بالمؤمنين خاصة");
    EXPECT_EQ(names[2].meaningAr, "المالك المتصرّف في كل شيء");
    QSet<QString> seen;
    for (int i = 0; i < names.size(); ++i) {
        const QString &m = names[i].meaningAr;
        SCOPED_TRACE(i);
        ASSERT_FALSE(m.trimmed().isEmpty());
        EXPECT_EQ(m, m.trimmed());
        EXPECT_FALSE(m.contains(QLatin1Char('\n')));
        EXPECT_LE(m.size(), 48); // one short line
        for (const QChar c : m)
            EXPECT_TRUE(c.script() == QChar::Script_Arabic || c.isSpace() || c == QChar(0x060C) ||
                        c.script() == QChar::Script_Inherited)
                << "U+" << QString::number(c.unicode(), 16).toStdString();
        EXPECT_FALSE(seen.contains(m)) << "the same meaning twice";
        seen.insert(m);
    }
}

class AsmaTrainerTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("p.sqlite")};
    AsmaTrainer trainer;
    QStringList stored() const {
        return prefs.getStringList(AsmaTrainer::kLearnedKey).value_or(QStringList{"<none>"});
    }
};

TEST_F(AsmaTrainerTest, OpensAtTheFirstNameNotYetLearned) {
    QStringList all;
    for (int i = 0; i < 99; ++i)
        all << QString::number(i);
    struct Case {
        std::optional<QStringList> stored;
        int start;
        qsizetype learned;
    };
    const Case cases[] = {
        {std::nullopt, 0, 0},
        {QStringList{"0", "1", "2", "3", "4"}, 5, 5},
        {all, 0, 99},
        {QStringList{"abc", "99", "-1", "7", "7", "0", " 1 "}, 2, 3},
    };
    for (const Case &c : cases) {
        if (c.stored)
            prefs.setStringList(AsmaTrainer::kLearnedKey, *c.stored);
        else
            prefs.remove(AsmaTrainer::kLearnedKey);
        AsmaTrainer t;
        t.load(&prefs);
        EXPECT_TRUE(t.loaded());
        EXPECT_EQ(t.current(), c.start);
        EXPECT_EQ(t.learned().size(), c.learned);
    }
}

TEST_F(AsmaTrainerTest, RoundsWalkEveryNameAndKeepLearnedOnes) {
    trainer.mark(true); // before loading: nothing
    EXPECT_EQ(trainer.current(), 0);
    EXPECT_EQ(stored(), QStringList{"<none>"});

    prefs.setStringList(AsmaTrainer::kLearnedKey, {"5", "2"});
    trainer.load(&prefs);
    ASSERT_EQ(trainer.current(), 0);
    trainer.reveal();
    EXPECT_TRUE(trainer.revealed());
    trainer.mark(true);
    EXPECT_FALSE(trainer.revealed());
    EXPECT_EQ(trainer.current(), 1);
    EXPECT_EQ(stored(), (QStringList{"5", "2", "0"})); // order first learned
    trainer.mark(false);                               // review later: moves on, stores nothing
    EXPECT_EQ(trainer.current(), 2);
    EXPECT_EQ(stored(), (QStringList{"5", "2", "0"}));
    trainer.mark(true); // already learned: same list, written again
    EXPECT_EQ(trainer.learned().size(), 3);
    EXPECT_EQ(stored(), (QStringList{"5", "2", "0"}));

    // Another round over all 99 wraps from the last name to the first.
    for (int i = 0; i < 95; ++i)
        trainer.mark(false);
    EXPECT_EQ(trainer.current(), 98);
    trainer.mark(true);
    EXPECT_EQ(trainer.current(), 0);
    EXPECT_EQ(stored().last(), "98");
}
TEST_F(AsmaTrainerTest, GotItKeepsWhatChangedSinceTheScreenOpened) {
    struct Case {
        std::optional<QStringList> meanwhile; // nullopt: "Delete my data"
        QStringList expected;
    };
    const Case cases[] = {
        {std::nullopt, {"0"}},
        {QStringList{"40", "41"}, {"40", "41", "0"}},
        {QStringList{"0", "3"}, {"0", "3"}},
    };
    for (const Case &c : cases) {
        prefs.setStringList(AsmaTrainer::kLearnedKey, {"5", "6"});
        AsmaTrainer t;
        t.load(&prefs);
        if (c.meanwhile)
            prefs.setStringList(AsmaTrainer::kLearnedKey, *c.meanwhile);
        else
            prefs.remove(AsmaTrainer::kLearnedKey);
        t.mark(true);
        EXPECT_EQ(stored(), c.expected);
        EXPECT_EQ(t.learned().size(), c.expected.size());
    }
}
} // namespace
