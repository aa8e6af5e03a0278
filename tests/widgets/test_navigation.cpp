// Ways back from a pushed page: its back control, the back keys and the
// mouse's back button, and where the keyboard focus goes afterwards.
#include "widgets/feature_screens.h"
#include "widgets/glyph_icons.h"
#include "widgets/root_navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A screen with a text field and a button, as most pages have.
QWidget *makePage(const QString &name) {
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *col = new QVBoxLayout(page);
    auto *field = new QLineEdit(page);
    field->setObjectName(QStringLiteral("field"));
    field->setText(QStringLiteral("abc"));
    auto *button = new QPushButton(QStringLiteral("ok"), page);
    button->setObjectName(QStringLiteral("button"));
    col->addWidget(field);
    col->addWidget(button);
    col->addStretch();
    return page;
}

// A page that uses Escape itself (closing something of its own).
class EscapeEater : public QWidget {
  public:
    int eaten = 0;

  protected:
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Escape) {
            ++eaten;
            return;
        }
        QWidget::keyPressEvent(e);
    }
};

class NavigationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        nav = new RootNavigator(&window);
        window.setCentralWidget(nav);
        home = makePage(QStringLiteral("home"));
        nav->push(home);
        window.resize(800, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget *child(QWidget *page, const char *name) {
        return page->findChild<QWidget *>(QString::fromLatin1(name));
    }

    QMainWindow window;
    RootNavigator *nav = nullptr;
    QWidget *home = nullptr;
};

