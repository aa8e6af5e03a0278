#pragma once

#include "core/admin/admin_service.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class AdminListView;
class AuthService;
class QPushButton;

// Mini-administrator accounts: create, trust, block and unblock. Inputs are
// not checked here; the backend accepts or refuses each request.
class MiniAdminsAdminScreen : public QWidget {
    Q_OBJECT
  public:
    explicit MiniAdminsAdminScreen(AuthService &auth, QWidget *parent = nullptr);
    static QString title();

    const std::optional<QList<AdminMini>> &accounts() const { return m_accounts; }
    std::optional<QString> errorText() const { return m_error; }
    QPushButton *addButton() const { return m_add; }

    QCoro::Task<> _load();
    QCoro::Task<> _setTrusted(AdminMini mini, bool trusted);
    QCoro::Task<> _setBlocked(AdminMini mini, bool blocked);
    QCoro::Task<> _createDialog();

  protected:
    void resizeEvent(QResizeEvent *e) override;

  private:
    void rebuild();
    QWidget *card(const AdminMini &mini);
    // Runs a change; reloads on success, shows the failure otherwise.
    QCoro::Task<> change(QCoro::Task<> request);

    AdminService m_service;
    std::optional<QList<AdminMini>> m_accounts;
    std::optional<QString> m_error;
    AdminListView *m_body = nullptr;
    QPushButton *m_add = nullptr;
};
