#include "core/app/crash_sink_registry.h"
#include "core/device/device_identity.h"
#include "preference_store.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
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
    void reportError(const QString &error, const QString &, const QString &kind,
                     const QString &context) override {
        reports << kind + "|" + context + "|" + error;
    }
};

// A store that cannot be written says so to the user itself; the id then
// lasts for this run and nothing is reported as a fault.
TEST(DeviceIdentity, UnwritableStoreGivesARunOnlyIdWithoutAReport) {
    const struct {
        const char *name;
        std::function<QString(const QTemporaryDir &)> make;
    } cases[] = {
        {"folder under a plain file",
         [](const QTemporaryDir &dir) {
             QFile blocker(dir.filePath("blocker"));
             EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
             return dir.filePath("blocker/prefs.sqlite");
         }},
        {"header that forbids writing",
         [](const QTemporaryDir &dir) {
             const QString path = dir.filePath("prefs.sqlite");
             {
                 PreferenceStore s(path);
                 EXPECT_TRUE(s.setBool("device_is_emam", true));
             }
             QFile f(path);
             EXPECT_TRUE(f.open(QIODevice::ReadWrite));
             EXPECT_TRUE(f.seek(18));
             f.write("\x03", 1);
             return path;
         }},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        PreferenceStore store(c.make(dir));
        ASSERT_TRUE(store.isReadOnly()) << c.name;
        RecordingSink sink;
        setCrashSink(&sink);
        DeviceIdentity id(&store);
        id.load();
        setCrashSink(nullptr);
        ASSERT_TRUE(id.deviceId().has_value()) << c.name;
        EXPECT_EQ(id.deviceId()->size(), 36) << c.name;
        EXPECT_TRUE(sink.reports.isEmpty()) << c.name << ": " << sink.reports.join("\n").toStdString();
    }
}

} // namespace
