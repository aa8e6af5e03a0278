#include "core/community/dua_journal.h"
#include "core/sync/sync_buckets.h"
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

    // The whole journal as it travels.
    QByteArray stored() const { return KeyedList::whole(prefs, DuaJournal::form()).toString().toUtf8(); }
    // What a sync pull of the journal does.
    void pull(const QString &list) {
        SyncBuckets::apply(prefs, "dua_journal",
                           QJsonObject{{"dua_journal", QJsonObject{{"_t", "string"}, {"v", list}}}});
    }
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
        pull(c.value);
        journal.load();
        EXPECT_EQ(texts(), c.texts) << c.value;
    }
    pull(R"([{"text": "b", "answered": 1}])");
    journal.load();
    EXPECT_FALSE(journal.answered(0)); // only the JSON true
}

TEST_F(DuaJournalTest, AnUnreadableValueIsBackedUpBeforeItIsOverwritten) {
    prefs.setString(DuaJournal::kKey, "{broken");
    journal.load();
    EXPECT_EQ(prefs.getString(DuaJournal::kKey), "{broken"); // untouched by reading
    journal.add("new");
    EXPECT_EQ(prefs.getString(DuaJournal::kBackupKey), "{broken");
    EXPECT_FALSE(prefs.contains(DuaJournal::kKey));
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
    pull(R"([])");
    journal.undo();
    EXPECT_EQ(texts(), QStringList({"b"}));

    // A pull gave every entry a place anew, none free between the old
    // neighbours: back at its old position all the same.
    pull(R"([{"text":"a"},{"text":"b"},{"text":"c"}])");
    journal.load();
    journal.remove(1);
    pull(R"([{"text":"x"},{"text":"a"},{"text":"c"}])");
    journal.undo();
    EXPECT_EQ(texts(), QStringList({"x", "b", "a", "c"}));
    journal.load();
    EXPECT_EQ(texts(), QStringList({"x", "b", "a", "c"}));
}

TEST_F(DuaJournalTest, ChangesApplyToWhatASyncBroughtIn) {
    pull(R"([{"text":"a"}])");
    journal.load();
    pull(R"([{"text":"synced"},{"text":"a"}])");
    journal.toggle(0); // the entry shown as "a"
    EXPECT_EQ(texts(), QStringList({"synced", "a"}));
    EXPECT_TRUE(journal.answered(1));
    pull(R"([{"text":"other"}])");
    journal.add("new");
    EXPECT_EQ(texts(), QStringList({"new", "other"}));
}

// The list an older build kept is read, in its order, and from then on a
// change writes its own entry alone; the journal travels in the same order.
TEST_F(DuaJournalTest, AnOlderBuildsListIsReadAndAChangeWritesOneEntry) {
    prefs.setString(DuaJournal::kKey, R"([{"text":"c","ts":3},{"text":"b","ts":2},7,{"text":"a","ts":1}])");
    journal.load();
    EXPECT_EQ(texts(), QStringList({"c", "b", "a"}));
    QStringList written;
    QObject::connect(&prefs, &PreferenceStore::valueChanged, [&](const QString &key) { written << key; });
    journal.add("d");
    journal.toggle(2);
    journal.remove(0);
    journal.undo();
    EXPECT_EQ(written, QStringList({"dua_journal:4", "dua_journal:2", "dua_journal:4", "dua_journal:4"}));
    EXPECT_EQ(stored(), R"([{"text":"d","answered":false,"ts":1700000000123},{"text":"c","ts":3},)"
                        R"({"text":"b","ts":2,"answered":true},7,{"text":"a","ts":1}])");
    DuaJournal again(&prefs);
    again.load();
    EXPECT_EQ(again.size(), 4);
    EXPECT_TRUE(again.answered(2));
}
} // namespace
