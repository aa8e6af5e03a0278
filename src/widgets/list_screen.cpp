#include "widgets/list_screen.h"

#include "core/api/api_exception.h"
#include "core/l10n/l10n.h"
#include "widgets/busy_indicator.h"
#include "widgets/kit_helpers.h"
#include "widgets/shared_views.h"
#include "widgets/snack_bar.h"
#include "widgets/state_view.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

ListBody::ListBody(const Look &look, QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    m_stack = new QStackedLayout(this);
    m_busy = BusyIndicator::centred(this);
    if (look.offline) {
        auto *offline = new OfflineView(
            [this] {
                if (onReload)
                    onReload();
            },
            {}, this);
        m_errorOf = [offline] { return offline->messageText(); };
        m_setError = [offline](const QString &text) { offline->setMessage(text); };
        m_errorView = offline;
    } else {
        m_error = Kit::textLabel({}, Kit::TextStyle::Subtitle, look.errorTone, this);
        m_error->setObjectName(QStringLiteral("errorText"));
        QPushButton *retry = nullptr;
        if (!look.retryText.isEmpty()) {
            retry = Kit::button(this, look.retryText);
            retry->setObjectName(QStringLiteral("retryButton"));
            connect(retry, &QPushButton::clicked, this, [this] {
                if (onReload)
                    onReload();
            });
        }
        m_errorOf = [label = m_error] { return label->text(); };
        m_setError = [label = m_error](const QString &text) { label->setText(text); };
        m_errorView = Kit::messageInScroll(this, m_error, retry, look.messageTop);
    }
    m_errorView->setObjectName(QStringLiteral("errorView"));
    m_emptyText = look.emptyText;
    m_hasEmpty = !look.emptyText.isEmpty();
    if (look.emptyGlyph || !look.emptyTitle.isEmpty() || !look.emptyActionText.isEmpty()) {
        auto *state = new StateView(StateView::Kind::Empty, this);
        state->setGlyph(look.emptyGlyph);
        if (!look.emptyTitle.isEmpty())
            state->setTitle(look.emptyTitle, look.emptyTitle);
        state->setMessageText(look.emptyText);
        if (!look.emptyActionText.isEmpty())
            state->setAction(look.emptyActionText, look.emptyActionText, 0, look.emptyAction);
        m_hasEmpty = true;
        m_emptyView = state;
    } else {
        auto *empty = Kit::textLabel(look.emptyText, Kit::TextStyle::Subtitle, Kit::Role::Muted, this);
        empty->setObjectName(QStringLiteral("emptyText"));
        m_emptyView = Kit::messageInScroll(this, empty, nullptr, look.emptyTop);
    }
    m_emptyView->setObjectName(QStringLiteral("emptyView"));
    m_rows = new RowView(this);
    m_rows->setObjectName(QStringLiteral("listRows"));
    m_rows->setColumnMargins(QMargins(16, 12, 16, 96));
    m_rows->setMaxColumnWidth(760);
    if (look.spacing >= 0)
        m_spacing = look.spacing;
    m_rows->setSpacing(m_spacing);
    for (QWidget *w : {m_busy, m_errorView, m_emptyView, static_cast<QWidget *>(m_rows)})
        m_stack->addWidget(w);
}

bool ListBody::reloadKey(QKeyEvent *e) {
    if (e->key() != Qt::Key_F5 || !onReload)
        return false;
    // A load that runs is not started again.
    if (m_stack->currentWidget() != m_busy)
        onReload();
    return true;
}

void ListBody::keyPressEvent(QKeyEvent *e) {
    if (!reloadKey(e))
        QWidget::keyPressEvent(e);
}

void ListBody::reloadOnF5Within(QWidget *screen) {
    screen->installEventFilter(this);
}

bool ListBody::eventFilter(QObject *watched, QEvent *event) {
    // Key presses reach the screen from any of its children that left them.
    if (event->type() == QEvent::KeyPress && watched != this && reloadKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void ListBody::showBusy() {
    m_stack->setCurrentWidget(m_busy);
}

void ListBody::showError(const QString &text) {
    m_setError(text);
    m_stack->setCurrentWidget(m_errorView);
}

QString ListBody::errorText() const {
    return m_stack->currentWidget() == m_errorView ? m_errorOf() : QString();
}

namespace {
// What stands above or below the rows, as one widget (none for nothing).
QWidget *endOf(const QList<QWidget *> &widgets, int spacing) {
    if (widgets.isEmpty())
        return nullptr;
    auto *end = new QWidget;
    auto *column = new QVBoxLayout(end);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (QWidget *w : widgets)
        column->addWidget(w);
    return end;
}
} // namespace

QList<QWidget *> ListBody::columnWidgets() const {
    const auto inside = [](QWidget *end) {
        QList<QWidget *> out;
        if (QLayout *column = end ? end->layout() : nullptr)
            for (int i = 0; i < column->count(); ++i)
                if (QWidget *w = column->itemAt(i)->widget())
                    out << w;
        return out;
    };
    return inside(m_rows->header()) + m_rows->rowWidgets() + inside(m_rows->footer());
}

void ListBody::showList(const QList<QWidget *> &above, const QList<QWidget *> &below) {
    const bool none = m_rows->model()->rowCount() == 0;
    const bool around = !above.isEmpty() || !below.isEmpty();
    QList<QWidget *> after = below;
    if (none && around && m_hasEmpty) {
        auto *empty = Kit::textLabel(m_emptyText, Kit::TextStyle::Subtitle, Kit::Role::Muted, m_rows);
        empty->setObjectName(QStringLiteral("emptyInline"));
        empty->setAlignment(Qt::AlignCenter);
        after.prepend(empty);
    }
    m_rows->setHeader(endOf(above, m_spacing));
    m_rows->setFooter(endOf(after, m_spacing));
    m_stack->setCurrentWidget(none && !around && m_hasEmpty ? m_emptyView : static_cast<QWidget *>(m_rows));
}

namespace Kit {

void placeAtEnd(QWidget *screen, QWidget *action) {
    action->adjustSize();
    const int x = screen->layoutDirection() == Qt::RightToLeft ? 20 : screen->width() - action->width() - 20;
    action->move(x, screen->height() - action->height() - 20);
    action->raise();
}

namespace {
class EndKeeper : public QObject {
  public:
    EndKeeper(QWidget *screen, QWidget *action) : QObject(screen), m_screen(screen), m_action(action) {
        screen->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_screen && event->type() == QEvent::Resize && m_action)
            placeAtEnd(m_screen, m_action);
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget *m_screen;
    QPointer<QWidget> m_action;
};
} // namespace

void keepAtEnd(QWidget *screen, QWidget *action) {
    new EndKeeper(screen, action);
}

QString failureText(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.shownText();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return l10n::tr(QStringLiteral("حدث خطأ غير متوقع."), QStringLiteral("Something went wrong."));
}

QCoro::Task<Answer<std::monostate>> answerOf(QCoro::Task<> request) {
    Answer<std::monostate> answer;
    try {
        co_await std::move(request);
        answer.value.emplace();
    } catch (...) {
        answer.failure = std::current_exception();
    }
    co_return answer;
}

QCoro::Task<> runChange(QWidget *screen, QCoro::Task<> request, std::function<QCoro::Task<>()> reload,
                        std::function<QString(std::exception_ptr)> failure) {
    QPointer<QWidget> self(screen);
    std::exception_ptr error;
    try {
        co_await std::move(request);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        showSnackBar(screen, failure(error));
        co_return;
    }
    auto again = reload();
    co_await std::move(again);
}

} // namespace Kit
