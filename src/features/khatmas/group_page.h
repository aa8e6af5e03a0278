#pragma once

#include "features/khatmas/group_dialogs.h"
#include "widgets/list_screen.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// What the group screens share around their content: F5 reloads, the
// floating buttons keep to the bottom end corner, and (once made) a body of
// a progress ring, the failure with a retry, or the column the screen fills.
class GroupPage : public QObject {
  public:
    GroupPage(QWidget *screen, std::function<void()> reload);
    void setFloating(QWidget *floating);

    // The stacked body in the screen, its column at most maxWidth wide.
    void makeBody(int maxWidth, int spacing);
    QVBoxLayout *column() const { return m_list; }
    QWidget *columnView() const { return m_listView; }
    // The ring while loading, else the failure when there is one: true when
    // one of them is shown, false when the column is the screen's to fill.
    bool showState(bool loading, const std::optional<QString> &error);
    void showColumn();
    // A list in place of the column, its cards made only for the rows in
    // sight, at most maxWidth wide with room under the last row for the
    // floating buttons; showRows shows it.
    RowView *makeRows(int maxWidth, int spacing, int room);
    void showRows();
    // Keeps the floating buttons over the body.
    void raiseFloating();

    // A floating button with its icon in the primary's text colour.
    static QPushButton *floatingButton(QWidget *parent, const QString &text, char16_t glyph,
                                       const QString &name, int height);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QWidget *m_screen;
    QWidget *m_floating = nullptr;
    std::function<void()> m_reload;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_busyView = nullptr, *m_listView = nullptr, *m_offline = nullptr;
    QVBoxLayout *m_list = nullptr;
    RowView *m_rows = nullptr;
};

// One answer a group screen loads: the newest load wins, and a failure is
// kept as its text beside the last answer.
template <class T> class GroupLoad {
  public:
    bool loading = true;
    std::optional<QString> error;
    std::optional<T> value;

    // shown redraws the screen, before the request and once it is answered.
    QCoro::Task<> load(QWidget *screen, std::function<QCoro::Task<T>()> request,
                       std::function<void()> shown) {
        QPointer<QWidget> guard(screen);
        const int generation = ++m_generation;
        loading = true;
        error.reset();
        shown();
        const Kit::Answer<T> answer = co_await Kit::answerOf(request());
        if (!guard || generation != m_generation)
            co_return;
        loading = false;
        if (answer.failure)
            error = GroupDialogs::errorText(answer.failure);
        if (answer.value)
            value = answer.value;
        shown();
    }

    // Nothing loaded and nothing pending (an answer still on its way is dropped).
    void clear() {
        ++m_generation;
        loading = false;
        error.reset();
        value.reset();
    }

  private:
    int m_generation = 0;
};
