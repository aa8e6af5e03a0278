#include "widgets/busy_indicator.h"
#include "widgets/list_screen.h"

#include <QApplication>
#include <QCoroFuture>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// A request the test answers when it likes: a list, or a failure (nullopt).
struct Request {
    QPromise<std::optional<QList<int>>> promise;
    bool delivered = false; // the answer reached the load
    Request() { promise.start(); }
    QCoro::Task<QList<int>> task() {
        const std::optional<QList<int>> answer = co_await promise.future();
        delivered = true;
        if (!answer)
            throw std::runtime_error("offline");
        co_return *answer;
    }
    void answer(std::optional<QList<int>> items) {
        promise.addResult(std::move(items));
        promise.finish();
    }
};

QCoro::Task<> settling(QFuture<void> f) {
    co_await f;
}
QCoro::Task<> failing(QFuture<void> f) {
    co_await f;
    throw std::runtime_error("refused");
}

class ListScreenTest : public ::testing::Test {
  protected:
    QWidget screen;
    ListLoad<int> list{&screen, [this](const int &n) {
                           auto *card = new QLabel(QString::number(n), &screen);
                           card->setObjectName(QStringLiteral("card"));
                           return card;
                       }};
    ListBody *body = nullptr;
    int reloads = 0;

    void make(const ListBody::Look &look) {
        auto *v = new QVBoxLayout(&screen);
        body = list.makeBody(look, [this] { ++reloads; });
        v->addWidget(body);
        screen.resize(420, 600);
        screen.show();
    }
    // The view the body shows: busy, error, empty or list.
    QString shown() const {
        if (body->findChild<BusyIndicator *>()->isVisible())
            return QStringLiteral("busy");
        for (const char *name : {"errorView", "emptyView"})
            if (body->findChild<QWidget *>(QLatin1String(name))->isVisible())
                return QString::fromLatin1(name).chopped(4);
        return QStringLiteral("list");
    }
    QStringList cards() const {
        QStringList out;
        for (QWidget *w : body->columnWidgets())
            if (auto *card = qobject_cast<QLabel *>(w); card && card->objectName() == QStringLiteral("card"))
                out << card->text();
        return out;
    }
};
} // namespace

