/*
 * Follows what happens when the last page of a khatma is read: the sign-in, the question about the
 * name, the request to the server and the closing dialog. The consent dialog is tested alone, with
 * its buttons pressed from a queued callback while the test waits for the answer. The reader tests
 * run the real settings, progress and sending service over a temporary store and a local backend,
 * and replace the sign-in, the question and the dialog with coroutines that count their calls.
 * SetUp records all but one page, and finishKhatma() then turns to the missing one and waits for
 * the flow to end.
 */
#include "core/api/api_client.h"
#include "core/api/tls_trust.h"
#include "core/device/device_identity.h"
#include "core/khatma/khatma_service.h"
#include "core/l10n/l10n.h"
#include "core/reading/reading_progress.h"
#include "core/settings/app_settings.h"
#include "core/ui/screen_awake.h"
#include "features/reader/khatma_dialogs.h"
#include "features/reader/quran_reader_screen.h"
#include "preference_store.h"
#include "tests/features/reader/reader_fakes.h"
#include "tests/support/backend/test_backend.h"
#include "widgets/app_scope.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// The consent dialog as the user meets it; acts once it is on screen.
std::optional<KhatmaConsent> answerConsent(QWidget &host, const std::function<void(QWidget *)> &act) {
    // Queued before the dialog exists, because waitFor() below holds this function until the
    // answer comes. The callback runs from that wait's event loop, by which time the dialog is up.
    QTimer::singleShot(0, &host, [&host, act] {
        QWidget *dialog = host.window()->findChild<QWidget *>(QStringLiteral("khatmaConsentDialog"));
        ASSERT_NE(dialog, nullptr);
        act(dialog);
    });
    // The blank text given here lets a test press the share button before anything is typed.
    return QCoro::waitFor(askKhatmaConsent(&host, QStringLiteral("  ")));
}
} // namespace

TEST(KhatmaConsentDialog, BlankNamesDoNothingAndEachWayOutAnswers) {
    QWidget host;
    host.resize(420, 860);
    host.show();
    // A blank name neither shares nor closes; a typed name then shares it trimmed.
    const auto shared = answerConsent(host, [](QWidget *d) {
        auto *field = d->findChild<QLineEdit *>(QStringLiteral("khatmaNameField"));
        auto *share = d->findChild<QPushButton *>(QStringLiteral("khatmaShareName"));
        share->click();
        QTest::keyClick(field, Qt::Key_Return);
        // Checked after both ways of confirming, the button and Return, so neither may close the
        // dialog on a blank name.
        EXPECT_TRUE(d->isVisible());
        field->setText(QStringLiteral("  Amina "));
        QTest::keyClick(field, Qt::Key_Return);
    });
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->share);
    EXPECT_EQ(shared->name, QStringLiteral("Amina"));

    const auto privately = answerConsent(
        host, [](QWidget *d) { d->findChild<QPushButton *>(QStringLiteral("khatmaKeepPrivate"))->click(); });
    ASSERT_TRUE(privately);
    EXPECT_FALSE(privately->share);
    // Keeping it private is an answer with no name in it, not an empty name.
    EXPECT_FALSE(privately->name);

    const auto dismissed = answerConsent(host, [](QWidget *d) { QTest::keyClick(d, Qt::Key_Escape); });
    // Escape gives no answer at all, which the reader treats differently from a private one: a
    // private completion is still sent, a dismissed one is not.
    EXPECT_FALSE(dismissed);
}

