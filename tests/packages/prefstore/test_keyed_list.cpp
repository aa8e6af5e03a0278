#include "keyed_list.h"
#include "preference_store.h"
#include "tests/support/file_size_limit.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using Elements = QList<KeyedList::Element>;

const KeyedList::Form kNamed{"things", "thing:", KeyedList::Whole::JsonArray, false, {}};
const KeyedList::Form kPlaced{"notes", "note:", KeyedList::Whole::JsonArray, true, "notes_backup"};
const KeyedList::Form kDays{"days", "day:", KeyedList::Whole::StringList, false, {}};

// Names a {"id": ...} object by its id.
std::optional<KeyedList::Element> byId(const QString &text) {
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    if (!o.value("id").isString())
        return std::nullopt;
    return KeyedList::Element{o.value("id").toString(), text};
}
std::optional<KeyedList::Element> itself(const QString &text) {
    return KeyedList::Element{text, text};
}

QString kept(const char *text) {
    return "kept-" + QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex();
}

struct Store {
    QTemporaryDir dir;
    QString file() const { return dir.filePath("prefs.sqlite"); }
};
} // namespace

// A whole list (from an older build or a pull) is moved into one key an
// element when first read; what was already stored is neither lost nor
// doubled, as after a crash between writing the elements and removing the
// list, or a list an older build wrote beside them.
TEST(KeyedList, TheWholeListMovesIntoElementsOnce) {
    struct Case {
        const char *what;
        const KeyedList::Form &form;
        QVariant list;
        Elements stored; // before
        Elements expected;
    };
    const QList<Case> cases{
        {"by name: a later element replaces an earlier one, an unreadable one is kept",
         kNamed,
         QString(R"([{"id":"a","v":1}, {"id":"b"} ,3,{"id":"a","v":2}])"),
         {},
         {{"a", R"({"id":"a","v":2})"}, {"b", R"({"id":"b"})"}, {kept("3"), "3"}}},
        {"by name: the elements of the list were stored before the crash",
         kNamed,
         QString(R"([{"id":"a","v":2},{"id":"b"}])"),
         {{"a", R"({"id":"a","v":1})"}, {"b", R"({"id":"b"})"}},
         {{"a", R"({"id":"a","v":2})"}, {"b", R"({"id":"b"})"}}},
        {"by place: the list's order, its first element highest, each as written",
         kPlaced,
         QString(R"([{"t":"new", "n":[1,{"x":"],"}]},{"t":"old"},7])"),
         {},
         {{"2", R"({"t":"new", "n":[1,{"x":"],"}]})"}, {"1", R"({"t":"old"})"}, {"0", "7"}}},
        {"by place: every element stored before the crash, equal ones included",
         kPlaced,
         QString(R"([{"t":"a"},{"t":"a"},{"t":"b"}])"),
         {{"2", R"({"t":"a"})"}, {"1", R"({"t":"a"})"}, {"0", R"({"t":"b"})"}},
         {{"2", R"({"t":"a"})"}, {"1", R"({"t":"a"})"}, {"0", R"({"t":"b"})"}}},
        {"by place: what the list holds beyond the stored elements goes above them",
         kPlaced,
         QString(R"([{"t":"newer"},{"t":"kept"}])"),
         {{"4", R"({"t":"kept"})"}, {"3", R"({"t":"mine"})"}},
         {{"5", R"({"t":"newer"})"}, {"4", R"({"t":"kept"})"}, {"3", R"({"t":"mine"})"}}},
        {"a string list, a day twice",
         kDays,
         QStringList{"2026-03-02", "2026-03-01", "2026-03-02"},
         {},
         {{"2026-03-01", "2026-03-01"}, {"2026-03-02", "2026-03-02"}}},
        {"an empty text is an empty list", kPlaced, QString(""), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store d;
        {
            PreferenceStore prefs(d.file());
            prefs.setValue(c.form.listKey, c.list);
            for (const auto &e : c.stored)
                prefs.setString(c.form.prefix + e.name, e.text);
            const KeyedList::Namer namer = c.form.byPlace ? KeyedList::Namer()
                                           : c.form.whole == KeyedList::Whole::StringList
                                               ? KeyedList::Namer(itself)
                                               : KeyedList::Namer(byId);
            KeyedList list(prefs, c.form, namer);
            EXPECT_EQ(list.elements(), c.expected);
            EXPECT_FALSE(prefs.contains(c.form.listKey));
        }
        PreferenceStore reopened(d.file());
        KeyedList again(reopened, c.form, byId);
        EXPECT_EQ(again.elements(), c.expected);
    }
}

