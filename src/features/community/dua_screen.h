#pragma once

#include "core/community/dua_service.h"
#include "core/khatma/khatma_service.h"
#include "widgets/list_screen.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QWidget>
#include <optional>

class AuthService;
class ModalOverlay;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The public du'a wall: the du'a of the day, the community's approved du'as
// with "ameen", and the honour wall of completed khatmas.
class DuaScreen : public QWidget {
    Q_OBJECT
  public:
    explicit DuaScreen(AuthService &auth, QWidget *parent = nullptr);

    bool loading() const { return m_list.loading(); }
    std::optional<QString> errorText() const { return m_list.error(); }
    const std::optional<Dua> &featured() const { return m_featured; }
    const QList<Dua> &duas() const { return m_list.items(); }
    const std::optional<KhatmaWall> &wall() const { return m_wall; }
    bool ameened(qint64 id) const { return m_ameened.contains(id); }
    DuaService &service() { return m_service; }

    QCoro::Task<> _load();
    QCoro::Task<> _ameen(Dua dua);
    QCoro::Task<> _openWriteSheet();

  protected:
    void resizeEvent(QResizeEvent *e) override;

  private:
    void _loadAmeened();
    // Shows the du'a's ameen as it now stands.
    void showAmeen(qint64 id);
    // The featured du'a and the approved list, then the honour wall.
    QCoro::Task<QList<Dua>> _fetch();
    QList<QWidget *> aboveDuas();
    QList<QWidget *> belowDuas();
    QWidget *duaCard(const Dua &d, bool featured);
    QWidget *ameenButton(const Dua &d, bool onDark);
    QWidget *honorWall(const KhatmaWall &wall);

    AuthService &m_auth;
    DuaService m_service;
    KhatmaService m_khatma;
    ListLoad<Dua> m_list;
    std::optional<Dua> m_featured;
    std::optional<KhatmaWall> m_wall;
    // What the newest fetch brought besides the list, taken when it lands.
    std::optional<Dua> m_fetchedFeatured;
    std::optional<KhatmaWall> m_fetchedWall;
    QList<qint64> m_ameened; // insertion order, stored as is
    QWidget *m_art = nullptr;
    QPushButton *m_fab = nullptr;
};

// The sheet in which a user writes a du'a for review. Its overlay closes
// with true once the du'a was sent.
class WriteDuaSheet : public QWidget {
    Q_OBJECT
  public:
    WriteDuaSheet(AuthService &auth, DuaService &service, QWidget *parent = nullptr);

    // Shows the sheet over the context's window; true when a du'a was sent.
    static QCoro::Task<bool> open(QWidget *context, AuthService &auth, DuaService &service);

    QPlainTextEdit *duaEdit() const { return m_dua; }
    QLineEdit *nameEdit() const { return m_name; }
    QPushButton *submitButton() const { return m_submit; }
    QString fieldError() const;
    QString errorText() const;
    bool busy() const { return m_busy; }
    QCoro::Task<> _submit();
    // The one-time question; none when it was dismissed.
    static QCoro::Task<std::optional<bool>> _askShareNameOnce(QWidget *context);

  signals:
    void submitted();

  private:
    void followSettings();
    void setBusy(bool busy);

    AuthService &m_auth;
    DuaService &m_service;
    QPlainTextEdit *m_dua = nullptr;
    QLabel *m_duaError = nullptr;
    QWidget *m_nameBox = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_submit = nullptr;
    bool m_busy = false;
};
