#include "admin_common.h"

#include "api_exception.h"
#include "app_scope.h"
#include "app_theme.h"
#include "busy_indicator.h"
#include "kit_helpers.h"
#include "l10n.h"
#include "layout_clear.h"
#include "shell_style.h"

#include <QCheckBox>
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
        return e.message;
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
    QColor bg = color;
    bg.setAlphaF(0.14);
    l->setStyleSheet(fontCss(parent, 12, 700) +
                     QStringLiteral("background:%1;color:%2;border-radius:10px;padding:3px 10px;")
                         .arg(ShellStyle::css(bg), color.name()));
    return l;
}

QCheckBox *switchBox(QWidget *parent, const QString &label, const QString &name) {
    auto *box = new QCheckBox(label, parent);
    box->setObjectName(name);
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(fontCss(parent, 14, 500) +
                       QStringLiteral("color:%1;").arg(Kit::text(parent).name()));
    return box;
}

QLineEdit *input(QWidget *parent, QVBoxLayout *column, const QString &name, const QString &label,
                 bool password) {
    column->addWidget(Kit::label(parent, label, 13, 600, Kit::muted(parent)));
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (password)
        edit->setEchoMode(QLineEdit::Password); // drawn as "•"
    const ColorScheme &c = ShellStyle::theme(parent).scheme;
    edit->setStyleSheet(
        fontCss(parent, 15) +
        QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:10px;"
                       "padding:8px 10px;}")
            .arg(ShellStyle::css(c.surfaceContainerHigh), c.onSurface.name(),
                 ShellStyle::css(c.outlineVariant)));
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

} // namespace AdminUi

AdminListView::AdminListView(const QString &emptyText, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent), onReload(onRetry) {
    setFocusPolicy(Qt::StrongFocus);
    m_stack = new QStackedLayout(this);
    m_busy = BusyIndicator::centred(this, 36);
    auto centred = [this](QLabel *text, QPushButton *button) {
        QVBoxLayout *col = nullptr;
        auto *area = Kit::scrollColumn(this, &col, 560);
        col->addSpacing(90);
        text->setAlignment(Qt::AlignCenter);
        col->addWidget(text);
        if (button)
            col->addWidget(button, 0, Qt::AlignHCenter);
        col->addStretch();
        return area;
    };
    m_error = Kit::label(this, {}, 15, 500, ShellStyle::theme(this).scheme.error);
    m_error->setObjectName(QStringLiteral("errorText"));
    QPushButton *retry = nullptr;
    if (onRetry) {
        retry = Kit::button(this, AdminUi::retryText());
        retry->setObjectName(QStringLiteral("retryButton"));
        connect(retry, &QPushButton::clicked, this, [onRetry] { onRetry(); });
    }
    m_errorView = centred(m_error, retry);
    m_hasEmpty = !emptyText.isEmpty();
    auto *empty = Kit::label(this, emptyText, 15, 500, Kit::muted(this));
    empty->setObjectName(QStringLiteral("emptyText"));
    m_emptyView = centred(empty, nullptr);
    m_listView = Kit::scrollColumn(this, &m_list);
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