// At a narrow width in English every control of the question stays inside its card.
TEST(KhatmaConsentDialog, StaysInsideItsCardAtANarrowWidth) {
    l10n::setCurrentLocale(QLocale(QLocale::English));
    QWidget host;
    host.resize(420, 860);
    host.show();
    const auto answer = answerConsent(host, [](QWidget *d) {
        QWidget *card = d->findChild<QWidget *>(QStringLiteral("overlayCard"));
        ASSERT_TRUE(card);
        // Sizes mean nothing until the card has been laid out, so the event loop runs until the
        // card is visible and has a width.
        QTRY_VERIFY(card->isVisible() && card->width() > 0);
        for (QWidget *w : card->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(card))
                continue;
            // The controls may be nested several levels deep, so each rectangle is mapped to the
            // card's coordinates before the two are compared. Controls hidden within the card are
            // skipped above.
            const QRect r(w->mapTo(card, QPoint(0, 0)), w->size());
            EXPECT_TRUE(card->rect().contains(r)) << w->objectName().toStdString();
        }
        // The dialog has to be answered here, or the waitFor() in answerConsent() would never
        // return.
        d->findChild<QPushButton *>(QStringLiteral("khatmaKeepPrivate"))->click();
    });
    EXPECT_TRUE(answer);
    l10n::setCurrentLocale(std::nullopt);
}

namespace {
// The order of the members matters: prefs opens a file in dir, and settings, progress and device
// hold pointers to prefs. Members are destroyed in reverse order, so the store outlives its users.
class ReaderKhatmaTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.sqlite")};
    AppSettings settings{&prefs};
    ReadingProgress progress{&prefs};
    DeviceIdentity device{&prefs};
    TestBackend backend;
    ApiClient client;
    int dialogs = 0;
    std::optional<bool> dialogShared;

    void SetUp() override {
        // Replaced by a coroutine that does nothing, so a reader shown in a test asks nothing of
        // the system through it.
        ScreenAwake::apply = [](bool) -> QCoro::Task<> { co_return; };
        TlsTrust::setTestCertificates({TestCertificate::trusted().certificate});
        ASSERT_TRUE(backend.start());
        // The address comes from the backend, so it is stored only after start() has succeeded.
        prefs.setString("api_base_url", backend.baseUrl());
        client.setTimeouts(2000ms, 10ms);
        device.load();
        backend.route("POST", "/api/khatma", Access::Public, [](const BackendRequest &) {
            return BackendReply::json({{"id", 1}});
        });
        // Pages 1 to 603 are recorded here. _onPageChanged(603) still completes the khatma, so its
        // argument counts from 0 and stands for page 604.
        for (int page = 1; page <= 603; ++page)
            progress.recordPage(page);
    }

    // Turns to the last unread page with the given answers to sign-in and the name question.
    void finishKhatma(bool signIn, std::optional<KhatmaConsent> consent) {
        QuranReaderScreen::Deps deps;
        deps.mushaf = std::make_unique<FakeMushaf>();
        deps.engines = std::make_unique<FakeEngines>(std::make_shared<FakeEngines::Script>());
        deps.settings = &settings;
        deps.progress = &progress;
        // The three replacements finish without waiting for anything, so the flow runs on at once
        // and the counters show how far it came.
        deps.khatma.requireLogin = [this, signIn](QString) -> QCoro::Task<bool> {
            ++loginAsked;
            co_return signIn;
        };
        deps.khatma.askConsent =
            [this, consent](std::optional<QString>) -> QCoro::Task<std::optional<KhatmaConsent>> {
            ++consentAsked;
            co_return consent;
        };
        deps.khatma.showCompletionDialog = [this](bool shared) -> QCoro::Task<> {
            ++dialogs;
            dialogShared = shared;
            co_return;
        };
        // The sender is the real service, so a completed flow sends an actual request that the
        // backend records.
        deps.khatma.makeSender = [this] { return std::make_unique<KhatmaService>(&client, &prefs, &device); };
        QuranReaderScreen reader({1, 1}, nullptr, std::move(deps));
        reader.show(); // pages are counted in the reader on screen
        reader._onPageChanged(603);
        // The flow ends at the declined sign-in, at the dismissed question,
        // or with the dialog once the request has had its answer.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Each end is tied to the answers given. With sign-in accepted and a name shared,
                // loginAsked reaching 1 is not enough and only the dialog ends the wait; the
                // reader is destroyed on return, so stopping early would cut the flow short.
                return (!signIn && loginAsked > 0) || (signIn && !consent && consentAsked > 0) || dialogs > 0;
            },
            20000));
    }
    int loginAsked = 0, consentAsked = 0;
    // Reads the last request, so a test must first check that there is one.
    QJsonObject sent() {
        return QJsonDocument::fromJson(backend.requestsTo("/api/khatma").last().body).object();
    }
};
} // namespace

