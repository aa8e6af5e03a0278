#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <algorithm>
#include <functional>

// The items of a list as a model of one column. setItems takes the new list
// whole and tells the views only what differs from the one held (a row
// changed, rows added or removed), so a view touches the rows a change
// touched, whatever the count.
template <class T> class ItemListModel : public QAbstractListModel {
  public:
    // equal: nothing of the item changed (by default its ==, where it has
    // one; without either, every item counts as changed).
    using Equal = std::function<bool(const T &, const T &)>;
    explicit ItemListModel(Equal equal = {}, QObject *parent = nullptr)
        : QAbstractListModel(parent), m_equal(std::move(equal)) {}

    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(m_items.size());
    }
    QVariant data(const QModelIndex &, int) const override { return {}; }

    const QList<T> &items() const { return m_items; }
    const T &at(int row) const { return m_items.at(row); }

    // A text kept for each item, worked out when the item comes or changes
    // (the folded words a search looks in), not on every keystroke.
    void setTextOf(std::function<QString(const T &)> textOf) {
        m_textOf = std::move(textOf);
        m_texts.clear();
        for (const T &item : std::as_const(m_items))
            m_texts.append(m_textOf ? m_textOf(item) : QString());
    }
    const QString &textAt(int row) const { return m_texts.at(row); }

    // Tells the views a row changed though its item did not (its card shows
    // what the screen keeps beside the items).
    void touch(int row) { emit dataChanged(index(row), index(row)); }

    // What lies between the equal start and the equal end of the two lists
    // is told as rows changed in place, then rows added or removed at the
    // end of that stretch: a view keeps its place and makes again only
    // those rows it shows.
    void setItems(const QList<T> &items) {
        const qsizetype oldSize = m_items.size(), newSize = items.size();
        qsizetype head = 0;
        while (head < oldSize && head < newSize && equal(m_items[head], items[head]))
            ++head;
        qsizetype tail = 0;
        while (tail < oldSize - head && tail < newSize - head &&
               equal(m_items[oldSize - 1 - tail], items[newSize - 1 - tail]))
            ++tail;
        const qsizetype oldMid = oldSize - head - tail, newMid = newSize - head - tail;
        const qsizetype both = std::min(oldMid, newMid);
        if (both > 0) {
            for (qsizetype i = 0; i < both; ++i) {
                m_items[head + i] = items[head + i];
                m_texts[head + i] = textOf(items[head + i]);
            }
            emit dataChanged(index(int(head)), index(int(head + both - 1)));
        }
        if (oldMid > both) {
            beginRemoveRows({}, int(head + both), int(head + oldMid - 1));
            m_items.remove(head + both, oldMid - both);
            m_texts.remove(head + both, oldMid - both);
            endRemoveRows();
        } else if (newMid > both) {
            beginInsertRows({}, int(head + both), int(head + newMid - 1));
            m_items.insert(head + both, newMid - both, T());
            m_texts.insert(head + both, newMid - both, QString());
            for (qsizetype i = both; i < newMid; ++i) {
                m_items[head + i] = items[head + i];
                m_texts[head + i] = textOf(items[head + i]);
            }
            endInsertRows();
        }
    }

  private:
    QString textOf(const T &item) const { return m_textOf ? m_textOf(item) : QString(); }
    bool equal(const T &a, const T &b) const {
        if (m_equal)
            return m_equal(a, b);
        if constexpr (requires { a == b; })
            return a == b;
        else
            return false;
    }

    QList<T> m_items;
    QList<QString> m_texts;
    Equal m_equal;
    std::function<QString(const T &)> m_textOf;
};

// A filter and an order over a list model, given as functions of the
// source rows. Changing either works the whole list out once (one layout
// change for the views), not a signal per row that comes or goes.
class FilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    using Accept = std::function<bool(int sourceRow)>;
    using Less = std::function<bool(int sourceLeft, int sourceRight)>;
    explicit FilterProxy(QObject *parent = nullptr);

    // No filter: every row; no order: the source's.
    void setAccept(Accept accept);
    void setLess(Less less);
    // Works the rows out again (the filter's or the order's terms changed).
    void refresh();
    // The source row of a row shown.
    int sourceRow(int row) const;

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

  private:
    Accept m_accept;
    Less m_less;
};

// A list model over a store that is read by place (entry i of n): the store
// changes first, then the model tells the views which rows it changed.
class PlaceListModel : public QAbstractListModel {
  public:
    explicit PlaceListModel(std::function<int()> count, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &, int) const override { return {}; }

    void rowChanged(int row);
    // Rows [first, first + count) came, or went.
    void rowsAdded(int first, int count = 1);
    void rowsGone(int first, int count = 1);
    // Anything else (the store was read again).
    void allChanged();

  private:
    std::function<int()> m_count;
    int m_shown = 0; // the count the views know
};
