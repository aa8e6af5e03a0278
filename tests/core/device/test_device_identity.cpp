#include "crash_sink_registry.h"
#include "device_identity.h"
#include "preference_store.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
TEST(DeviceIdentity, MadeOnceAndKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.sqlite");
    QString first;
    {
        PreferenceStore store(path);
        store.setBool("device_is_emam", true);
        store.setBool("device_is_admin", false);
        DeviceIdentity id(&store);
        EXPECT_FALSE(id.deviceId().has_value());
        EXPECT_TRUE(id.deviceLabel().isEmpty());
        id.load();
        first = id.deviceId().value_or(QString());
        static const QRegularExpression v4(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        EXPECT_TRUE(v4.match(first).hasMatch()) << first.toStdString();
        EXPECT_EQ(store.getString("device_id"), first);
        EXPECT_FALSE(store.contains("device_is_emam"));
        EXPECT_FALSE(store.contains("device_is_admin"));
#ifdef Q_OS_WIN
        EXPECT_EQ(id.deviceLabel(), QStringLiteral("Windows"));
#else
        EXPECT_EQ(id.deviceLabel(), QStringLiteral("Linux"));
#endif
    }
    PreferenceStore reopened(path);
    DeviceIdentity again(&reopened);
    again.load();
    EXPECT_EQ(again.deviceId(), first);
}

TEST(DeviceIdentity, EmptyStoredIdIsReplaced) {
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.sqlite"));
    store.setString("device_id", "");
    DeviceIdentity id(&store);
    id.load();
    ASSERT_TRUE(id.deviceId().has_value());
    EXPECT_EQ(id.deviceId()->size(), 36);
    EXPECT_EQ(store.getString("device_id"), id.deviceId());
}

struct RecordingSink : CrashSink {
    QStringList reports;
    void reportError(const QString &error, const QString &, const QString &kind, const QString &context) override {
        reports << kind + "|" + context + "|" + error;
    }
};

TEST(DeviceIdentity, WriteFailureIsReportedAndIdKeptForThisRun) {
    QTemporaryDir dir;
    // A store under a plain file cannot be opened and refuses every write.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PreferenceStore broken(dir.filePath("blocker/prefs.sqlite"));
    ASSERT_FALSE(broken.isOpen());
    RecordingSink sink;
    setCrashSink(&sink);
    DeviceIdentity id(&broken);
    id.load();
    setCrashSink(nullptr);
    ASSERT_TRUE(id.deviceId().has_value());
    EXPECT_EQ(id.deviceId()->size(), 36);
    EXPECT_EQ(sink.reports,
              QStringList{"manual|DeviceIdentity.load|StateError: device_id setString returned false twice"});
}

} // namespace
