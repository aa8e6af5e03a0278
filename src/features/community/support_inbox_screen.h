#pragma once

#include "core/community/contact_service.h"
#include "widgets/list_screen.h"

#include <QCoroTask>
#include <QWidget>

class AuthService;
class AdminsOnlyGate;
class QLabel;

// The administrators' inbox of every user's support thread. Anyone else
// sees only a notice; the backend refuses them the data as well.
class ContactsAdminScreen : public QWidget {
    Q_OBJECT
  public:
    explicit ContactsAdminScreen(AuthService &auth, QWidget *parent = nullptr);
    static QString adminsOnlyText();

    bool gatePassed() const;
    bool loading() const { return m_list.loading(); }
    std::optional<QString> errorText() const { return m_list.error(); }
    const QList<ContactThreadSummary> &threads() const { return m_list.items(); }
    int unreadCount() const;
    QCoro::Task<> _load();
    void _open(const ContactThreadSummary &t);

  protected:
    void keyPressEvent(QKeyEvent *e) override;

  private:
    // The inbox to an administrator, the notice to anyone else.
    void showGate();
    QWidget *tile(const ContactThreadSummary &t);

    AuthService &m_auth;
    ContactService m_service;
    ListLoad<ContactThreadSummary> m_list;
    AdminsOnlyGate *m_gate = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
};
