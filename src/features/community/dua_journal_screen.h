#pragma once

#include "core/community/dua_journal.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class PlaceListModel;
class QPushButton;
class QStackedLayout;
class RowView;

// The private du'a journal: write, mark answered, delete with undo.
class DuaJournalScreen : public QWidget {
    Q_OBJECT
  public:
    explicit DuaJournalScreen(QWidget *parent = nullptr);

    DuaJournal &journal() { return m_journal; }
    QPushButton *addButton() const { return m_fab; }
    RowView *list() const { return m_view; }
    QCoro::Task<> _add();
    // What the add dialog's save does with the text; false for a blank one.
    bool addEntry(const QString &text);
    void _toggle(int index);
    void _delete(int index);
    // The add dialog: the typed text, none when cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> askText(QWidget *context);

  private:
    // The card of the entry shown at index.
    QWidget *card(int index);
    // The hint for an empty journal, else the list.
    void showState();

    DuaJournal m_journal;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_hint = nullptr;
    PlaceListModel *m_model = nullptr;
    RowView *m_view = nullptr;
    QPushButton *m_fab = nullptr;
};
