#pragma once

#include "core/community/dua_service.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>

class AuthService;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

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
    bool loading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    const QList<Dua> &duas() const { return m_duas; }
    DuaService &service() { return m_service; }

    QCoro::Task<> _load();
    QCoro::Task<> _run(std::function<QCoro::Task<>()> request, QString failure);
    QCoro::Task<> _confirmDelete(Dua dua);

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

  private:
    void rebuild();
    QWidget *card(const Dua &d);

    AuthService &m_auth;
    DuaService m_service;
    int m_tab = 0;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<Dua> m_duas;
    QWidget *m_art = nullptr;
    QLabel *m_notice = nullptr;
    QWidget *m_content = nullptr;
    QList<QPushButton *> m_tabs;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_busyView = nullptr, *m_errorView = nullptr, *m_emptyView = nullptr, *m_listView = nullptr;
    QVBoxLayout *m_list = nullptr;
};
