#pragma once

#include "core/content/content_service.h"
#include "widgets/list_screen.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class AuthService;
class QComboBox;
class AdminsOnlyGate;
class QLabel;
class QLineEdit;
class QPushButton;
class BusyIndicator;

// The media library for administrators: its items, deleting one after a
// question, and adding new ones through the add sheet. The content shows
// only to a signed-in administrator; the backend decides every request.
class AdminScreen : public QWidget {
    Q_OBJECT
  public:
    explicit AdminScreen(AuthService &auth, QWidget *parent = nullptr);
    static QString title();
    static QString typeLabel(ContentType type);

    bool adminMode() const;
    bool loading() const { return m_list.loading(); }
    const QList<ContentItem> &items() const { return m_list.items(); }
    QPushButton *addButton() const { return m_add; }
    ContentService &service() { return m_service; }

    QCoro::Task<> _load();
    QCoro::Task<> _confirmDelete(ContentItem item);
    QCoro::Task<> _openAddSheet();

  protected:
    void resizeEvent(QResizeEvent *e) override;

  private:
    // Shows the library to an administrator, the notice to anyone else.
    void showGate();
    QWidget *card(const ContentItem &item);

    AuthService &m_auth;
    ContentService m_service;
    ListLoad<ContentItem> m_list;
    AdminsOnlyGate *m_gate = nullptr;
    QPushButton *m_add = nullptr;
};

// The add-content sheet: type, title, link, category, cover link and
// reciter or description; closes with true after a successful save.
class AddContentSheet : public QWidget {
    Q_OBJECT
  public:
    AddContentSheet(ContentService &service, QWidget *parent = nullptr);
    static QCoro::Task<bool> open(QWidget *context, ContentService &service);
    // The message for a link input ("" when it passes). Only web links
    // (http or https with a host) are accepted.
    static QString linkError(const QString &trimmed, bool required);

    bool busy() const { return m_busy; }
    QString errorText() const;
    QCoro::Task<> _submit();

  signals:
    void saved();

  private:
    void setBusy(bool busy);

    ContentService &m_service;
    QComboBox *m_type = nullptr;
    QLineEdit *m_title = nullptr, *m_url = nullptr, *m_category = nullptr, *m_cover = nullptr,
              *m_reciter = nullptr;
    QLabel *m_titleError = nullptr, *m_urlError = nullptr, *m_coverError = nullptr, *m_error = nullptr;
    QPushButton *m_save = nullptr;
    BusyIndicator *m_ring = nullptr;
    bool m_busy = false;
};
