#include "quran/data/storage_constants.h"
#include "quran/presentation/controllers/bookmarks_ctrl.h"
#include "quran/presentation/controllers/quran_ranges.h"
#include "tests/packages/surafolio_ctrl/ctrl_test_support.h"
#include "tests/support/file_size_limit.h"

namespace {

class BookmarksTest : public ::testing::Test {
  protected:
    BookmarksCtrl &make(qint64 *clock = nullptr) {
        std::function<qint64()> now;
        if (clock)
            now = [clock] { return *clock; };
        ctrl = ControllerRegistry::instance().put(std::make_unique<BookmarksCtrl>(nullptr, now));
        ctrl->initBookmarks();
        return *ctrl;
    }
    QStringList stored() { return BookmarksCtrl::storedTexts(fixture.box()); }
    QList<qint64> colors() {
        QList<qint64> out;
        for (const BookmarkGroup &g : ctrl->bookmarks())
            out << g.color;
        return out;
    }
    BoxFixture fixture;
    BookmarksCtrl *ctrl = nullptr;
};

TEST_F(BookmarksTest, FirstStartMakesTheDefaultGroupsAndStoresAnEmptyList) {
    make();
    EXPECT_EQ(colors(), (QList<qint64>{0xAAFFD354, 0xAAF36077, 0xAA00CD00}));
    for (const BookmarkGroup &g : ctrl->bookmarks())
        EXPECT_TRUE(g.items.isEmpty());
    EXPECT_EQ(stored(), QStringList{});
}

TEST_F(BookmarksTest, StoredGroupsReplaceTheDefaults) {
    fixture.box().setStringList(
        StorageConstants::bookmarks,
        {R"({"id":5,"ayahId":8,"ayahNumber":1,"page":2,"color":4278190335,"name":"البقرة"})",
         R"({"id":6,"ayahId":9,"color":4278190335})"});
    make();
    ASSERT_EQ(colors(), QList<qint64>{4278190335});
    const auto &items = ctrl->bookmarks().first().items;
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].name, "البقرة");
    EXPECT_EQ(items[1].page, -1);
    EXPECT_EQ(items[1].ayahNumber, -1);
    EXPECT_EQ(items[1].name, "Unnamed Bookmark");
}

TEST_F(BookmarksTest, SameAyahInTwoColoursAndGroupsInCreationOrder) {
    qint64 now = 1000;
    make(&now);
    const qint64 blue = 0xFF0000FF;
    ctrl->saveBookmark(262, 255, blue, 42, "البقرة");
    ctrl->saveBookmark(262, 255, 0xAAF36077, 42, "البقرة");
    ctrl->saveBookmark(1, 1, blue, 1, "الفاتحة");
    EXPECT_EQ(colors(), (QList<qint64>{0xAAFFD354, 0xAAF36077, 0xAA00CD00, blue}));
    EXPECT_EQ(ctrl->bookmarksAyahs(), (QList<int>{262, 262, 1}));
    EXPECT_EQ(ctrl->bookmarkedAyahSet(), (QSet<int>{262, 1}));

    // Ids stay unique within one millisecond, and the stored list reloads the same.
    QSet<qint64> ids;
    for (const BookmarkModel &b : ctrl->flattened())
        ids.insert(b.id);
    EXPECT_EQ(ids.size(), 3);
    const QList<BookmarkModel> before = ctrl->flattened();
    ControllerRegistry::instance().clear();
    make();
    EXPECT_EQ(ctrl->flattened(), before);
}

TEST_F(BookmarksTest, StoredFormKeepsMemberOrder) {
    BookmarkModel b{7, 0xAAFFD354, 262, 255, 42, QStringLiteral("البقرة \"x\"")};
    EXPECT_EQ(
        b.toJsonText(),
        QStringLiteral(
            R"({"id":7,"ayahId":262,"ayahNumber":255,"page":42,"color":2868892500,"name":"البقرة \"x\""})"));
    EXPECT_EQ(BookmarkModel::fromJsonText(b.toJsonText()), b);
}

TEST_F(BookmarksTest, RemovingTheLastBookmarkLeavesAnEmptyGroupAndRebuildsQuranViews) {
    auto *quran =
        ControllerRegistry::instance().put(std::make_unique<QuranCtrl>(std::make_shared<FakeTextSource>()));
    qint64 now = 50;
    make(&now);
    ctrl->saveBookmark(10, 3, 0xFF112233, 1, "x");
    const qint64 id = ctrl->bookmarks().last().items.first().id;
    ChannelLog quranLog(*quran), bookmarkLog(*ctrl);
    ctrl->removeBookmark(id);
    EXPECT_EQ(ctrl->bookmarks().size(), 4);
    EXPECT_TRUE(ctrl->bookmarks().last().items.isEmpty());
    EXPECT_TRUE(ctrl->bookmarkedAyahSet().isEmpty());
    EXPECT_EQ(bookmarkLog.channels, QStringList{"bookmarks"});
    EXPECT_EQ(quranLog.channels, QStringList{QString()});
}

