#pragma once

#include "core/community/contact_service.h"

#include <QCoroTask>
#include <QWidget>

class AuthService;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

// The administrators' inbox of every user's support thread. Anyone else
// sees only a notice; the backend refuses them the data as well.
class ContactsAdminScreen : public QWidget {
    Q_OBJECT
  public:
    explicit ContactsAdminScreen(AuthService &auth, QWidget *parent = nullptr);
    static QString adminsOnlyText();

    bool gatePassed() const;
    bool loading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    const QList<ContactThreadSummary> &threads() const { return m_threads; }
    int unreadCount() const;
    QCoro::Task<> _load();
    void _open(const ContactThreadSummary &t);

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

  private:
    void rebuild();
    QWidget *tile(const ContactThreadSummary &t);

    AuthService &m_auth;
    ContactService m_service;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<ContactThreadSummary> m_threads;
    QWidget *m_art = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_notice = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_busyView = nullptr, *m_errorView = nullptr, *m_emptyView = nullptr, *m_listView = nullptr;
    QLabel *m_errorText = nullptr;
    QVBoxLayout *m_list = nullptr;
};
