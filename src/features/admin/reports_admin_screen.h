#pragma once

#include "core/admin/admin_service.h"
#include "widgets/list_screen.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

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
    std::optional<QList<AdminReport>> reports() const { return m_list.loaded(); }
    std::optional<QString> errorText() const { return m_list.error(); }
    QCheckBox *handledSwitch() const { return m_switch; }

    QCoro::Task<> _load();
    QCoro::Task<> _toggle(AdminReport report);

  private:
    QWidget *card(const AdminReport &report);

    AdminService m_service;
    bool m_showHandled = false;
    QCheckBox *m_switch = nullptr;
    ListLoad<AdminReport> m_list;
};
