#include "core/l10n/l10n.h"
#include "preference_store.h"
#include "tests/support/file_size_limit.h"
#include "widgets/store_notice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// A store whose header forbids writing (opens read-only whoever runs the test).
void lockHeader(const QString &file) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(18));
    f.write("\x03", 1);
}
} // namespace

TEST(StoreNotice, ReadOnlyAndMovedAsideStoresAreToldOnceInOneBox) {
    QTemporaryDir dir;
    const QString locked = dir.filePath("preferences.sqlite"), damaged = dir.filePath("surafolio_box.sqlite");
    {
        PreferenceStore s(locked);
        ASSERT_TRUE(s.setString("app_locale", "en"));
    }
    lockHeader(locked);
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x07'));
    }
    PreferenceStore prefs(locked), box(damaged);
    ASSERT_TRUE(prefs.isReadOnly());
    ASSERT_FALSE(box.movedAsideTo().isEmpty());

    l10n::setCurrentLocale(QLocale(QLocale::English));
    QWidget window;
    QMessageBox *shown = StoreNotice::showPending(&window, {&prefs, &box});
    ASSERT_NE(shown, nullptr);
    // Found before the window is on screen: shown over it once it is.
    EXPECT_FALSE(shown->isVisible());
    window.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    EXPECT_EQ(shown->parentWidget()->window(), &window);
    EXPECT_TRUE(shown->text().contains("cannot be saved")) << shown->text().toStdString();
    EXPECT_TRUE(shown->text().contains(box.movedAsideTo())) << shown->text().toStdString();
    // Once per run: nothing is left to tell.
    EXPECT_EQ(StoreNotice::showPending(&window, {&prefs, &box}), nullptr);

    l10n::setCurrentLocale(QLocale(QLocale::Arabic));
    PreferenceStore again(locked);
    EXPECT_TRUE(StoreNotice::takeText({&again}).contains("للقراءة فقط"));
    l10n::setCurrentLocale(std::nullopt);
}

TEST(StoreNotice, AFullDiskIsToldOnceWhileRunning) {
    QTemporaryDir dir;
    const QString file = dir.filePath("preferences.sqlite");
    PreferenceStore prefs(file);
    ASSERT_TRUE(prefs.setString("app_locale", "en"));
    l10n::setCurrentLocale(QLocale(QLocale::English));
    QWidget window;
    StoreNotice::watch(&window, {&prefs});
    EXPECT_TRUE(window.findChildren<QMessageBox *>().isEmpty());
    {
        const FileSizeLimit full(QFileInfo(file + "-wal").size());
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(prefs.setString("remote_bookmarks_json", QString(200000, 'x')));
        EXPECT_FALSE(prefs.setString("remote_bookmarks_json", QString(300000, 'y')));
    }
    const auto boxes = window.findChildren<QMessageBox *>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0]->text().contains("cannot be saved right now")) << boxes[0]->text().toStdString();
    EXPECT_TRUE(boxes[0]->text().contains(QDir::toNativeSeparators(file)));

    l10n::setCurrentLocale(QLocale(QLocale::Arabic));
    prefs.setString("x", QString());
    EXPECT_TRUE(StoreNotice::takeText({&prefs}).isEmpty()); // told once
    l10n::setCurrentLocale(std::nullopt);
}

TEST(StoreNotice, AStoreOfAnotherFormSaysWhatIsWrongWithIt) {
    QTemporaryDir dir;
    const QString file = dir.filePath("preferences.sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("CREATE TABLE prefs (name TEXT, setting TEXT)");
        db.close();
    }
    QSqlDatabase::removeDatabase("foreign");
    PreferenceStore prefs(file);
    l10n::setCurrentLocale(QLocale(QLocale::English));
    const QString text = StoreNotice::takeText({&prefs});
    l10n::setCurrentLocale(std::nullopt);
    EXPECT_TRUE(text.contains("name, setting")) << text.toStdString();
    EXPECT_TRUE(text.contains("instead of key, type and value")) << text.toStdString();
    EXPECT_FALSE(text.contains("read-only")) << text.toStdString();
}
