#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/device/device_identity.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/shell/daily_cards.h"
#include "preference_store.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/app_scope.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
class DailyCardsTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    TestBackend backend;

    void SetUp() override {
        l10n::setCurrentLocale(QLocale("en"));
        PreferenceStore::setInstance(&prefs);
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        backend.installDailyRoutes();
        prefs.setString("api_base_url", backend.baseUrl());
        ApiClient::instance().setBaseUrl(backend.baseUrl());
        ApiClient::instance().setTimeouts(5000ms, 10ms);
        backend.dailyDua = TestBackend::DailyItem{41, "dua text", "  ", 3};
        backend.dailyJanazah = TestBackend::DailyItem{12, "Name One", {}, 3};
        backend.dailyKhatma = TestBackend::DailyItem{7, "Name Two", {}, 3};
    }
    void TearDown() override { PreferenceStore::setInstance(nullptr); }

    std::unique_ptr<DailyCard> load(DailyCard::Kind kind) {
        auto card = std::make_unique<DailyCard>(kind);
        EXPECT_TRUE(QTest::qWaitFor([&] { return card->networkDone(); }, 10000));
        return card;
    }
    static QString path(DailyCard::Kind kind, qint64 id) {
        switch (kind) {
        case DailyCard::Dua:
            return QStringLiteral("/api/duas/%1/ameen").arg(id);
        case DailyCard::Remembrance:
            return QStringLiteral("/api/janazah/%1/ameen").arg(id);
        case DailyCard::Khatma:
            return QStringLiteral("/api/khatma/%1/ameen").arg(id);
        }
        return {};
    }
    static QString countKey(DailyCard::Kind kind, qint64 id) {
        const char *prefix = kind == DailyCard::Dua           ? "dua_daily_ameen_"
                             : kind == DailyCard::Remembrance ? "janazah_ameen_"
                                                              : "khatma_ameen_";
        return QString::fromLatin1(prefix) + QString::number(id);
    }
    TestBackend::DailyItem &item(DailyCard::Kind kind) {
        return kind == DailyCard::Dua           ? *backend.dailyDua
               : kind == DailyCard::Remembrance ? *backend.dailyJanazah
                                                : *backend.dailyKhatma;
    }
};

const DailyCard::Kind kKinds[] = {DailyCard::Dua, DailyCard::Remembrance, DailyCard::Khatma};

// The shown and stored count is the larger of the device's and the server's.
TEST_F(DailyCardsTest, CountIsTheLargerOfStoredAndServer) {
    struct Case {
        qint64 stored, server, shown;
    };
    for (DailyCard::Kind kind : kKinds)
        for (const Case &c : {Case{5, 3, 5}, Case{2, 7, 7}, Case{0, 0, 0}}) {
            const QString key = countKey(kind, item(kind).id);
            prefs.setInt(key, c.stored);
            item(kind).ameen = int(c.server);
            auto card = load(kind);
            ASSERT_TRUE(card->hasItem()) << kind;
            EXPECT_EQ(card->count(), c.shown) << kind << " stored " << c.stored;
            EXPECT_EQ(prefs.getInt(key).value_or(-1), c.shown);
            EXPECT_EQ(card->countLabel()->isHidden(), c.shown == 0);
        }
}

TEST_F(DailyCardsTest, AmeenRaisesAtOnceTakesTheServerCountAndKeepsItOnFailure) {
    for (DailyCard::Kind kind : kKinds) {
        item(kind).ameen = 7;
        auto card = load(kind);
        const qint64 id = *card->itemId();
        // The server will answer 12.
        item(kind).ameen = 11;
        auto first = card->sendAmeen();
        EXPECT_EQ(card->count(), 8); // at once
        EXPECT_TRUE(card->isSending());
        EXPECT_FALSE(card->ameenButton()->isEnabled());
        QCoro::waitFor(std::move(first));
        EXPECT_EQ(card->count(), 12) << kind;
        EXPECT_EQ(prefs.getInt(card->ameenKey(id)).value_or(0), 12);
        // A lower server answer keeps the raised count.
        item(kind).ameen = 5;
        QCoro::waitFor(card->sendAmeen());
        EXPECT_EQ(card->count(), 13) << kind;
        // A failure keeps the raised count and the pill works again.
        backend.addFault("POST", path(kind, id), Fault{Fault::Status, 500});
        QCoro::waitFor(card->sendAmeen());
        EXPECT_EQ(card->count(), 14) << kind;
        EXPECT_EQ(prefs.getInt(card->ameenKey(id)).value_or(0), 14);
        EXPECT_FALSE(card->isSending());
        EXPECT_TRUE(card->ameenButton()->isEnabled());
        // Each tap sends one more request.
        card->ameenButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !card->isSending(); }, 10000));
        EXPECT_EQ(backend.requestsTo(path(kind, id)).size(), 4) << kind;
    }
}

TEST_F(DailyCardsTest, StoredItemShowsWithoutTheBackendAndAmeenNeverRewritesTheDuaCache) {
    for (DailyCard::Kind kind : kKinds)
        load(kind); // stores each item
    const QString cache = *prefs.getString("dua_daily_cache");
    EXPECT_EQ(cache, R"({"id":41,"body":"dua text","ameen":3,"author":"  "})");
    for (DailyCard::Kind kind : {DailyCard::Dua, DailyCard::Remembrance}) {
        auto card = load(kind);
        QCoro::waitFor(card->sendAmeen());
    }
    EXPECT_EQ(*prefs.getString("dua_daily_cache"), cache);
    backend.stop();
    for (DailyCard::Kind kind : kKinds) {
        auto card = load(kind);
        ASSERT_TRUE(card->hasItem()) << kind;
        EXPECT_FALSE(card->isHidden());
        // The du'a shows the cache's count; the others their per-item count.
        EXPECT_EQ(card->count(), kind == DailyCard::Remembrance ? 4 : 3) << kind;
    }
    // A blank author shows no "Shared by" line.
    auto dua = load(DailyCard::Dua);
    EXPECT_TRUE(dua->findChild<QLabel *>("duaAuthor")->isHidden());
}

TEST_F(DailyCardsTest, NothingStoredAndNoBackendShowsNoCard) {
    backend.stop();
    for (DailyCard::Kind kind : kKinds) {
        auto card = load(kind);
        EXPECT_FALSE(card->hasItem());
        EXPECT_TRUE(card->isHidden());
    }
}

TEST_F(DailyCardsTest, UnreadableDuaCacheIsIgnored) {
    prefs.setString("dua_daily_cache", "{not json");
    backend.stop();
    EXPECT_FALSE(load(DailyCard::Dua)->hasItem());
    prefs.setString("dua_daily_cache", R"({"id":4,"body":"kept","ameen":2,"author":5})");
    EXPECT_FALSE(load(DailyCard::Dua)->hasItem());
}
} // namespace
