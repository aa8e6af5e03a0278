#include "features/onboarding/page_view.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {
TEST(PageView, DragsTurnPagesInTheReadingDirection) {
    struct {
        const char *name;
        Qt::LayoutDirection direction;
        int dx;
        int expected;
    } cases[] = {
        {"ltr: drag left goes forward", Qt::LeftToRight, -150, 1},
        {"ltr: drag right stays on the first page", Qt::LeftToRight, 150, 0},
        {"rtl: drag right goes forward", Qt::RightToLeft, 150, 1},
        {"rtl: drag left stays on the first page", Qt::RightToLeft, -150, 0},
        {"short drag snaps back", Qt::LeftToRight, -40, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PageView view;
        view.setLayoutDirection(c.direction);
        view.resize(400, 300);
        for (int i = 0; i < 3; ++i)
            view.addPage(new QWidget);
        view.show();
        QList<int> changes;
        QObject::connect(&view, &PageView::pageChanged, [&](int p) { changes << p; });
        const QPoint start(200, 150);
        QTest::mousePress(&view, Qt::LeftButton, {}, start);
        QTest::mouseMove(&view, start + QPoint(c.dx / 2, 0));
        QTest::mouseMove(&view, start + QPoint(c.dx, 0));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, start + QPoint(c.dx, 0));
        // The snap animation ends with the page filling the view.
        const auto pages = view.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return pages.at(c.expected)->geometry() == QRect(0, 0, 400, 300); }, 5000));
        EXPECT_EQ(view.currentPage(), c.expected);
        if (c.expected)
            EXPECT_EQ(changes.last(), c.expected);
    }
}

TEST(PageView, AnimateToPageClampsAndReports) {
    PageView view;
    view.resize(300, 200);
    for (int i = 0; i < 3; ++i)
        view.addPage(new QWidget);
    QList<int> changes;
    QObject::connect(&view, &PageView::pageChanged, [&](int p) { changes << p; });
    view.animateToPage(7, 0);
    EXPECT_EQ(view.currentPage(), 2);
    view.animateToPage(-3, 0);
    EXPECT_EQ(view.currentPage(), 0);
    EXPECT_EQ(changes, (QList<int>{2, 0}));
}
} // namespace
