#pragma once

#include "core/community/contact_service.h"
#include "widgets/list_screen.h"

#include <QCoroTask>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

class AuthService;
class BusyIndicator;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Opens the sign-in screen and answers whether it closed signed in; the
// account screens by default, scripted in tests.
using LoginOpener = std::function<QCoro::Task<bool>(QWidget *context)>;
LoginOpener &communityLoginOpener();

// The form for a new message to support.
class ContactUsScreen : public QWidget {
    Q_OBJECT
  public:
    explicit ContactUsScreen(AuthService &auth, QWidget *parent = nullptr);

    QPlainTextEdit *messageEdit() const { return m_edit; }
    QPushButton *sendButton() const { return m_send; }
    QString fieldError() const;
    bool busy() const { return m_busy; }
    QCoro::Task<> _submit();

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    QCoro::Task<> _ensureSignedIn();
    void rebuild();
    void setBusy(bool busy);

    AuthService &m_auth;
    ContactService m_service;
    QWidget *m_accountBox = nullptr;
    QLabel *m_accountText = nullptr;
    QPlainTextEdit *m_edit = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_send = nullptr;
    BusyIndicator *m_ring = nullptr;
    bool m_busy = false;
    bool m_started = false;
};

// The user's support threads; unseen replies from support are marked.
class MyMessagesScreen : public QWidget {
    Q_OBJECT
  public:
    explicit MyMessagesScreen(AuthService &auth, QWidget *parent = nullptr);

    bool loading() const { return m_list.loading(); }
    std::optional<QString> errorText() const { return m_list.error(); }
    const QList<ContactThreadSummary> &threads() const { return m_list.items(); }
    const QSet<qint64> &unseen() const { return m_unseen; }
    QCoro::Task<> _load();
    QCoro::Task<> _open(ContactThreadSummary thread);
    void _newMessage();

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    QCoro::Task<> _bootstrap();
    QWidget *threadTile(const ContactThreadSummary &t);

    AuthService &m_auth;
    std::unique_ptr<ContactService> m_service;
    ListLoad<ContactThreadSummary> m_list;
    QSet<qint64> m_unseen;
    QPushButton *m_fab = nullptr;
    bool m_started = false;
};
