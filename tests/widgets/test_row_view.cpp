#include "widgets/key_press.h"
#include "widgets/list_models.h"
#include "widgets/row_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

struct Item {
    int id = 0;
    QString text;
    bool operator==(const Item &) const = default;
};

// What a model told its views, one line a signal.
QStringList told(QAbstractItemModel &model, const std::function<void()> &change) {
    QStringList out;
    QObject context;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                     [&](const QModelIndex &a, const QModelIndex &b) {
                         out << QStringLiteral("changed %1-%2").arg(a.row()).arg(b.row());
                     });
    QObject::connect(
        &model, &QAbstractItemModel::rowsInserted, &context,
        [&](const QModelIndex &, int a, int b) { out << QStringLiteral("inserted %1-%2").arg(a).arg(b); });
    QObject::connect(
        &model, &QAbstractItemModel::rowsRemoved, &context,
        [&](const QModelIndex &, int a, int b) { out << QStringLiteral("removed %1-%2").arg(a).arg(b); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &context,
                     [&] { out << QStringLiteral("reset"); });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, &context,
                     [&] { out << QStringLiteral("layout"); });
    change();
    return out;
}

QList<Item> items(std::initializer_list<std::pair<int, const char *>> list) {
    QList<Item> out;
    for (const auto &[id, text] : list)
        out.append({id, QString::fromLatin1(text)});
    return out;
}

// Items 0 to n - 1, each its number as its text.
QList<Item> numbered(int n) {
    QList<Item> out;
    for (int id = 0; id < n; ++id)
        out.append({id, QString::number(id)});
    return out;
}

