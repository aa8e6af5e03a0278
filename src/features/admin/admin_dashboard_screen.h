#pragma once

#include "core/admin/admin_service.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class AuthService;
class QVBoxLayout;

// The administrator's home: what waits for a decision, the headline
// numbers and the tools, each opening its own page. Counts are read again
// whenever a tool's page closes.
class AdminDashboardScreen : public QWidget {
    Q_OBJECT
  public:
    explicit AdminDashboardScreen(AuthService &auth, QWidget *parent = nullptr);

    enum Tool { duas, messages, reports, miniAdmins, crashes, library };
    static constexpr int kToolCount = 6;
    static QString toolTitle(int tool);
    // The "pending" key counted on a tool's badge ("" for none).
    static QString toolBadgeKey(int tool);
    // The tool's page, built for this session.
    static QWidget *toolPage(int tool, AuthService &auth);
    void openTool(int tool);

    bool loading() const { return m_loading; }
    const std::optional<AdminStats> &stats() const { return m_stats; }
    const std::optional<QString> &errorText() const { return m_error; }

    QCoro::Task<> _load();

  protected:
    void keyPressEvent(QKeyEvent *e) override;

  private:
    void rebuild();
    QWidget *pendingRow();
    QWidget *numbersCard();
    QWidget *_tool(int tool);

    AuthService &m_auth;
    AdminService m_service;
    bool m_loading = false;
    std::optional<AdminStats> m_stats;
    std::optional<QString> m_error;
    QVBoxLayout *m_column = nullptr;
};
