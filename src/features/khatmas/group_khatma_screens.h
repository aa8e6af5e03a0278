#pragma once

#include "core/groups/group_khatma_service.h"
#include "features/khatmas/group_page.h"

#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class AuthService;
class QStackedLayout;
class QVBoxLayout;
class QGridLayout;
class QLabel;
class QPushButton;

// The collective khatmas: an explanation, then one card per khatma; a card
// opens its juz grid.
class GroupKhatmaScreen : public QWidget {
    Q_OBJECT
  public:
    explicit GroupKhatmaScreen(AuthService &auth, std::shared_ptr<GroupKhatmaService> service = {},
                               QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    const QList<GroupKhatma> &items() const { return m_items; }
    QCoro::Task<> _reload();
    QCoro::Task<> _create();
    void openDetail(int id);

  private:
    void rebuild();
    QWidget *khatmaCard(const GroupKhatma &k);

    AuthService &m_auth;
    std::shared_ptr<GroupKhatmaService> m_service;
    bool m_loading = true, m_failed = false;
    bool m_noServer = false; // the failure was a missing server address
    int m_generation = 0;
    QList<GroupKhatma> m_items;
    // The khatmas' cards, made for those in sight, under the intro.
    ItemListModel<GroupKhatma> *m_model = nullptr;
    RowView *m_list = nullptr;
    QPushButton *m_fab = nullptr;
};

// One tile of the juz grid.
class JuzCell : public QFrame {
    Q_OBJECT
  public:
    enum class State { Done, Mine, Claimed, Free };
    JuzCell(const GroupKhatmaPart &part, QWidget *parent = nullptr);
    static State stateOf(const GroupKhatmaPart &part);
    const GroupKhatmaPart &part() const { return m_part; }

  signals:
    void tapped(const GroupKhatmaPart &part);

  protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

  private:
    GroupKhatmaPart m_part;
    State m_state;
};

// One collective khatma: its progress and the grid of its juz, where a
// signed-in user claims a free juz and marks their own done.
class GroupKhatmaDetailScreen : public QWidget {
    Q_OBJECT
  public:
    GroupKhatmaDetailScreen(int id, std::shared_ptr<GroupKhatmaService> service, AuthService &auth,
                            QWidget *parent = nullptr);

    int id() const { return m_id; }
    bool loading() const { return m_detail.loading; }
    std::optional<QString> errorText() const { return m_detail.error; }
    const std::optional<GroupKhatmaDetail> &detail() const { return m_detail.value; }
    QCoro::Task<> _reload();
    QCoro::Task<> _onTapPart(GroupKhatmaPart part);

  private:
    void rebuild();

    int m_id;
    std::shared_ptr<GroupKhatmaService> m_service;
    AuthService &m_auth;
    GroupLoad<GroupKhatmaDetail> m_detail;
    GroupPage *m_page = nullptr;
};
