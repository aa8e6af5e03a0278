#pragma once

#include "core/admin/mini_admin_service.h"
#include "widgets/list_screen.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class AuthService;
class QPushButton;
class TabRow;
class QStackedLayout;

// The mini-administrator's own imam accounts: create, edit, block.
class EmamsTab : public QWidget {
    Q_OBJECT
  public:
    explicit EmamsTab(MiniAdminService &service, QWidget *parent = nullptr);
    std::optional<QList<MiniEmam>> emams() const { return m_list.loaded(); }
    std::optional<QString> errorText() const { return m_list.error(); }
    QPushButton *addButton() const { return m_add; }

    QCoro::Task<> _load();
    QCoro::Task<> _block(MiniEmam emam);
    // A new imam without one, else an edit of it.
    QCoro::Task<> _editDialog(std::optional<MiniEmam> emam);

  private:
    QWidget *card(const MiniEmam &emam);
    QCoro::Task<> change(QCoro::Task<> request);

    MiniAdminService &m_service;
    ListLoad<MiniEmam> m_list;
    QPushButton *m_add = nullptr;
};

// The funeral notices in the mini-administrator's charge by status, with
// approve and reject for the pending ones.
class ApprovalsTab : public QWidget {
    Q_OBJECT
  public:
    explicit ApprovalsTab(MiniAdminService &service, QWidget *parent = nullptr);
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    std::optional<QList<MiniJanazah>> notices() const { return m_list.loaded(); }
    std::optional<QString> errorText() const { return m_list.error(); }
    // "Emam: name (phone)" in the interface language.
    static QString emamLine(const MiniJanazah &notice);

    QCoro::Task<> _load();
    QCoro::Task<> _decide(MiniJanazah notice, bool approve);

  private:
    void styleSegments();
    QWidget *card(const MiniJanazah &notice);

    MiniAdminService &m_service;
    QString m_filter = QStringLiteral("pending");
    ListLoad<MiniJanazah> m_list;
    QList<QPushButton *> m_segments;
};

// The mini-administrator's panel: "My emams" and "Approvals".
class MiniAdminScreen : public QWidget {
    Q_OBJECT
  public:
    explicit MiniAdminScreen(AuthService &auth, QWidget *parent = nullptr);
    int tab() const { return m_tab; }
    void selectTab(int tab);
    EmamsTab *emamsTab() const { return m_emams; }
    ApprovalsTab *approvalsTab() const { return m_approvals; }

  private:
    MiniAdminService m_service;
    int m_tab = 0;
    TabRow *m_tabs = nullptr;
    QStackedLayout *m_stack = nullptr;
    EmamsTab *m_emams = nullptr;
    ApprovalsTab *m_approvals = nullptr;
};
