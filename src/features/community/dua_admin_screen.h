#pragma once

#include "core/community/dua_service.h"
#include "widgets/list_screen.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>

class AuthService;
class AdminsOnlyGate;
class QLabel;
class QPushButton;
class TabRow;

// Moderation of the du'a wall for administrators: pending, approved and
// rejected du'as, with approve, reject, du'a of the day and delete.
class DuaAdminScreen : public QWidget {
    Q_OBJECT
  public:
    explicit DuaAdminScreen(AuthService &auth, QWidget *parent = nullptr);
    static QString statusOf(int tab);

    bool gatePassed() const;
    int tab() const { return m_tab; }
    void selectTab(int tab);
    bool loading() const { return m_list.loading(); }
    std::optional<QString> errorText() const { return m_list.error(); }
    const QList<Dua> &duas() const { return m_list.items(); }
    DuaService &service() { return m_service; }

    QCoro::Task<> _load();
    QCoro::Task<> _run(std::function<QCoro::Task<>()> request, QString failure);
    QCoro::Task<> _confirmDelete(Dua dua);

  protected:
    void keyPressEvent(QKeyEvent *e) override;

  private:
    // The moderation to an administrator, the notice to anyone else.
    void showGate();
    QWidget *card(const Dua &d);

    AuthService &m_auth;
    DuaService m_service;
    int m_tab = 0;
    ListLoad<Dua> m_list;
    AdminsOnlyGate *m_gate = nullptr;
    QWidget *m_content = nullptr;
    TabRow *m_tabs = nullptr;
};
