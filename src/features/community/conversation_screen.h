#pragma once

#include "core/community/contact_service.h"

#include <QCoroTask>
#include <QTimer>
#include <QWidget>
#include <optional>

class AuthService;
class BusyIndicator;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// One support thread as a chat, for the user or for an administrator. While
// it is visible it fetches the thread again every few seconds.
class ConversationScreen : public QWidget {
    Q_OBJECT
  public:
    ConversationScreen(AuthService &auth, qint64 threadId, bool asAdmin, QString title,
                       std::optional<QString> subtitle, QWidget *parent = nullptr);

    static constexpr int kPollMs = 5000;
    static constexpr int kNearBottomPx = 150;
    void setPollInterval(int ms) { m_poll.setInterval(ms); }
    bool polling() const { return m_poll.isActive(); }

    bool loading() const { return m_loading; }
    bool sending() const { return m_sending; }
    // A poll's request is on its way.
    bool refreshing() const { return m_refreshing; }
    std::optional<QString> errorText() const { return m_error; }
    const std::optional<ContactThread> &thread() const { return m_thread; }
    QPlainTextEdit *input() const { return m_input; }
    QScrollArea *list() const { return m_scroll; }

    QCoro::Task<> _load();
    QCoro::Task<> _silentRefresh();
    QCoro::Task<> _send();
    bool _isNearBottom() const;
    static bool _sameDay(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b);
    // "Today", else the day in the interface language; empty without a date.
    static QString dateChipText(const std::optional<QDateTime> &d, const QDate &today);

  protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

  private:
    QCoro::Task<ContactThread> fetch();
    void _startPoll();
    void _stopPoll();
    void _markSeen(const ContactThread &t);
    void _scrollToBottom();
    void setThread(ContactThread t);
    void rebuild();
    void onAppState(Qt::ApplicationState state);

    AuthService &m_auth;
    ContactService m_service;
    qint64 m_threadId;
    bool m_asAdmin;
    bool m_loading = true, m_sending = false, m_refreshing = false;
    bool m_started = false;
    std::optional<QString> m_error;
    std::optional<ContactThread> m_thread;
    QTimer m_poll;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_busyView = nullptr, *m_errorView = nullptr, *m_emptyView = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPlainTextEdit *m_input = nullptr;
    QPushButton *m_send = nullptr;
    BusyIndicator *m_ring = nullptr;
    QList<qint64> m_shownIds; // ids of the bubbles in the list, in order
};
