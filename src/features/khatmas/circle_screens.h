#pragma once

#include "core/groups/circle_service.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class AuthService;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// The user's memorisation circles, with creating one and joining by code.
class CirclesScreen : public QWidget {
    Q_OBJECT
  public:
    explicit CirclesScreen(AuthService &auth, std::shared_ptr<CircleService> service = {},
                           QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    const std::optional<QList<Circle>> &circles() const { return m_circles; }
    QCoro::Task<> _load();
    QCoro::Task<> _createDialog();
    QCoro::Task<> _joinDialog();
    void openBoard(const Circle &circle);

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

  private:
    QCoro::Task<std::optional<QString>> _oneFieldDialog(QString label, QString title);
    void rebuild();

    AuthService &m_auth;
    std::shared_ptr<CircleService> m_service;
    bool m_loading = true;
    int m_generation = 0;
    std::optional<QString> m_error;
    std::optional<QList<Circle>> m_circles;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_busyView = nullptr, *m_listView = nullptr, *m_offline = nullptr;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_fabs = nullptr;
};

// A circle's members ranked by the pages they memorised; the user reports
// their own count.
class CircleBoardScreen : public QWidget {
    Q_OBJECT
  public:
    CircleBoardScreen(std::shared_ptr<CircleService> service, Circle circle, QWidget *parent = nullptr);

    const Circle &circle() const { return m_circle; }
    bool loading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    const std::optional<CircleBoard> &board() const { return m_board; }
    QCoro::Task<> _load();
    QCoro::Task<> _updateMyPages();
    // The pages typed into the dialog, or the message that keeps it open.
    static QString checkPages(const QString &text);

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

  private:
    void rebuild();

    std::shared_ptr<CircleService> m_service;
    Circle m_circle;
    bool m_loading = true;
    int m_generation = 0;
    std::optional<QString> m_error;
    std::optional<CircleBoard> m_board;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_busyView = nullptr, *m_listView = nullptr, *m_offline = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_fab = nullptr;
};