TEST_F(ReaderKhatmaTest, DeclinedSignInSendsNothingAndShowsNoDialog) {
    // A ready answer to the name question is passed although it must not be used: the declined
    // sign-in comes first.
    finishKhatma(false, KhatmaConsent{QString("Amina"), true});
    // The khatma is counted and the pages start again from none even when the user declines to
    // sign in, so the local count does not depend on the server.
    EXPECT_EQ(progress.khatmaCount(), 1);
    EXPECT_EQ(progress.uniquePagesRead(), 0);
    EXPECT_TRUE(backend.requestsTo("/api/khatma").isEmpty());
    EXPECT_EQ(dialogs, 0);
}

TEST_F(ReaderKhatmaTest, DismissedQuestionEndsTheFlow) {
    finishKhatma(true, std::nullopt);
    EXPECT_TRUE(backend.requestsTo("/api/khatma").isEmpty());
    EXPECT_EQ(dialogs, 0);
}

TEST_F(ReaderKhatmaTest, SharedNameIsSentAndStored) {
    finishKhatma(true, KhatmaConsent{QString("Amina"), true});
    ASSERT_EQ(backend.requestsTo("/api/khatma").size(), 1);
    EXPECT_EQ(sent().value("name").toString(), QStringLiteral("Amina"));
    EXPECT_EQ(sent().value("khatma_no").toInt(), 1);
    // Nothing here supplies a country, and the field is then left out rather than sent empty.
    EXPECT_FALSE(sent().contains("country"));
    EXPECT_EQ(settings.khatmaName(), QStringLiteral("Amina"));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(dialogShared, true);
}

TEST_F(ReaderKhatmaTest, PrivateCompletionAndFailedRequestStillCongratulate) {
    // Two conditions in one run: the answer is private and the server replies 500. One request is
    // still sent, without a name, and the dialog still appears with shared false.
    backend.addFault("POST", "/api/khatma", Fault{Fault::Status, 500});
    finishKhatma(true, KhatmaConsent{std::nullopt, false});
    ASSERT_EQ(backend.requestsTo("/api/khatma").size(), 1);
    EXPECT_FALSE(sent().contains("name"));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(dialogShared, false);
}

// Without a sign-in of its own, the reader offers the one its scope carries
// (the root view's, over the account screens) with the khatma's reason.
TEST_F(ReaderKhatmaTest, SignInIsTheScopes) {
    // The gate is attached to the host before the reader is created as its child, and deps.khatma
    // is left as it is, so the sign-in can only come from the scope.
    QWidget host;
    AppScope scope(&settings);
    scope.attachTo(&host);
    QList<QPair<QWidget *, QString>> asked;
    scope.setLoginGate([&asked](QWidget *context, QString reason) -> QCoro::Task<bool> {
        asked.append({context, reason});
        co_return false;
    });
    QuranReaderScreen::Deps deps;
    deps.mushaf = std::make_unique<FakeMushaf>();
    deps.engines = std::make_unique<FakeEngines>(std::make_shared<FakeEngines::Script>());
    deps.settings = &settings;
    deps.progress = &progress;
    auto *reader = new QuranReaderScreen({1, 1}, &host, std::move(deps));
    host.show();
    reader->_onPageChanged(603);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000));
    // The gate receives the reader itself as its context, not the host that carries the scope.
    EXPECT_EQ(asked.first().first, reader);
    EXPECT_FALSE(asked.first().second.isEmpty());
    EXPECT_TRUE(backend.requestsTo("/api/khatma").isEmpty());
}
