#include "features/admin/admin_common.h"

#include "core/api/api_exception.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "widgets/app_scope.h"
#include "widgets/busy_indicator.h"
#include "widgets/kit_helpers.h"
#include "widgets/layout_clear.h"
#include "widgets/shell_style.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace AdminUi {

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

QString retryText() {
    return l10n::tr(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry"));
}

QLabel *chip(QWidget *parent, const QString &text, const QColor &color) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // statuses and names as the server sent them
    const std::optional<Kit::Role> role = Kit::roleOf(color, parent);
    Kit::setBadge(l, role && *role != Kit::Role::OnSurface ? *role : Kit::Role::Muted);
    return l;
}

QCheckBox *switchBox(QWidget *parent, const QString &label, const QString &name) {
    auto *box = new QCheckBox(label, parent);
    box->setObjectName(name);
    box->setCursor(Qt::PointingHandCursor);
    Kit::setTextStyle(box, Kit::styleFor(14, 500));
    Kit::setTone(box, Kit::Role::OnSurface);
    return box;
}

QLineEdit *input(QWidget *parent, QVBoxLayout *column, const QString &name, const QString &label,
                 bool password) {
    column->addWidget(Kit::label(parent, label, 13, 600, Kit::muted(parent)));
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (password)
        edit->setEchoMode(QLineEdit::Password); // drawn as "•"
    Kit::setTextStyle(edit, Kit::TextStyle::Subtitle);
    column->addWidget(edit);
    return edit;
}

std::optional<QString> isolated(const std::optional<QString> &value) {
    if (!value || value->isEmpty())
        return value;
    return QChar(0x2068) + *value + QChar(0x2069);
}

QString joined(const QList<std::optional<QString>> &values) {
    QStringList parts;
    for (const auto &v : values)
        if (v && !v->isEmpty())
            parts << *v;
    return parts.join(QStringLiteral(" · "));
}

QWidget *overList(QLayout *row, QWidget *parent) {
    auto *host = new QWidget(parent);
    host->setLayout(row);
    host->setMaximumWidth(kListWidth);
    host->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *centre = new QWidget(parent);
    auto *h = new QHBoxLayout(centre);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(host);
    return centre;
}

} // namespace AdminUi

AdminListView::AdminListView(const QString &emptyText, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent), onReload(onRetry) {
    setFocusPolicy(Qt::StrongFocus);
    m_stack = new QStackedLayout(this);
    m_busy = BusyIndicator::centred(this, 36);
    m_error = Kit::label(this, {}, 15, 500, ShellStyle::theme(this).scheme.error);
    m_error->setObjectName(QStringLiteral("errorText"));
    QPushButton *retry = nullptr;
    if (onRetry) {
        retry = Kit::button(this, AdminUi::retryText());
        retry->setObjectName(QStringLiteral("retryButton"));
        connect(retry, &QPushButton::clicked, this, [onRetry] { onRetry(); });
    }
    m_errorView = Kit::messageInScroll(this, m_error, retry);
    m_hasEmpty = !emptyText.isEmpty();
    auto *empty = Kit::label(this, emptyText, 15, 500, Kit::muted(this));
    empty->setObjectName(QStringLiteral("emptyText"));
    m_emptyView = Kit::messageInScroll(this, empty);
    m_listView = Kit::scrollColumn(this, &m_list, AdminUi::kListWidth);
    m_list->setSpacing(10);
    for (QWidget *w : {m_busy, m_errorView, m_emptyView, m_listView})
        m_stack->addWidget(w);
}

void AdminListView::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F5 && onReload) {
        onReload();
        return;
    }
    QWidget::keyPressEvent(e);
}

void AdminListView::showBusy() {
    m_stack->setCurrentWidget(m_busy);
}

void AdminListView::showError(const QString &text) {
    m_error->setText(text);
    m_stack->setCurrentWidget(m_errorView);
}

QString AdminListView::errorText() const {
    return m_stack->currentWidget() == m_errorView ? m_error->text() : QString();
}

void AdminListView::showItems(const QList<QWidget *> &cards) {
    LayoutUtil::clear(m_list);
    for (QWidget *card : cards)
        m_list->addWidget(card);
    m_list->addStretch();
    m_stack->setCurrentWidget(cards.isEmpty() && m_hasEmpty ? m_emptyView : m_listView);
}
