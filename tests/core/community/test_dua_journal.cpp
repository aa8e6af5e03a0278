#include "core/community/dua_journal.h"
#include "preference_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class DuaJournalTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    qint64 clock = 1700000000123;
    DuaJournal journal{&prefs, [this] { return clock; }};

    QByteArray stored() const { return prefs.getString(DuaJournal::kKey).value_or(QString()).toUtf8(); }
    QStringList texts() const {
        QStringList out;
        for (int i = 0; i < journal.size(); ++i)
            out << journal.text(i);
        return out;
    }
};

TEST_F(DuaJournalTest, AddPutsTheTrimmedTextFirstInKeyOrder) {
    journal.load();
    EXPECT_EQ(journal.size(), 0);
    EXPECT_TRUE(journal.add("  first  "));
    EXPECT_FALSE(journal.add("   "));
    EXPECT_TRUE(journal.add("second"));
    EXPECT_EQ(texts(), QStringList({"second", "first"}));
    EXPECT_EQ(stored(), R"([{"text":"second","answered":false,"ts":1700000000123},)"
                        R"({"text":"first","answered":false,"ts":1700000000123}])");
}

TEST_F(DuaJournalTest, StoredValuesAreReadLeniently) {
    struct Case {
        const char *value;
        QStringList texts;
    };
    const Case cases[] = {
        {R"([{"text": "a"}, 3, {"text": "b", "answered": 1}])", {"a", "b"}},
        {R"({"text": "a"})", {}},
        {"not json", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        prefs.setString(DuaJournal::kKey, c.value);
        journal.load();
        EXPECT_EQ(texts(), c.texts) << c.value;
    }
    prefs.setString(DuaJournal::kKey, R"([{"text": "b", "answered": 1}])");
    journal.load();
    EXPECT_FALSE(journal.answered(0)); // only the JSON true
}

TEST_F(DuaJournalTest, AnUnreadableValueIsBackedUpBeforeItIsOverwritten) {
    prefs.setString(DuaJournal::kKey, "{broken");
    journal.load();
    EXPECT_EQ(prefs.getString(DuaJournal::kKey), "{broken"); // untouched by reading
    journal.add("new");
    EXPECT_EQ(prefs.getString(DuaJournal::kBackupKey), "{broken");
    EXPECT_EQ(QJsonDocument::fromJson(stored()).array().size(), 1);
}

TEST_F(DuaJournalTest, ToggleAndExtraKeysSurvive) {
    prefs.setString(DuaJournal::kKey, R"([{"text":"a","answered":false,"ts":1,"mood":"hope"},{"text":"b"}])");
    journal.load();
    journal.toggle(0);
    EXPECT_TRUE(journal.answered(0));
    journal.add("c");
    journal.toggle(1);
    EXPECT_FALSE(journal.answered(1));
    EXPECT_EQ(texts(), QStringList({"c", "a", "b"}));
    const QJsonObject a = QJsonDocument::fromJson(stored()).array().at(1).toObject();
    EXPECT_EQ(a.value("mood"), "hope");
    EXPECT_EQ(a.value("answered"), false);
}

TEST_F(DuaJournalTest, UndoRestoresOnlyTheLastRemovalAtItsPlace) {
    prefs.setString(DuaJournal::kKey, R"([{"text":"a"},{"text":"b"},{"text":"c"}])");
    journal.load();
    journal.remove(1);
    EXPECT_EQ(texts(), QStringList({"a", "c"}));
    journal.undo();
    EXPECT_EQ(texts(), QStringList({"a", "b", "c"}));

    journal.remove(2);
    journal.remove(0);
    journal.undo();
    EXPECT_EQ(texts(), QStringList({"a", "b"}));
    EXPECT_FALSE(journal.canUndo());

    // The old place is past the end of a list that became shorter.
    journal.remove(1);
    prefs.setString(DuaJournal::kKey, R"([])");
    journal.undo();
    EXPECT_EQ(texts(), QStringList({"b"}));
}

TEST_F(DuaJournalTest, ChangesApplyToWhatASyncBroughtIn) {
    prefs.setString(DuaJournal::kKey, R"([{"text":"a"}])");
    journal.load();
    prefs.setString(DuaJournal::kKey, R"([{"text":"synced"},{"text":"a"}])");
    journal.toggle(0); // the entry shown as "a"
    EXPECT_EQ(texts(), QStringList({"synced", "a"}));
    EXPECT_TRUE(journal.answered(1));
    prefs.setString(DuaJournal::kKey, R"([{"text":"other"}])");
    journal.add("new");
    EXPECT_EQ(texts(), QStringList({"new", "other"}));
}
} // namespace