// How each answer shows, with and without an empty text and a retry button.
TEST_F(ListScreenTest, EachAnswerShowsItsView) {
    struct Case {
        const char *name;
        std::optional<QList<int>> answer;
        bool emptyText, retry;
        QString view;
        QStringList cards;
    };
    const Case cases[] = {
        {"items", QList<int>{3, 1, 2}, true, true, "list", {"3", "1", "2"}},
        {"empty with its text", QList<int>{}, true, true, "empty", {}},
        {"empty without a text", QList<int>{}, false, true, "list", {}},
        {"failure with retry", std::nullopt, true, true, "error", {}},
        {"failure without retry", std::nullopt, true, false, "error", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        ListLoad<int> load(&host, [&host](const int &n) {
            auto *card = new QLabel(QString::number(n), &host);
            card->setObjectName(QStringLiteral("card"));
            return card;
        });
        ListBody::Look look;
        if (c.emptyText)
            look.emptyText = QStringLiteral("Nothing yet.");
        if (c.retry)
            look.retryText = QStringLiteral("Retry");
        auto *v = new QVBoxLayout(&host);
        ListBody *b = load.makeBody(look, [] {});
        v->addWidget(b);
        host.show();
        Request request;
        auto running = load.load(request.task());
        EXPECT_TRUE(b->findChild<BusyIndicator *>()->isVisible());
        EXPECT_TRUE(load.loading());
        request.answer(c.answer);
        QTRY_VERIFY(!load.loading());
        const bool error = c.view == "error";
        EXPECT_EQ(b->findChild<QWidget *>(QStringLiteral("errorView"))->isVisible(), error);
        EXPECT_EQ(b->findChild<QWidget *>(QStringLiteral("emptyView"))->isVisible(), c.view == "empty");
        EXPECT_EQ(b->errorText(), error ? QStringLiteral("offline") : QString());
        EXPECT_EQ(load.error().has_value(), error);
        QPushButton *retry = b->findChild<QPushButton *>(QStringLiteral("retryButton"));
        EXPECT_EQ(retry && retry->isVisible(), error && c.retry);
        QStringList shownCards;
        for (QWidget *w : b->columnWidgets())
            if (auto *label = qobject_cast<QLabel *>(w))
                shownCards << label->text();
        EXPECT_EQ(shownCards, c.cards);
        EXPECT_EQ(load.loaded().has_value(), !error);
    }
}

TEST_F(ListScreenTest, RetryButtonAndF5Reload) {
    ListBody::Look look;
    look.retryText = QStringLiteral("Retry");
    make(look);
    Request request;
    auto running = list.load(request.task());
    request.answer(std::nullopt);
    QTRY_COMPARE(shown(), QStringLiteral("error"));
    body->findChild<QPushButton *>(QStringLiteral("retryButton"))->click();
    EXPECT_EQ(reloads, 1);
    QTest::keyClick(body, Qt::Key_F5);
    EXPECT_EQ(reloads, 2);
}

// A refresh shows the ring, then the new items; a failed refresh keeps the
// last items for the screen but shows the failure, and the next one recovers.
TEST_F(ListScreenTest, RefreshReplacesKeepsAndRecovers) {
    make({});
    Request first;
    auto a = list.load(first.task());
    first.answer(QList<int>{1, 2});
    QTRY_COMPARE(cards(), QStringList({"1", "2"}));

    Request failed;
    auto b = list.load(failed.task());
    EXPECT_EQ(shown(), QStringLiteral("busy"));
    EXPECT_FALSE(list.loaded());
    failed.answer(std::nullopt);
    QTRY_COMPARE(shown(), QStringLiteral("error"));
    EXPECT_EQ(list.items(), QList<int>({1, 2}));
    EXPECT_FALSE(list.loaded());

    Request again;
    auto c = list.load(again.task());
    again.answer(QList<int>{4});
    QTRY_COMPARE(shown(), QStringLiteral("list"));
    EXPECT_EQ(cards(), QStringList({"4"}));
    EXPECT_FALSE(list.error());
}

// An older load answering after a newer one (a filter changed meanwhile) is dropped.
TEST_F(ListScreenTest, NewestLoadWins) {
    make({});
    int shows = 0;
    list.shown = [&shows] { ++shows; };
    QList<QList<int>> received;
    list.received = [&received](const QList<int> &items) { received << items; };
    Request older, newer;
    auto a = list.load(older.task());
    auto b = list.load(newer.task());
    newer.answer(QList<int>{7});
    QTRY_COMPARE(cards(), QStringList({"7"}));
    const int settled = shows;
    older.answer(QList<int>{1, 2, 3});
    QTRY_VERIFY(older.delivered);
    EXPECT_EQ(cards(), QStringList({"7"}));
    EXPECT_EQ(list.loaded(), QList<int>({7}));
    EXPECT_EQ(shows, settled);
    EXPECT_EQ(received, QList<QList<int>>({{7}}));
}

// A change of an item: a success reloads the list, a failure tells its text and does not.
TEST_F(ListScreenTest, ChangeReloadsOrTellsItsFailure) {
    make({});
    int reloaded = 0;
    auto reload = [&reloaded]() -> QCoro::Task<> {
        ++reloaded;
        co_return;
    };
    QPromise<void> ok;
    ok.start();
    auto success = Kit::runChange(&screen, settling(ok.future()), reload);
    ok.finish();
    QTRY_COMPARE(reloaded, 1);

    QPromise<void> refused;
    refused.start();
    auto failure = Kit::runChange(&screen, failing(refused.future()), reload);
    refused.finish();
    QTRY_VERIFY(screen.findChild<QLabel *>(QStringLiteral("snackBar")) &&
                screen.findChild<QLabel *>(QStringLiteral("snackBar"))->text() == QStringLiteral("refused"));
    EXPECT_EQ(reloaded, 1);
}

// What stands above and below the cards keeps its place around them; with
// something around, an empty list says so in place of the cards.
TEST_F(ListScreenTest, AboveAndBelowFrameTheCardsOrTheEmptyText) {
    struct Case {
        const char *name;
        QList<int> items;
        bool above, below;
        QString view;
        QStringList column;
    };
    const Case cases[] = {
        {"cards between", {1, 2}, true, true, "list", {"above", "1", "2", "below"}},
        {"empty under a heading", {}, true, false, "list", {"above", "Nothing yet."}},
        {"empty over a footer", {}, false, true, "list", {"Nothing yet.", "below"}},
        {"empty alone", {}, false, false, "empty", {}},
    };
    ListBody::Look look;
    look.emptyText = QStringLiteral("Nothing yet.");
    make(look);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto label = [this](const char *text) { return QList<QWidget *>{new QLabel(text, &screen)}; };
        list.above = c.above ? std::function<QList<QWidget *>()>([=] { return label("above"); }) : nullptr;
        list.below = c.below ? std::function<QList<QWidget *>()>([=] { return label("below"); }) : nullptr;
        Request request;
        auto running = list.load(request.task());
        request.answer(c.items);
        QTRY_VERIFY(!list.loading());
        EXPECT_EQ(shown(), c.view);
        QStringList column;
        for (QWidget *w : body->columnWidgets())
            if (auto *l = qobject_cast<QLabel *>(w))
                column << l->text();
        if (c.view == "list")
            EXPECT_EQ(column, c.column);
    }
}

