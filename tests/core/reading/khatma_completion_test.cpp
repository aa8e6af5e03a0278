#include "core/reading/khatma_completion.h"
#include "core/settings/app_settings.h"
#include "preference_store.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
struct SentCompletion {
    int khatmaNo;
    std::optional<QString> name;
    std::optional<QString> country;
};

class FakeSender : public KhatmaCompletionSender {
  public:
    FakeSender(QList<SentCompletion> *log, bool fail) : m_log(log), m_fail(fail) {}
    QCoro::Task<bool> recordCompletion(int khatmaNo, std::optional<QString> name,
                                       std::optional<QString> country) override {
        m_log->append({khatmaNo, name, country});
        if (m_fail)
            throw std::runtime_error("offline");
        co_return true;
    }

  private:
    QList<SentCompletion> *m_log;
    bool m_fail;
};

class KhatmaCompletionTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    AppSettings settings{&prefs};
    QList<SentCompletion> sent;
    QList<bool> dialogs;
    std::optional<QString> askedWith = QString("never asked");

    KhatmaCompletionHooks hooks(bool signedIn, std::optional<KhatmaConsent> consent, bool failSend = false) {
        KhatmaCompletionHooks h;
        h.requireLogin = [signedIn](QString) -> QCoro::Task<bool> { co_return signedIn; };
        h.askConsent =
            [this, consent](std::optional<QString> initial) -> QCoro::Task<std::optional<KhatmaConsent>> {
            askedWith = initial;
            co_return consent;
        };
        h.stillShown = [] { return true; };
        h.showCompletionDialog = [this](bool shared) -> QCoro::Task<> {
            dialogs.append(shared);
            co_return;
        };
        h.country = [] { return std::optional<QString>(); };
        h.makeSender = [this, failSend] { return std::make_unique<FakeSender>(&sent, failSend); };
        return h;
    }
};

TEST_F(KhatmaCompletionTest, DecliningSignInSendsNothingAndShowsNoDialog) {
    QCoro::waitFor(celebrateKhatma(3, settings, hooks(false, KhatmaConsent{QString("Amina"), true})));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_EQ(askedWith, QString("never asked"));
}

TEST_F(KhatmaCompletionTest, ConsentDecidesNameAndDialog) {
    struct Case {
        std::optional<KhatmaConsent> consent;
        bool failSend;
        QList<bool> dialogs;
        std::optional<QString> sentName;
        bool sent;
    };
    const Case cases[] = {
        {KhatmaConsent{QString("  Amina "), true}, false, {true}, QString("Amina"), true},
        {KhatmaConsent{std::nullopt, false}, false, {false}, std::nullopt, true},
        // A failed request still congratulates.
        {KhatmaConsent{QString("Amina"), true}, true, {true}, QString("Amina"), true},
        // Dismissed: nothing sent, no dialog.
        {std::nullopt, false, {}, std::nullopt, false},
    };
    for (const Case &c : cases) {
        sent.clear();
        dialogs.clear();
        QCoro::waitFor(celebrateKhatma(2, settings, hooks(true, c.consent, c.failSend)));
        ASSERT_EQ(sent.size(), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(sent[0].khatmaNo, 2);
            EXPECT_EQ(sent[0].name, c.sentName);
            EXPECT_EQ(sent[0].country, std::nullopt);
        }
        EXPECT_EQ(dialogs, c.dialogs);
    }
}

TEST_F(KhatmaCompletionTest, SharingStoresTheNameAndOffersItNextTime) {
    QCoro::waitFor(celebrateKhatma(1, settings, hooks(true, KhatmaConsent{QString(" Amina "), true})));
    EXPECT_EQ(settings.khatmaName(), QString("Amina"));
    EXPECT_TRUE(settings.shareKhatmaName());
    QCoro::waitFor(celebrateKhatma(2, settings, hooks(true, KhatmaConsent{std::nullopt, false})));
    EXPECT_EQ(askedWith, QString("Amina"));
    EXPECT_FALSE(settings.shareKhatmaName());
    EXPECT_EQ(settings.khatmaName(), QString("Amina"));
}

TEST_F(KhatmaCompletionTest, ReaderGoneAfterConsentSendsNothing) {
    auto h = hooks(true, KhatmaConsent{QString("Amina"), true});
    // Shown until the name question was answered.
    h.stillShown = [this] { return askedWith == QString("never asked"); };
    QCoro::waitFor(celebrateKhatma(1, settings, h));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(dialogs.isEmpty());
}
} // namespace
