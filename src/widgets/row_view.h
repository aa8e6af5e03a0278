#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QMap>
#include <QMargins>
#include <QPointer>
#include <functional>
#include <vector>

class QAbstractItemModel;

// A scrolling column of cards over a list model that makes widgets only for
// the rows in sight: a change touches its row, a filter or a new order
// makes the few rows then in sight, and memory does not grow with the list.
// Each row is a widget of the feature's own (a card with its buttons) made
// by the maker when the row comes into sight and dropped when it leaves;
// rows keep their height for the column's width, and a view out of sight (a
// tab behind another) makes none until it shows. The keyboard goes through
// the rows in order: Tab enters the first row in sight, walks its controls,
// and goes on to the next row (scrolled into sight) until the list ends.
class RowView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    // Makes the widget of a row of the model (the view becomes its parent).
    using Maker = std::function<QWidget *(int row)>;
    explicit RowView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return m_model; }
    void setMaker(Maker maker);
    // What a row shows, as a key that stays with its item (an id): a new
    // filter or order then keeps the widgets of the items still in sight
    // instead of making them again. Their content changes only with a row
    // changed in the model, which makes the row again.
    void setRowKey(std::function<QString(int row)> key);
    // Around the column, between its rows, and how wide it grows at most
    // (it stays centred); a change lays the rows out again.
    void setColumnMargins(const QMargins &margins);
    void setSpacing(int spacing);
    void setMaxColumnWidth(int width);

    // What stands above the rows and below them in the same column (a
    // heading, a panel; none by default): the view takes them, and drops
    // the ones they replace.
    void setHeader(QWidget *header);
    void setFooter(QWidget *footer);
    QWidget *header() const { return m_header; }
    QWidget *footer() const { return m_footer; }

    // The widget of a row, none while the row is out of sight.
    QWidget *rowWidget(int row) const;
    // The rows' widgets there are, in the order of the rows.
    QList<QWidget *> rowWidgets() const;
    // The row whose widget holds w (or is w), -1 for none.
    int rowOf(const QWidget *w) const;
    // Scrolls the row into sight and answers its widget.
    QWidget *showRow(int row);
    // Makes the widgets there are again (the language changed).
    void remakeRows();

  protected:
    bool viewportEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *e) override;

  private:
    void reset();
    void inserted(int first, int last);
    void aboutToRemove(int first, int last);
    void removed(int first, int last);
    void changed(int first, int last);
    // Places the rows in sight, making and dropping widgets as needed.
    void layoutRows();
    void dropWidget(QWidget *w);
    // The header or the footer: the one it held goes, the new one stands above or below the rows.
    void setEdge(QPointer<QWidget> &slot, QWidget *widget);
    QWidget *make(int row);
    int measure(QWidget *w) const;
    void updateTops();
    int topOf(int row);
    int rowAtY(int y);
    QRect columnRect() const;
    void chainTabs();
    // The Tab stops of a row's widget, in the window's order.
    QList<QWidget *> stopsOf(QWidget *rowWidget) const;
    QWidget *focusedRowWidget() const;
    // Notes the control of a row in [first, last] (any row: first < 0) that
    // holds the keyboard while rows are made again, and gives the keyboard
    // to the control of its name in the row that then stands there.
    void holdFocus(int first, int last);
    void giveFocusBack();
    struct Held {
        int row = -1;
        QString name;
        bool ring = false;
    };
    Held m_held;

    // The height the header takes with the spacing after it.
    int headerSpace() const;
    void placeEnds(int scroll);

    QPointer<QAbstractItemModel> m_model;
    QPointer<QWidget> m_header, m_footer;
    int m_headerHeight = 0, m_footerHeight = 0;
    Maker m_maker;
    QMargins m_margins{16, 4, 16, 16};
    int m_spacing = 12;
    int m_maxWidth = 0;
    QMap<int, QWidget *> m_rows; // row -> its widget
    std::function<QString(int)> m_key;
    QHash<QWidget *, QString> m_keyOf;
    QHash<QString, QWidget *> m_spare; // kept through a reset, for their rows
    std::vector<int> m_heights;        // -1: not measured yet
    std::vector<int> m_tops;           // m_tops[r]: top of row r from the column's top
    bool m_topsDirty = true;
    int m_estimate = 80;
    int m_measuredWidth = -1;
    bool m_laying = false;
    QList<QWidget *> m_chained;
};
