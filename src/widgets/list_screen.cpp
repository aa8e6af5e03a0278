#include "widgets/list_screen.h"

#include "core/api/api_exception.h"
#include "core/l10n/l10n.h"
#include "widgets/busy_indicator.h"
#include "widgets/kit_helpers.h"
#include "widgets/layout_clear.h"
#include "widgets/snack_bar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

ListBody::ListBody(const Look &look, QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    m_stack = new QStackedLayout(this);
    m_busy = BusyIndicator::centred(this);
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
    m_errorView = Kit::messageInScroll(this, m_error, retry, look.messageTop);
    m_errorView->setObjectName(QStringLiteral("errorView"));
    m_hasEmpty = !look.emptyText.isEmpty();
    auto *empty = Kit::textLabel(look.emptyText, Kit::TextStyle::Subtitle, Kit::Role::Muted, this);
    empty->setObjectName(QStringLiteral("emptyText"));
    m_emptyView = Kit::messageInScroll(this, empty, nullptr, look.emptyTop);
    m_emptyView->setObjectName(QStringLiteral("emptyView"));
    m_listView = Kit::scrollColumn(this, &m_list);
    if (look.spacing >= 0)
        m_list->setSpacing(look.spacing);
    for (QWidget *w : {m_busy, m_errorView, m_emptyView, m_listView})
        m_stack->addWidget(w);
}

void ListBody::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F5 && onReload) {
        onReload();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ListBody::showBusy() {
    m_stack->setCurrentWidget(m_busy);
}

void ListBody::showError(const QString &text) {
    m_error->setText(text);
    m_stack->setCurrentWidget(m_errorView);
}

QString ListBody::errorText() const {
    return m_stack->currentWidget() == m_errorView ? m_error->text() : QString();
}

void ListBody::showItems(const QList<QWidget *> &cards) {
    LayoutUtil::clear(m_list);
    for (QWidget *card : cards)
        m_list->addWidget(card);
    m_list->addStretch();
    m_stack->setCurrentWidget(cards.isEmpty() && m_hasEmpty ? m_emptyView : m_listView);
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