TEST_F(BookmarksTest, UndecodableElementIsSkippedAndKeptAsItWas) {
    const QStringList original{R"({"id":5,"ayahId":8,"ayahNumber":1,"page":2,"color":255,"name":"a"})",
                               R"({"id":"six","color":255})", R"(not json)",
                               R"({"id":7,"color":255,"page":"2"})",
                               R"({"id":8,"ayahId":9,"ayahNumber":2,"page":3,"color":255,"name":"b"})"};
    fixture.box().setStringList(StorageConstants::bookmarks, original);
    make();
    ASSERT_EQ(ctrl->bookmarks().size(), 1);
    EXPECT_EQ(ctrl->bookmarksAyahs(), (QList<int>{8, 9}));
    EXPECT_EQ(stored(), original);

    // A later change writes the readable bookmarks and keeps the unreadable elements.
    ctrl->saveBookmark(20, 1, 255, 4, "c");
    const QStringList after = stored();
    EXPECT_EQ(after.size(), 6);
    for (const QString &bad : original.mid(1, 3))
        EXPECT_TRUE(after.contains(bad));
}

// A change writes the one bookmark it makes or takes away, and nothing else,
// however many are held; a list an older build kept is moved once.
TEST_F(BookmarksTest, AChangeWritesOnlyItsOwnBookmark) {
    QStringList older;
    for (int i = 0; i < 500; ++i)
        older << BookmarkModel{i + 1, 0xFF0000FF, i + 1, 1, 1, QStringLiteral("الفاتحة")}.toJsonText();
    fixture.box().setStringList(StorageConstants::bookmarks, older);
    qint64 now = 10'000;
    make(&now);
    EXPECT_FALSE(fixture.box().contains(StorageConstants::bookmarks));
    EXPECT_EQ(stored(), older);

    QStringList writes;
    QObject::connect(&fixture.box(), &PreferenceStore::valueChanged,
                     [&](const QString &key) { writes << key; });
    ctrl->saveBookmark(262, 255, 0xFF0000FF, 42, QStringLiteral("البقرة"));
    ctrl->removeBookmark(3);
    EXPECT_EQ(writes, (QStringList{"bookmark:500", "bookmark:2"}));

    // A restart reads the same. A list an older build kept meanwhile is
    // added after what is here, without what is here already.
    const QList<BookmarkModel> before = ctrl->flattened();
    const BookmarkModel fromOlder{9'999, 0xFF0000FF, 7, 1, 1, QStringLiteral("الفاتحة")};
    fixture.box().setStringList(StorageConstants::bookmarks, {older.first(), fromOlder.toJsonText()});
    ControllerRegistry::instance().clear();
    make();
    EXPECT_EQ(ctrl->flattened(), before + QList<BookmarkModel>{fromOlder});
    ControllerRegistry::instance().clear();
    make();
    EXPECT_EQ(ctrl->flattened(), before + QList<BookmarkModel>{fromOlder});
}

TEST_F(BookmarksTest, StoredValueOfTheWrongTypeIsLeftAlone) {
    fixture.box().setInt(StorageConstants::bookmarks, 3);
    make();
    EXPECT_EQ(ctrl->bookmarks().size(), 3);
    EXPECT_EQ(fixture.box().getInt(StorageConstants::bookmarks), 3);
}

TEST_F(BookmarksTest, PagesAreClampedAndMinusOneKept) {
    make();
    ctrl->saveBookmark(1, 1, 255, 900, "a");
    ctrl->saveBookmark(1, 1, 255, 0, "b");
    ctrl->saveBookmark(1, 1, 255, -1, "c");
    const auto items = ctrl->bookmarks().last().items;
    EXPECT_EQ(items[0].page, 604);
    EXPECT_EQ(items[1].page, 1);
    EXPECT_EQ(items[2].page, -1);
}

} // namespace

namespace {
// A change the box cannot keep (a full disk) is not shown as made: it would
// be gone after a restart.
TEST_F(BookmarksTest, ChangesTheBoxCannotKeepAreNotShown) {
    qint64 now = 1000;
    make(&now);
    const qint64 blue = 0xFF0000FF;
    ctrl->saveBookmark(262, 255, blue, 42, "البقرة");
    const QStringList before = stored();
    const QList<BookmarkModel> shown = ctrl->flattened();
    {
        const FileSizeLimit full(QFileInfo(fixture.box().filePath() + "-wal").size());
        ASSERT_TRUE(full.active());
        now = 2000;
        ctrl->saveBookmark(1, 1, blue, 1, QString(200000, 'x'));
        ctrl->removeBookmark(1000);
    }
    EXPECT_EQ(ctrl->flattened(), shown);
    EXPECT_EQ(ctrl->bookmarkedAyahSet(), QSet<int>{262});
    EXPECT_EQ(stored(), before);
    // With room again the same bookmark is made.
    ctrl->saveBookmark(1, 1, blue, 1, "الفاتحة");
    EXPECT_EQ(ctrl->bookmarkedAyahSet(), (QSet<int>{262, 1}));
}
} // namespace
