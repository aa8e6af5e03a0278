#include "widgets/filter_keys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>

namespace FilterKeys {
bool typeOn(QLineEdit *field, QKeyEvent *key);
}

namespace {
// Typed text, not a key that moves or presses.
bool isTyping(const QKeyEvent *e) {
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = e->text();
    return !text.isEmpty() && text.at(0).isPrint() && e->key() != Qt::Key_Space;
}

bool isEditing(const QKeyEvent *e) {
    return isTyping(e) || e->key() == Qt::Key_Backspace;
}

void showRow(QWidget *row) {
    for (QWidget *w = row->parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            scroll->ensureWidgetVisible(row, 0, 8);
            return;
        }
}

void typeInto(QLineEdit *field, QKeyEvent *e) {
    field->setFocus(Qt::OtherFocusReason);
    QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), e->count());
    QCoreApplication::sendEvent(field, &copy);
}

class RowKeys : public QObject {
  public:
    RowKeys(QLineEdit *field, std::function<QList<QWidget *>()> rows, std::function<void(QWidget *)> take)
        : QObject(field), m_field(field), m_rows(std::move(rows)), m_take(std::move(take)) {
        field->installEventFilter(this);
        shownRows();
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(e);
        const QList<QWidget *> rows = shownRows();
        if (watched == m_field) {
            if (rows.isEmpty())
                return false;
            if (key->key() == Qt::Key_Down) {
                go(rows.first());
                return true;
            }
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_take) {
                m_take(rows.first());
                return true;
            }
            return false;
        }
        auto *row = static_cast<QWidget *>(watched);
        const int at = int(rows.indexOf(row));
        if (at < 0)
            return false;
        if (key->key() == Qt::Key_Down) {
            if (at + 1 < rows.size())
                go(rows.at(at + 1));
            return true;
        }
        if (key->key() == Qt::Key_Up) {
            if (at > 0)
                go(rows.at(at - 1));
            else
                m_field->setFocus(Qt::TabFocusReason);
            return true;
        }
        return FilterKeys::typeOn(m_field, key);
    }

  private:
    QList<QWidget *> shownRows() {
        QList<QWidget *> out;
        for (QWidget *row : m_rows ? m_rows() : QList<QWidget *>()) {
            if (!row)
                continue;
            if (!row->property("filterKeys").toBool()) {
                row->setProperty("filterKeys", true);
                row->installEventFilter(this);
            }
            if (row->isVisibleTo(row->window()))
                out << row;
        }
        return out;
    }

    static void go(QWidget *row) {
        row->setFocus(Qt::TabFocusReason); // with the ring, as Tab would
        showRow(row);
    }

    QLineEdit *m_field;
    std::function<QList<QWidget *>()> m_rows;
    std::function<void(QWidget *)> m_take;
};

class ListKeys : public QObject {
  public:
    ListKeys(QLineEdit *field, QListWidget *list) : QObject(field), m_field(field), m_list(list) {
        field->installEventFilter(this);
        list->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() != QEvent::KeyPress || !m_list)
            return false;
        auto *key = static_cast<QKeyEvent *>(e);
        const int first = nextShown(-1, 1);
        if (watched == m_field) {
            if (first < 0)
                return false;
            if (key->key() == Qt::Key_Down) {
                const int row = shownOr(m_list->currentRow(), first);
                m_list->setCurrentRow(row);
                m_list->scrollToItem(m_list->item(row));
                m_list->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                emit m_list->itemActivated(m_list->item(first));
                return true;
            }
            return false;
        }
        if (watched != m_list)
            return false;
        if (key->key() == Qt::Key_Up && m_list->currentRow() == first) {
            m_field->setFocus(Qt::TabFocusReason);
            return true;
        }
        return FilterKeys::typeOn(m_field, key);
    }

  private:
    int nextShown(int from, int step) const {
        for (int i = from + step; i >= 0 && i < m_list->count(); i += step)
            if (!m_list->item(i)->isHidden())
                return i;
        return -1;
    }
    int shownOr(int row, int fallback) const {
        return row >= 0 && row < m_list->count() && !m_list->item(row)->isHidden() ? row : fallback;
    }

    QLineEdit *m_field;
    QPointer<QListWidget> m_list;
};
} // namespace

namespace FilterKeys {

void attach(QLineEdit *field, std::function<QList<QWidget *>()> rows, std::function<void(QWidget *)> take) {
    if (field)
        new RowKeys(field, std::move(rows), std::move(take));
}

void attach(QLineEdit *field, QListWidget *list) {
    if (field && list)
        new ListKeys(field, list);
}

bool typeOn(QLineEdit *field, QKeyEvent *key) {
    if (!field || !isEditing(key))
        return false;
    typeInto(field, key);
    return true;
}

} // namespace FilterKeys
