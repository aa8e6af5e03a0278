#pragma once

#include "core/admin/admin_service.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class AdminListView;
class AuthService;
class QCheckBox;

// Abuse reports on du'as and funeral notices: open ones (or all with the
// switch), each marked handled or reopened.
class ReportsAdminScreen : public QWidget {
    Q_OBJECT
  public:
    explicit ReportsAdminScreen(AuthService &auth, QWidget *parent = nullptr);
    static QString title();
    // The type label, " #" and the content id.
    static QString chipText(const AdminReport &report);

    bool showHandled() const { return m_showHandled; }
    void setShowHandled(bool on);
    const std::optional<QList<AdminReport>> &reports() const { return m_reports; }
    std::optional<QString> errorText() const { return m_error; }
    QCheckBox *handledSwitch() const { return m_switch; }

    QCoro::Task<> _load();
    QCoro::Task<> _toggle(AdminReport report);

  private:
    void rebuild();
    QWidget *card(const AdminReport &report);

    AdminService m_service;
    bool m_showHandled = false;
    int m_generation = 0; // the newest load wins
    std::optional<QList<AdminReport>> m_reports;
    std::optional<QString> m_error;
    QCheckBox *m_switch = nullptr;
    AdminListView *m_body = nullptr;
};
