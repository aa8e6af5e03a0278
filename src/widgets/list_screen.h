#pragma once

#include "widgets/kit_style.h"
#include "widgets/list_models.h"
#include "widgets/row_view.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

class QLabel;
class QStackedLayout;

// The body of a screen that loads a list from the backend: a progress ring,
// the failure (with a retry button when there is one), the empty text or the
// cards, made only for the items in sight (RowView). F5 reloads, except
// while a load runs.
class ListBody : public QWidget {
    Q_OBJECT
  public:
    struct Look {
        QString emptyText; // none: an empty list shows the empty column
        QString retryText; // none: a failure shows no button
        Kit::Role errorTone = Kit::Role::Error;
        int messageTop = 90; // how far down the failure stands
        int emptyTop = 90;   // and the empty text
        int spacing = 10;    // between the cards; -1: the column's own
        // A failure shows as the shared offline view, with its own retry.
        bool offline = false;
        // An empty list as a state of its own: a glyph and a title over the
        // empty text, and an action under it (all optional).
        char16_t emptyGlyph = 0;
        QString emptyTitle;
        QString emptyActionText;
        std::function<void()> emptyAction;
    };
    ListBody(const Look &look, QWidget *parent = nullptr);
    void showBusy();
    void showError(const QString &text);
    // The rows of the list's model (its cards), between what stands above
    // and below them in the same column. No rows show the empty text (if
    // any): in place of the cards when something stands around them, else
    // on its own.
    void showList(const QList<QWidget *> &above = {}, const QList<QWidget *> &below = {});
    QString errorText() const;
    RowView *rows() const { return m_rows; }
    // What the column shows, in order: above, the cards in sight, below.
    QList<QWidget *> columnWidgets() const;
    // F5 reloads wherever the focus is on the screen, not only in the list.
    void reloadOnF5Within(QWidget *screen);

    // The retry button and F5.
    std::function<void()> onReload;

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    bool reloadKey(QKeyEvent *e);

    QStackedLayout *m_stack = nullptr;
    QWidget *m_busy = nullptr, *m_errorView = nullptr, *m_emptyView = nullptr;
    RowView *m_rows = nullptr;
    QLabel *m_error = nullptr;
    int m_spacing = 8;
    QString m_emptyText;
    bool m_hasEmpty = false;
    std::function<QString()> m_errorOf;
    std::function<void(const QString &)> m_setError;
};

namespace Kit {
// Puts a floating action (a new-item button) at the screen's bottom end
// corner, over the list; screens call it on every resize.
void placeAtEnd(QWidget *screen, QWidget *action);
// Does so on every resize of the screen from now on.
void keepAtEnd(QWidget *screen, QWidget *action);

// What a failed request shows: the backend's message, else the error's text.
QString failureText(std::exception_ptr error);

// The answer of a request, or its failure.
template <class T> struct Answer {
    std::optional<T> value;
    std::exception_ptr failure;
};

// Awaits a request, keeping its failure rather than throwing it.
template <class T> QCoro::Task<Answer<T>> answerOf(QCoro::Task<T> request) {
    Answer<T> answer;
    try {
        answer.value = co_await std::move(request);
    } catch (...) {
        answer.failure = std::current_exception();
    }
    co_return answer;
}

// The same for a request that answers nothing (a value on success).
QCoro::Task<Answer<std::monostate>> answerOf(QCoro::Task<> request);

// Runs a change of one of a list's items: a failure goes to a snack bar with
// its text, a success reloads the list. Nothing happens once the screen is gone.
QCoro::Task<> runChange(QWidget *screen, QCoro::Task<> request, std::function<QCoro::Task<>()> reload,
                        std::function<QString(std::exception_ptr)> failure = failureText);
} // namespace Kit

// A list loaded from the backend into a ListBody: the newest load wins (an
// older answer is dropped), a failure is kept as its text, and a change
// makes again only the cards of the items it changed (items compared with
// their ==, where they have one) that are in sight.
template <class T> class ListLoad {
  public:
    ListLoad(QWidget *screen, std::function<QWidget *(const T &)> card,
             std::function<QString(std::exception_ptr)> failure = Kit::failureText)
        : m_screen(screen), m_card(std::move(card)), m_failure(std::move(failure)) {}

    // Makes the body in the screen, where its place in the keyboard's order is;
    // reload runs on its retry button and F5.
    ListBody *makeBody(const ListBody::Look &look, std::function<void()> reload) {
        m_body = new ListBody(look, m_screen);
        m_body->onReload = std::move(reload);
        m_model = new ItemListModel<T>({}, m_body);
        m_body->rows()->setMaker([this](int row) { return m_card(m_model->at(row)); });
        m_body->rows()->setModel(m_model);
        return m_body;
    }
    ListBody *body() const { return m_body; }

    bool loading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    // The last loaded items, kept while a reload runs or after it failed.
    const QList<T> &items() const { return m_items; }
    // The items of the current load, none while it runs or after it failed.
    std::optional<QList<T>> loaded() const {
        return m_loading || m_error ? std::nullopt : std::optional<QList<T>>(m_items);
    }

    // quiet: a pull, where the cards there are stay on show while it runs.
    QCoro::Task<> load(QCoro::Task<QList<T>> request, bool quiet = false) {
        QPointer<QWidget> screen(m_screen);
        const int generation = ++m_generation;
        m_loading = !quiet || m_items.isEmpty();
        m_error.reset();
        show();
        Kit::Answer<QList<T>> answer = co_await Kit::answerOf(std::move(request));
        if (!screen || generation != m_generation)
            co_return;
        if (answer.value) {
            m_items = std::move(*answer.value);
            if (received)
                received(m_items);
        } else {
            m_error = m_failure(answer.failure);
        }
        m_loading = false;
        show();
    }

    // Changes the kept items in place (an item the backend answered anew)
    // and shows them again: only the cards of the items it changed are made
    // again.
    void edit(const std::function<void(QList<T> &)> &change) {
        change(m_items);
        showState(false);
    }

    // Shows the state: the ring, the failure or the cards, those in sight
    // made again (a card may show what the screen keeps beside the items).
    void show() { showState(true); }

    // Makes again the cards of the items that match, alone (what the screen
    // keeps beside one item changed).
    void remakeWhere(const std::function<bool(const T &)> &match) {
        if (!m_model)
            return;
        for (int row = 0; row < m_model->rowCount(); ++row)
            if (match(m_model->at(row)))
                m_model->touch(row);
    }

    // What stands above and below the cards in the list (a heading, a
    // panel), built again on every show.
    std::function<QList<QWidget *>()> above, below;
    // Runs once for each load's items as they arrive, before they are shown
    // (what the screen works out from them).
    std::function<void(const QList<T> &)> received;
    // Runs after every show (the screen's own controls over the list).
    std::function<void()> shown;

  private:
    void showState(bool remake) {
        if (m_loading) {
            m_body->showBusy();
        } else if (m_error) {
            m_body->showError(*m_error);
        } else {
            m_model->setItems(m_items);
            if (remake)
                m_body->rows()->remakeRows();
            m_body->showList(above ? above() : QList<QWidget *>(), below ? below() : QList<QWidget *>());
        }
        if (shown)
            shown();
    }

    QWidget *m_screen;
    ListBody *m_body = nullptr;
    ItemListModel<T> *m_model = nullptr;
    std::function<QWidget *(const T &)> m_card;
    std::function<QString(std::exception_ptr)> m_failure;
    int m_generation = 0;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<T> m_items;
};
