#pragma once

#include "core/admin/admin_service.h"
#include "widgets/list_screen.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class AuthService;
class QCheckBox;

// Crash groups for administrators: unresolved ones (or all with the
// switch), each with its details sheet and a resolve / reopen button.
class CrashesAdminScreen : public QWidget {
    Q_OBJECT
  public:
    explicit CrashesAdminScreen(AuthService &auth, QWidget *parent = nullptr);
    static QString title();
    // The card's title: message, else error kind, else "؟".
    static QString crashTitle(const AdminCrash &crash);
    // Location, platform, "v" + version and last seen, present ones only.
    static QString subtitle(const AdminCrash &crash);

    bool showResolved() const { return m_showResolved; }
    void setShowResolved(bool on);
    std::optional<QList<AdminCrash>> crashes() const { return m_list.loaded(); }
    std::optional<QString> errorText() const { return m_list.error(); }
    QCheckBox *resolvedSwitch() const { return m_switch; }

    QCoro::Task<> _load();
    QCoro::Task<> _toggle(AdminCrash crash);
    void _showDetails(const AdminCrash &crash);

  private:
    QWidget *card(const AdminCrash &crash);

    AdminService m_service;
    bool m_showResolved = false;
    QCheckBox *m_switch = nullptr;
    ListLoad<AdminCrash> m_list;
};

// The details of one crash group, with its sample stack and a copy button.
class CrashDetailsSheet : public QWidget {
    Q_OBJECT
  public:
    explicit CrashDetailsSheet(const AdminCrash &crash, QWidget *parent = nullptr);
    // "label: value" lines for the present values.
    static QStringList detailLines(const AdminCrash &crash);
};