// The move is one transaction: a disk that fills midway leaves the list as
// it was and no element of it (the list is read from meanwhile); the move is
// made once there is room.
TEST(KeyedList, AMoveCutShortLeavesTheListWhole) {
    Store d;
    QStringList days;
    for (int i = 0; i < 3000; ++i)
        days << QStringLiteral("day %1 ").arg(i).repeated(8);
    {
        PreferenceStore prefs(d.file());
        ASSERT_TRUE(prefs.setStringList("days", days));
        KeyedList list(prefs, kDays, itself);
        {
            const FileSizeLimit full(QFileInfo(d.file() + "-wal").size() + 64 * 1024);
            ASSERT_TRUE(full.active());
            EXPECT_EQ(list.elements().size(), 3000);
            EXPECT_TRUE(list.contains(days.first()));
        }
        EXPECT_EQ(prefs.getStringList("days"), days);
    }
    {
        PreferenceStore reopened(d.file());
        EXPECT_EQ(reopened.getStringList("days"), days);
        for (const QString &key : reopened.keys())
            EXPECT_FALSE(key.startsWith("day:")) << key.toStdString();
        KeyedList list(reopened, kDays, itself);
        EXPECT_EQ(list.elements().size(), 3000);
        EXPECT_FALSE(reopened.contains("days"));
    }
}

// A change writes its element alone; the elements keep their order, and the
// whole list (what travels) follows it.
TEST(KeyedList, AChangeWritesOneElementAndTheOrderHolds) {
    Store d;
    PreferenceStore prefs(d.file());
    KeyedList list(prefs, kPlaced);
    for (int place = 0; place < 12; ++place)
        ASSERT_TRUE(list.put(KeyedList::placeName(place), QStringLiteral(R"({"n":%1})").arg(place)));
    ASSERT_EQ(list.elements().size(), 12);
    QStringList written;
    QObject::connect(&prefs, &PreferenceStore::valueChanged, [&](const QString &key) { written << key; });
    EXPECT_TRUE(list.put("10", R"({"n":"ten"})"));
    EXPECT_TRUE(list.remove("3"));
    EXPECT_EQ(written, (QStringList{"note:10", "note:3"}));
    EXPECT_FALSE(list.stale()); // its own writes
    const Elements all = list.elements();
    ASSERT_EQ(all.size(), 11);
    EXPECT_EQ(all[0], (KeyedList::Element{"11", R"({"n":11})"}));
    EXPECT_EQ(all[1], (KeyedList::Element{"10", R"({"n":"ten"})"}));
    EXPECT_EQ(all[9], (KeyedList::Element{"1", R"({"n":1})"}));
    EXPECT_EQ(KeyedList::whole(prefs, kPlaced).toString().left(24), R"([{"n":11},{"n":"ten"},{")");

    // Another writer makes what was read stale.
    prefs.remove("note:11");
    EXPECT_TRUE(list.stale());
    EXPECT_EQ(list.elements().size(), 10);
    EXPECT_FALSE(list.stale());
}

// A whole list that cannot be read is not reshaped: it travels as it is and
// goes to the backup key at the first change (without one it stays).
TEST(KeyedList, AnUnreadableListIsKeptAsItIs) {
    Store d;
    PreferenceStore prefs(d.file());
    prefs.setString("notes", "{broken");
    prefs.setString("things", "{broken");
    KeyedList notes(prefs, kPlaced), things(prefs, kNamed, byId);
    EXPECT_TRUE(notes.elements().isEmpty());
    EXPECT_EQ(KeyedList::whole(prefs, kPlaced), QVariant(QString("{broken")));
    EXPECT_EQ(prefs.getString("notes"), "{broken");
    EXPECT_TRUE(notes.put("0", R"({"t":"new"})"));
    EXPECT_TRUE(things.put("a", R"({"id":"a"})"));
    EXPECT_EQ(prefs.getString("notes_backup"), "{broken");
    EXPECT_EQ(KeyedList::whole(prefs, kPlaced), QVariant(QString(R"([{"t":"new"}])")));
    EXPECT_EQ(prefs.getString("things"), "{broken");
}