// The shared offline view as the failure, and the empty state with its
// title and action: their buttons reach the screen.
TEST_F(ListScreenTest, OfflineFailureAndEmptyStateActOnTheirButtons) {
    ListBody::Look look;
    look.offline = true;
    look.emptyGlyph = 0xf086;
    look.emptyTitle = QStringLiteral("No messages yet");
    look.emptyText = QStringLiteral("Write to us.");
    look.emptyActionText = QStringLiteral("Start");
    int started = 0;
    look.emptyAction = [&started] { ++started; };
    make(look);
    Request failed;
    auto a = list.load(failed.task());
    failed.answer(std::nullopt);
    QTRY_COMPARE(shown(), QStringLiteral("error"));
    EXPECT_EQ(body->errorText(), QStringLiteral("offline"));
    auto *errorView = body->findChild<QWidget *>(QStringLiteral("errorView"));
    EXPECT_EQ(errorView->findChild<QLabel *>(QStringLiteral("offlineMessage"))->text(),
              QStringLiteral("offline"));
    errorView->findChild<QPushButton *>(QStringLiteral("offlineRetry"))->click();
    EXPECT_EQ(reloads, 1);

    Request empty;
    auto b = list.load(empty.task());
    empty.answer(QList<int>{});
    QTRY_COMPARE(shown(), QStringLiteral("empty"));
    auto *emptyView = body->findChild<QWidget *>(QStringLiteral("emptyView"));
    QStringList texts;
    for (const char *name : {"stateTitle", "stateMessage"})
        texts << emptyView->findChild<QLabel *>(QLatin1String(name))->text();
    EXPECT_EQ(texts, QStringList({"No messages yet", "Write to us."}));
    auto *action = emptyView->findChild<QPushButton *>(QStringLiteral("stateAction"));
    ASSERT_TRUE(action && action->isVisible());
    action->click();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(reloads, 1);
}

// F5 reaches the list from anywhere on the screen once it asks for it, and
// starts nothing while a load runs.
TEST_F(ListScreenTest, F5FromTheWholeScreenButNotWhileLoading) {
    make({});
    auto *elsewhere = new QPushButton(QStringLiteral("action"), &screen);
    elsewhere->show();
    QTest::keyClick(elsewhere, Qt::Key_F5);
    EXPECT_EQ(reloads, 0);
    body->reloadOnF5Within(&screen);
    Request request;
    auto running = list.load(request.task());
    QTest::keyClick(elsewhere, Qt::Key_F5);
    QTest::keyClick(body, Qt::Key_F5);
    EXPECT_EQ(reloads, 0);
    request.answer(QList<int>{1});
    QTRY_COMPARE(shown(), QStringLiteral("list"));
    QTest::keyClick(elsewhere, Qt::Key_F5);
    EXPECT_EQ(reloads, 1);
    QTest::keyClick(&screen, Qt::Key_F5);
    EXPECT_EQ(reloads, 2);
}

// An item changed in place is shown at once, without a load.
TEST_F(ListScreenTest, EditShowsTheChangeAtOnce) {
    make({});
    Request request;
    auto running = list.load(request.task());
    request.answer(QList<int>{1, 2});
    QTRY_COMPARE(shown(), QStringLiteral("list"));
    list.edit([](QList<int> &items) { items[0] = 1000; });
    EXPECT_EQ(cards(), QStringList({"1000", "2"}));
    EXPECT_EQ(list.items(), QList<int>({1000, 2}));
}

// An edit makes again only the card it changed; show() makes those in sight
// again, as a card may show what the screen keeps beside the items.
TEST(ListLoadCards, EditTouchesItsCardAndShowRedrawsThoseInSight) {
    QWidget screen;
    QString mark;
    ListLoad<int> list(&screen, [&](const int &n) {
        auto *card = new QLabel(QString::number(n) + mark);
        card->setObjectName(QStringLiteral("card"));
        return card;
    });
    auto *v = new QVBoxLayout(&screen);
    ListBody *body = list.makeBody({}, [] {});
    v->addWidget(body);
    screen.resize(420, 600);
    screen.show();
    Request request;
    auto running = list.load(request.task());
    request.answer(QList<int>{1, 2, 3});
    QTRY_VERIFY(!list.loading());
    const auto texts = [&] {
        QStringList out;
        for (QWidget *w : body->columnWidgets())
            out << static_cast<QLabel *>(w)->text();
        return out;
    };
    QPointer<QWidget> first = body->rows()->rowWidget(0);
    mark = QStringLiteral("*");
    list.edit([](QList<int> &items) { items[1] = 20; });
    EXPECT_EQ(texts(), QStringList({"1", "20*", "3"}));
    EXPECT_EQ(body->rows()->rowWidget(0), first.data());
    list.show();
    EXPECT_EQ(texts(), QStringList({"1*", "20*", "3*"}));
}
