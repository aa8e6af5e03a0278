#include "preference_store.h"
#include "service/asset_bundle.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

// A writer killed at random moments: every value the store acknowledged is
// there when it opens again, and a torn cache copy is never trusted.
TEST(KillDuringWrites, StoreReopensWithEveryAcknowledgedValue) {
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.sqlite"), cache = dir.filePath("cache.json");
    QRandomGenerator random(20261214); // seeded: the same moments on every run
    QHash<QString, qint64> acked;      // key -> last acknowledged value
    qint64 lastAck = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        QProcess writer;
        writer.start(QStringLiteral(NURAVO_KILL_WRITER), {file, cache});
        ASSERT_TRUE(writer.waitForStarted(30000));
        // Until the first acknowledgement, then a random moment later.
        ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.readAllStandardError().toStdString();
        QThread::msleep(random.bounded(5, 250));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(30000));
        const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines) {
            if (!line.startsWith("ack "))
                continue; // a line cut by the kill was never acknowledged in full
            const qint64 n = line.mid(4).toLongLong();
            acked.insert(QStringLiteral("k%1").arg(n % 40), n);
            lastAck = std::max(lastAck, n);
        }
        PreferenceStore store(file);
        ASSERT_TRUE(store.isOpen());
        EXPECT_FALSE(store.isReadOnly());
        EXPECT_TRUE(store.movedAsideTo().isEmpty());
        EXPECT_GE(store.getInt("last").value_or(0), lastAck);
        for (auto it = acked.cbegin(); it != acked.cend(); ++it) {
            // The acknowledged value, or one written after it to the same key.
            const qint64 stored = store.getInt(it.key()).value_or(-1);
            EXPECT_GE(stored, it.value()) << it.key().toStdString();
            EXPECT_EQ(stored % 40, it.value() % 40) << it.key().toStdString();
        }
        const QByteArray copy = CachedCopy::read(cache, "asset");
        if (!copy.isEmpty()) {
            EXPECT_EQ(copy.count(copy.at(0)), copy.size()) << "a mixed copy was trusted";
            EXPECT_GE(copy.size(), 200000);
        }
    }
    EXPECT_GT(lastAck, 0);
}