TEST(ItemListModel, TellsOnlyTheRowsThatDiffer) {
    const QList<Item> start = items({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    struct Case {
        const char *name;
        QList<Item> next;
        QStringList expected;
    };
    const QList<Case> cases{
        {"nothing changed", start, {}},
        {"one item changed", items({{1, "a"}, {2, "B"}, {3, "c"}, {4, "d"}}), {"changed 1-1"}},
        {"one added first", items({{0, "z"}, {1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}), {"inserted 0-0"}},
        {"one added in the middle",
         items({{1, "a"}, {2, "b"}, {9, "z"}, {3, "c"}, {4, "d"}}),
         {"inserted 2-2"}},
        {"one removed", items({{1, "a"}, {3, "c"}, {4, "d"}}), {"removed 1-1"}},
        {"the last removed", items({{1, "a"}, {2, "b"}, {3, "c"}}), {"removed 3-3"}},
        {"one replaced by another", items({{1, "a"}, {7, "x"}, {3, "c"}, {4, "d"}}), {"changed 1-1"}},
        {"two replaced by three",
         items({{1, "a"}, {7, "x"}, {8, "y"}, {9, "z"}, {4, "d"}}),
         {"changed 1-2", "inserted 3-3"}},
        {"all gone", {}, {"removed 0-3"}},
    };
    for (const Case &c : cases) {
        ItemListModel<Item> model;
        model.setItems(start);
        EXPECT_EQ(told(model, [&] { model.setItems(c.next); }), c.expected) << c.name;
        EXPECT_EQ(model.items(), c.next) << c.name;
    }
}

// The text kept for each item follows the items through every kind of change.
TEST(ItemListModel, KeepsEachItemsTextWithIt) {
    ItemListModel<Item> model;
    model.setTextOf([](const Item &i) { return i.text.toUpper(); });
    model.setItems(items({{1, "a"}, {2, "b"}}));
    model.setItems(items({{0, "z"}, {1, "a"}, {2, "c"}}));
    model.setItems(items({{0, "z"}, {2, "c"}, {3, "d"}}));
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.textAt(row);
    EXPECT_EQ(texts, QStringList({"Z", "C", "D"}));
}

TEST(FilterProxy, AFilterOrAnOrderIsOneLayoutChange) {
    ItemListModel<Item> model;
    model.setItems(numbered(1000));
    FilterProxy proxy;
    proxy.setSourceModel(&model);
    ASSERT_EQ(proxy.rowCount(), 1000);
    bool odd = false;
    EXPECT_EQ(told(proxy,
                   [&] {
                       proxy.setAccept([&](int row) { return !odd || model.at(row).id % 2 == 1; });
                       odd = true;
                       proxy.refresh();
                   })
                  .count(QStringLiteral("layout")),
              2);
    ASSERT_EQ(proxy.rowCount(), 500);
    proxy.setLess([&](int a, int b) { return model.at(a).id > model.at(b).id; });
    EXPECT_EQ(model.at(proxy.sourceRow(0)).id, 999);
    EXPECT_EQ(model.at(proxy.sourceRow(499)).id, 1);
    proxy.setLess({});
    EXPECT_EQ(model.at(proxy.sourceRow(0)).id, 1);
}

// A window: a field, the list, a button after it; every row a widget of
// two buttons, "first" and "second", 40 px high, named after its row.
struct ListWindow {
    QWidget window;
    QLineEdit *before = new QLineEdit(&window);
    RowView *view = new RowView(&window);
    QPushButton *after = new QPushButton(QStringLiteral("after"), &window);
    int made = 0;
    QStringList pressed;

    void show(QAbstractItemModel *model, const std::function<QString(int row)> &name) {
        KeyPress::install();
        view->setColumnMargins(QMargins(0, 0, 0, 0));
        view->setSpacing(10);
        view->setMaker([this, name](int row) {
            ++made;
            auto *w = new QWidget;
            w->setObjectName(name(row));
            w->setFixedHeight(40);
            auto *h = new QHBoxLayout(w);
            for (const char *control : {"first", "second"}) {
                auto *b = new QPushButton(QString::fromLatin1(control), w);
                b->setObjectName(QString::fromLatin1(control));
                QObject::connect(b, &QPushButton::clicked, w, [this, w, b] {
                    pressed << w->objectName() + QLatin1Char(' ') + b->objectName();
                });
                h->addWidget(b);
            }
            return w;
        });
        view->setModel(model);
        auto *v = new QVBoxLayout(&window);
        v->addWidget(before);
        v->addWidget(view, 1);
        v->addWidget(after);
        window.resize(300, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The focused control as "<row widget's name> <control>"; "list": the list itself.
    QString focused() const {
        QWidget *f = QApplication::focusWidget();
        if (!f)
            return QStringLiteral("none");
        if (f == before)
            return QStringLiteral("before");
        if (f == after)
            return QStringLiteral("after");
        if (f == view)
            return QStringLiteral("list");
        if (!view->isAncestorOf(f))
            return QStringLiteral("outside: ") + f->objectName();
        return f->parentWidget()->objectName() + QLatin1Char(' ') + f->objectName();
    }
};

class RowViewTest : public ::testing::Test, protected ListWindow {
  protected:
    int count = 0;
    PlaceListModel *model = nullptr;

    void open(int rows) {
        count = rows;
        model = new PlaceListModel([this] { return count; }, &window);
        show(model, [](int row) { return QStringLiteral("row %1").arg(row); });
    }
};

TEST_F(RowViewTest, MakesOnlyTheRowsInSight) {
    open(10000);
    const int inSight = int(view->rowWidgets().size());
    EXPECT_GE(inSight, 4);
    EXPECT_LE(inSight, 8);
    EXPECT_EQ(made, inSight);
    EXPECT_EQ(view->rowWidget(0)->objectName(), "row 0");
    EXPECT_FALSE(view->rowWidget(100));
    // Scrolled to the end: the last rows, and no more widgets than before.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    EXPECT_TRUE(view->rowWidget(9999));
    EXPECT_EQ(view->rowWidget(9999)->objectName(), "row 9999");
    EXPECT_FALSE(view->rowWidget(0));
    EXPECT_LE(view->rowWidgets().size(), inSight + 1);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 10000 * 50 - 10 - view->viewport()->height());
}

TEST_F(RowViewTest, AChangeTouchesItsRowOnly) {
    open(10000);
    QList<QPointer<QWidget>> shown;
    for (int row = 0; row < 4; ++row)
        shown << view->rowWidget(row);
    made = 0;
    model->rowChanged(2);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(view->rowWidget(1), shown[1]);
    EXPECT_NE(view->rowWidget(2), shown[2].data());
    // One added first: the rows shown move down a place and are kept.
    made = 0;
    ++count;
    model->rowsAdded(0);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(view->rowWidget(1), shown[0]);
    EXPECT_EQ(view->rowWidget(2), shown[1]);
    // One removed: those after it move up.
    made = 0;
    --count;
    model->rowsGone(1);
    EXPECT_EQ(view->rowWidget(1), shown[1]);
    EXPECT_LE(made, 1); // at most the row that came into sight at the bottom
    EXPECT_EQ(view->rowWidget(1)->geometry().top(), 50);
}

TEST_F(RowViewTest, TabWalksTheRowsInOrderPastTheOnesInSight) {
    open(12);
    before->setFocus(Qt::TabFocusReason);
    QStringList walked;
    for (int i = 0; i < 25; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << focused();
    }
    QStringList expected;
    for (int row = 0; row < 12; ++row)
        expected << QStringLiteral("row %1 first").arg(row) << QStringLiteral("row %1 second").arg(row);
    expected << "after";
    EXPECT_EQ(walked, expected);
    // The row reached is in sight.
    QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), "row 11 second");
    const QRect last(view->rowWidget(11)->mapTo(view->viewport(), QPoint()), view->rowWidget(11)->size());
    EXPECT_TRUE(view->viewport()->rect().contains(last));
    // Back up to the first row, scrolled back into sight, and out before the list.
    for (int i = 0; i < 23; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), "row 0 first");
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), "before");
}