TEST_F(NavigationTest, EveryPushedPageShowsAWayBackAndTheFirstNone) {
    EXPECT_EQ(home->findChild<QAbstractButton *>(QStringLiteral("backButton")), nullptr);

    // A page without a back control gets one over its top corner, at the start of the reading direction.
    QWidget *bare = makePage(QStringLiteral("bare"));
    bare->setLayoutDirection(Qt::RightToLeft);
    nav->push(bare);
    auto *overlay = bare->findChild<QAbstractButton *>(QStringLiteral("backButton"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_GT(overlay->x(), bare->width() / 2);
    EXPECT_LT(overlay->y(), 20);
    // It covers nothing of the page: the page's content starts below it.
    for (const char *name : {"field", "button"})
        EXPECT_FALSE(child(bare, name)->geometry().intersects(overlay->geometry())) << name;
    QTest::mouseClick(overlay, Qt::LeftButton);
    EXPECT_EQ(nav->top(), home);

    // A page whose own back control waits for the navigator gets it shown and working.
    QWidget *marked = makePage(QStringLiteral("marked"));
    auto *own = new QPushButton(marked);
    RootNavigator::markNavigatorBack(own);
    own->hide();
    nav->push(marked);
    EXPECT_TRUE(own->isVisible());
    EXPECT_EQ(marked->findChildren<QAbstractButton *>(QStringLiteral("backButton")).size(), 1);
    QTest::mouseClick(own, Qt::LeftButton);
    EXPECT_EQ(nav->top(), home);

    // A framed page keeps only its frame's back: a waiting one inside it stays hidden.
    QWidget *framed = makePage(QStringLiteral("framed"));
    auto *frameBack = new QPushButton(framed);
    frameBack->setObjectName(QStringLiteral("backButton"));
    auto *inner = new QPushButton(framed);
    RootNavigator::markNavigatorBack(inner);
    inner->hide();
    nav->push(framed);
    EXPECT_TRUE(frameBack->isVisible());
    EXPECT_FALSE(inner->isVisible());
}

TEST_F(NavigationTest, BackKeysAndTheMouseBackButtonCloseThePageAndGiveTheFocusBack) {
    enum Way { Escape, AltLeft, Backspace, MouseBack };
    for (Way way : {Escape, AltLeft, Backspace, MouseBack}) {
        QWidget *button = child(home, "button");
        button->setFocus();
        QWidget *page = makePage(QStringLiteral("page"));
        nav->push(page);
        QWidget *inside = child(page, "button");
        inside->setFocus();
        ASSERT_TRUE(inside->hasFocus());
        switch (way) {
        case Escape:
            QTest::keyClick(inside, Qt::Key_Escape);
            break;
        case AltLeft:
            QTest::keyClick(inside, Qt::Key_Left, Qt::AltModifier);
            break;
        case Backspace:
            QTest::keyClick(inside, Qt::Key_Backspace);
            break;
        case MouseBack:
            QTest::mouseClick(child(page, "field"), Qt::BackButton);
            break;
        }
        EXPECT_EQ(nav->top(), home) << "way " << way;
        EXPECT_TRUE(button->hasFocus()) << "way " << way;
    }
    // On the first page there is nothing to go back to.
    QTest::keyClick(child(home, "button"), Qt::Key_Escape);
    EXPECT_EQ(nav->top(), home);
    EXPECT_EQ(nav->count(), 1);
}

// A page whose keyboard home is its field (a search) has it as soon as it is
// pushed: keys typed right after the one that opened it are not lost.
TEST_F(NavigationTest, APageWithAFocusProxyTakesTheKeysTypedRightAfterItOpens) {
    child(home, "button")->setFocus();
    // A control before the field, as a title bar's back button is.
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->addWidget(new QPushButton(QStringLiteral("back"), page));
    auto *field = new QLineEdit(page);
    col->addWidget(field);
    page->setFocusProxy(field);
    nav->push(page);
    // No turn of the event loop between the push and the typing.
    QTest::keyClicks(QApplication::focusWidget(), "kawthar");
    EXPECT_EQ(field->text(), "kawthar");

    // Opened by its key, inside the frame and the host it is pushed in.
    nav->pop();
    child(home, "button")->setFocus();
    QLineEdit *registered = nullptr;
    FeatureScreens::add(
        {{.key = "typed_search", .icon = Fa::Search, .title = {"بحث", "Search"}, .build = [&](bool) {
              auto *screen = new QWidget;
              auto *col = new QVBoxLayout(screen);
              col->addWidget(new QPushButton(QStringLiteral("voice"), screen));
              registered = new QLineEdit(screen);
              col->addWidget(registered);
              screen->setFocusProxy(registered);
              return screen;
          }}});
    FeatureScreens::open(home, "typed_search");
    ASSERT_NE(registered, nullptr);
    QTest::keyClicks(QApplication::focusWidget(), "kawthar");
    EXPECT_EQ(registered->text(), "kawthar");
    FeatureScreens::remove("typed_search");
}

// The page below was built again while another lay over it (a setting
// changed there): back gives the keyboard to its control of the same name.
TEST_F(NavigationTest, BackFindsTheControlAgainInAPageBuiltAnew) {
    child(home, "button")->setFocus();
    nav->push(makePage(QStringLiteral("page")));
    delete child(home, "button");
    auto *again = new QPushButton(QStringLiteral("ok"), home);
    again->setObjectName(QStringLiteral("button"));
    home->layout()->addWidget(again);
    nav->pop();
    EXPECT_TRUE(again->hasFocus());
}

TEST_F(NavigationTest, KeysThePageUsesItselfDoNotGoBack) {
    QWidget *page = makePage(QStringLiteral("page"));
    nav->push(page);
    // Backspace in a text field deletes.
    auto *field = static_cast<QLineEdit *>(child(page, "field"));
    field->setFocus();
    field->end(false);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_EQ(nav->top(), page);
    // A widget that takes Escape for itself keeps the page open.
    auto *eater = new EscapeEater;
    eater->setFocusPolicy(Qt::StrongFocus);
    page->layout()->addWidget(eater);
    eater->setFocus();
    QTest::keyClick(eater, Qt::Key_Escape);
    EXPECT_EQ(eater->eaten, 1);
    EXPECT_EQ(nav->top(), page);
}

TEST_F(NavigationTest, ASheetOverThePageClosesBeforeThePage) {
    QWidget *page = makePage(QStringLiteral("page"));
    nav->push(page);
    // A sheet drawn over the whole window that closes on Escape.
    struct Sheet : QWidget {
        using QWidget::QWidget;
        void keyPressEvent(QKeyEvent *e) override {
            if (e->key() == Qt::Key_Escape)
                close();
        }
    };
    auto *sheet = new Sheet(&window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setGeometry(window.rect());
    sheet->show();
    sheet->raise();
    QPointer<QWidget> alive(sheet);
    QTest::mouseClick(sheet, Qt::BackButton, {}, QPoint(10, 10));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive && alive->isVisible());
    EXPECT_EQ(nav->top(), page);
    QTest::mouseClick(child(page, "button"), Qt::BackButton);
    EXPECT_EQ(nav->top(), home);
}

} // namespace
