#pragma once

#include "core/groups/circle_service.h"
#include "features/khatmas/group_page.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class AuthService;
class QPushButton;

// The user's memorisation circles, with creating one and joining by code.
class CirclesScreen : public QWidget {
    Q_OBJECT
  public:
    explicit CirclesScreen(AuthService &auth, std::shared_ptr<CircleService> service = {},
                           QWidget *parent = nullptr);

    bool loading() const { return m_circles.loading; }
    std::optional<QString> errorText() const { return m_circles.error; }
    const std::optional<QList<Circle>> &circles() const { return m_circles.value; }
    QCoro::Task<> _load();
    QCoro::Task<> _createDialog();
    QCoro::Task<> _joinDialog();
    void openBoard(const Circle &circle);

  private:
    // Asks a signed-in user (a sign-in first when needed) for one text.
    QCoro::Task<std::optional<QString>> _oneFieldDialog(QString label, QString title);
    void rebuild();

    AuthService &m_auth;
    std::shared_ptr<CircleService> m_service;
    GroupLoad<QList<Circle>> m_circles;
    GroupPage *m_page = nullptr;
    QWidget *m_fabs = nullptr;
    // The circles' rows, made for those in sight.
    ItemListModel<Circle> *m_rowsModel = nullptr;
    RowView *m_rows = nullptr;
    QWidget *circleRow(const Circle &circle);
};

// A circle's members ranked by the pages they memorised; the user reports
// their own count.
class CircleBoardScreen : public QWidget {
    Q_OBJECT
  public:
    CircleBoardScreen(std::shared_ptr<CircleService> service, Circle circle, QWidget *parent = nullptr);

    const Circle &circle() const { return m_circle; }
    bool loading() const { return m_board.loading; }
    std::optional<QString> errorText() const { return m_board.error; }
    const std::optional<CircleBoard> &board() const { return m_board.value; }
    QCoro::Task<> _load();
    QCoro::Task<> _updateMyPages();
    // The pages typed into the dialog, or the message that keeps it open.
    static QString checkPages(const QString &text);

  private:
    void rebuild();

    std::shared_ptr<CircleService> m_service;
    Circle m_circle;
    GroupLoad<CircleBoard> m_board;
    GroupPage *m_page = nullptr;
    QPushButton *m_fab = nullptr;
};