TEST_F(RowViewTest, ReturnAndSpacePressAndTheKeyboardStaysThroughAChange) {
    open(30);
    before->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(focused(), "row 1 second");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(pressed, QStringList({"row 1 second", "row 1 second"}));
    // Its row made again: the same control of the new row.
    model->rowChanged(1);
    EXPECT_EQ(focused(), "row 1 second");
    // Its row removed: the same control of the row now in its place.
    --count;
    model->rowsGone(1);
    EXPECT_EQ(focused(), "row 2 second");
    EXPECT_EQ(view->rowOf(QApplication::focusWidget()), 1);
}

// A list of items (an id each) behind a filter and an order, its rows made
// with or without the items' ids as their keys; the keyboard on a control of
// a card. Whatever changes the list elsewhere, the keyboard stays inside it:
// on the same card when the item is still listed (brought into sight), else
// on the card now in its place, else (the list emptied) on the list itself.
TEST(RowViewKeyboard, StaysInTheListThroughANewOrderAFilterOrARemoval) {
    struct Case {
        const char *what;
        std::function<void(ItemListModel<Item> &, FilterProxy &, QString &filter)> change;
        // The focused control afterwards, with rows keyed by id and without
        // (no key, no item: the card now in its place); "list": the list itself.
        QString keyed, unkeyed;
    };
    const auto without = [](const ItemListModel<Item> &model, const std::function<bool(int id)> &drop) {
        QList<Item> kept;
        for (const Item &i : model.items())
            if (!drop(i.id))
                kept << i;
        return kept;
    };
    const QList<Case> cases{
        {"a new order carries it out of sight",
         [](ItemListModel<Item> &m, FilterProxy &p, QString &) {
             p.setLess([&m](int a, int b) { return m.at(a).id > m.at(b).id; });
         },
         "item 12 second", "item 295 second"},
        {"a filter let go brings rows back before it",
         [](ItemListModel<Item> &, FilterProxy &p, QString &filter) {
             filter.clear();
             p.refresh();
         },
         "item 12 second", "item 4 second"},
        {"a filter drops it",
         [](ItemListModel<Item> &, FilterProxy &p, QString &filter) {
             filter = QStringLiteral("0");
             p.refresh();
         },
         "item 40 second", "item 40 second"},
        {"a filter leaves nothing",
         [](ItemListModel<Item> &, FilterProxy &p, QString &filter) {
             filter = QStringLiteral("none");
             p.refresh();
         },
         "list", "list"},
        {"rows removed before it",
         [&without](ItemListModel<Item> &m, FilterProxy &, QString &) {
             m.setItems(without(m, [](int id) { return id < 10; }));
         },
         "item 12 second", "item 12 second"},
        {"rows removed after it",
         [&without](ItemListModel<Item> &m, FilterProxy &, QString &) {
             m.setItems(without(m, [](int id) { return id > 12; }));
         },
         "item 12 second", "item 12 second"},
    };
    for (const bool keyed : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (keyed ? ", rows keyed by id" : ", rows without keys"));
            ItemListModel<Item> model;
            model.setItems(numbered(300));
            FilterProxy proxy;
            proxy.setSourceModel(&model);
            // Starts filtered to the ids holding a 1 or a 2 (12 is the fifth row).
            QString filter = QStringLiteral("[12]");
            proxy.setAccept([&](int row) {
                return filter.isEmpty() || model.at(row).text.contains(QRegularExpression(filter));
            });
            proxy.refresh();
            const auto id = [&](int row) { return model.at(proxy.sourceRow(row)).id; };
            ListWindow w; // goes first, with the list that shows the model
            if (keyed)
                w.view->setRowKey([&](int row) { return QString::number(id(row)); });
            w.show(&proxy, [&](int row) { return QStringLiteral("item %1").arg(id(row)); });
            RowView *view = w.view;
            // By Tab to the second control of item 12's card.
            w.before->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 30 && w.focused() != QLatin1String("item 12 second"); ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(w.focused().toStdString(), "item 12 second");

            c.change(model, proxy, filter);
            EXPECT_EQ(w.focused().toStdString(), (keyed ? c.keyed : c.unkeyed).toStdString());
            QWidget *f = QApplication::focusWidget();
            if (f && f != view && view->isAncestorOf(f)) {
                const QRect seen(f->mapTo(view->viewport(), QPoint()), f->size());
                EXPECT_TRUE(view->viewport()->rect().intersects(seen))
                    << "the keyboard's card is out of sight";
            }
            // Tab goes on from there, still inside the list or just past it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_TRUE(QApplication::focusWidget() == w.after ||
                        view->isAncestorOf(QApplication::focusWidget()))
                << w.focused().toStdString();
        }
}

} // namespace
