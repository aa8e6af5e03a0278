#include "widgets/list_models.h"

FilterProxy::FilterProxy(QObject *parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
}

void FilterProxy::setAccept(Accept accept) {
    m_accept = std::move(accept);
    refresh();
}

void FilterProxy::setLess(Less less) {
    m_less = std::move(less);
    if (m_less && sortColumn() < 0)
        sort(0);
    else if (!m_less && sortColumn() >= 0)
        sort(-1);
    refresh();
}

void FilterProxy::refresh() {
    // invalidate() drops the mapping and announces one layout change;
    // invalidateFilter() would announce every row that comes or goes.
    invalidate();
}

int FilterProxy::sourceRow(int row) const {
    return mapToSource(index(row, 0)).row();
}

bool FilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    return !m_accept || m_accept(sourceRow);
}

bool FilterProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const {
    return m_less ? m_less(left.row(), right.row()) : left.row() < right.row();
}

PlaceListModel::PlaceListModel(std::function<int()> count, QObject *parent)
    : QAbstractListModel(parent), m_count(std::move(count)), m_shown(m_count()) {}

int PlaceListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_shown;
}

void PlaceListModel::rowChanged(int row) {
    if (m_count() != m_shown || row < 0 || row >= m_shown)
        return allChanged();
    emit dataChanged(index(row), index(row));
}

void PlaceListModel::rowsAdded(int first, int count) {
    if (m_count() != m_shown + count || first < 0 || first > m_shown)
        return allChanged();
    beginInsertRows({}, first, first + count - 1);
    m_shown += count;
    endInsertRows();
}

void PlaceListModel::rowsGone(int first, int count) {
    if (m_count() != m_shown - count || first < 0 || first + count > m_shown)
        return allChanged();
    beginRemoveRows({}, first, first + count - 1);
    m_shown -= count;
    endRemoveRows();
}

void PlaceListModel::allChanged() {
    beginResetModel();
    m_shown = m_count();
    endResetModel();
}
