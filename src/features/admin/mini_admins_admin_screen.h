#pragma once

#include "core/admin/admin_service.h"
#include "widgets/list_screen.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class AuthService;
class QPushButton;

// Mini-administrator accounts: create, trust, block and unblock. Inputs are
// not checked here; the backend accepts or refuses each request.
class MiniAdminsAdminScreen : public QWidget {
    Q_OBJECT
  public:
    explicit MiniAdminsAdminScreen(AuthService &auth, QWidget *parent = nullptr);
    static QString title();

    std::optional<QList<AdminMini>> accounts() const { return m_list.loaded(); }
    std::optional<QString> errorText() const { return m_list.error(); }
    QPushButton *addButton() const { return m_add; }

    QCoro::Task<> _load();
    QCoro::Task<> _setTrusted(AdminMini mini, bool trusted);
    QCoro::Task<> _setBlocked(AdminMini mini, bool blocked);
    QCoro::Task<> _createDialog();

  private:
    QWidget *card(const AdminMini &mini);
    // Runs a change; reloads on success, shows the failure otherwise.
    QCoro::Task<> change(QCoro::Task<> request);

    AdminService m_service;
    ListLoad<AdminMini> m_list;
    QPushButton *m_add = nullptr;
};
