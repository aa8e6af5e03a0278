#include "modal_overlay.h"

#include "app_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

ModalOverlay::ModalOverlay(QWidget *context) : QWidget(context ? context->window() : nullptr) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
        parentWidget()->installEventFilter(this);
    } else {
        resize(480, 360);
    }
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("overlayCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    const ThemeData &theme = AppScope::of(context) ? AppScope::of(context)->theme() : ThemeData{};
    m_card->setStyleSheet(QStringLiteral("#overlayCard{background:%1;border-radius:28px;}")
                              .arg(theme.scheme.surfaceContainerHigh.name()));
    m_layout = new QVBoxLayout(m_card);
    m_layout->setContentsMargins(24, 24, 24, 20);
    m_layout->setSpacing(16);
    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_card);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();
    m_card->setMinimumWidth(280);
    m_card->setMaximumWidth(560);
}

void ModalOverlay::close(bool result) {
    if (m_closed)
        return;
    m_closed = true;
    emit closed(result);
    QWidget::close();
}

QCoro::Task<bool> ModalOverlay::exec() {
    QPointer<ModalOverlay> self(this);
    show();
    raise();
    setFocus();
    const auto result = co_await qCoro(this, &ModalOverlay::closed);
    co_return result;
}

void ModalOverlay::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

void ModalOverlay::mousePressEvent(QMouseEvent *e) {
    if (!m_card->geometry().contains(e->position().toPoint()))
        close(false);
}

void ModalOverlay::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back)
        close(false);
    else
        QWidget::keyPressEvent(e);
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

ModalOverlay *makeAlert(QWidget *context, const QString &title, const QString &message,
                        const QString &cancelText, const QString &confirmText) {
    auto *overlay = new ModalOverlay(context);
    overlay->card()->setLayoutDirection(Qt::RightToLeft);
    // Alerts may quote what the server or another user wrote: never markup.
    auto *titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("alertTitle"));
    titleLabel->setStyleSheet(fontCss(context, 22, 600));
    titleLabel->setWordWrap(true);
    auto *text = new QLabel(message);
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("alertMessage"));
    text->setStyleSheet(fontCss(context, 14));
    text->setWordWrap(true);
    auto *cancel = new QPushButton(cancelText);
    cancel->setObjectName(QStringLiteral("alertCancel"));
    cancel->setProperty("variant", "text");
    auto *confirm = new QPushButton(confirmText);
    confirm->setObjectName(QStringLiteral("alertConfirm"));
    confirm->setProperty("variant", "filled");
    for (auto *b : {cancel, confirm}) {
        b->setStyleSheet(fontCss(context, 14, 600));
        b->setCursor(Qt::PointingHandCursor);
    }
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->close(false); });
    QObject::connect(confirm, &QPushButton::clicked, overlay, [overlay] { overlay->close(true); });
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    overlay->cardLayout()->addWidget(titleLabel);
    overlay->cardLayout()->addWidget(text);
    overlay->cardLayout()->addLayout(actions);
    return overlay;
}

void hideSnackBar(QWidget *context) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return;
    for (auto *old : window->findChildren<QLabel *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly)) {
        old->setObjectName(QString());
        old->deleteLater();
    }
}

void showSnackBar(QWidget *context, const QString &text, int durationMs) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return;
    for (auto *old : window->findChildren<QLabel *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly)) {
        old->setObjectName(QString());
        old->deleteLater();
    }
    auto *bar = new QLabel(text, window);
    // Snack bars carry the server's own messages too: never markup.
    bar->setTextFormat(Qt::PlainText);
    bar->setObjectName(QStringLiteral("snackBar"));
    bar->setWordWrap(true);
    bar->setStyleSheet(fontCss(context, 14));
    bar->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    const int w = std::min(window->width() - 32, 600);
    bar->setFixedWidth(w);
    bar->adjustSize();
    bar->move((window->width() - w) / 2, window->height() - bar->height() - 24);
    bar->show();
    bar->raise();
    QTimer::singleShot(durationMs, bar, &QObject::deleteLater);
}
