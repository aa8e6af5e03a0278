#pragma once

#include "core/community/dua_journal.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// The private du'a journal: write, mark answered, delete with undo.
class DuaJournalScreen : public QWidget {
    Q_OBJECT
  public:
    explicit DuaJournalScreen(QWidget *parent = nullptr);

    DuaJournal &journal() { return m_journal; }
    QPushButton *addButton() const { return m_fab; }
    QCoro::Task<> _add();
    void _toggle(int index);
    void _delete(int index);
    // The add dialog: the typed text, none when cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> askText(QWidget *context);

  private:
    void rebuild();

    DuaJournal m_journal;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_hint = nullptr, *m_listView = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_fab = nullptr;
};
