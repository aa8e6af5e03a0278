#include "widgets/snack_bar.h"

#include "widgets/kit_style.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace SnackBar {
namespace {
// Keeps the bar at the bottom centre of its window.
class Bar : public QFrame {
  public:
    explicit Bar(QWidget *window) : QFrame(window) {
        setObjectName(QStringLiteral("snackBarFrame"));
        setAttribute(Qt::WA_StyledBackground);
        window->installEventFilter(this);
    }
    void place() {
        QWidget *w = parentWidget();
        const int width = std::min(w->width() - 32, 600);
        setFixedWidth(width);
        setFixedHeight(layout()->totalHeightForWidth(width));
        move((w->width() - width) / 2, w->height() - height() - 24);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QFrame::eventFilter(watched, event);
    }
};

Bar *make(QWidget *context, const QString &text) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    hide(context);
    auto *bar = new Bar(window);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(8);
    auto *label = new QLabel(text, bar);
    // Snack bars carry the server's own messages too: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("snackBar"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    row->addWidget(label, 1);
    return bar;
}

void present(Bar *bar) {
    bar->place();
    bar->show();
    bar->raise();
}
} // namespace

void hide(QWidget *context) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return;
    for (auto *old :
         window->findChildren<QFrame *>(QStringLiteral("snackBarFrame"), Qt::FindDirectChildrenOnly)) {
        old->hide();
        // Named no longer, so a lookup right after finds only the new bar.
        old->setObjectName(QString());
        if (auto *label = old->findChild<QLabel *>(QStringLiteral("snackBar")))
            label->setObjectName(QString());
        old->deleteLater();
    }
}

void show(QWidget *context, const QString &text, int durationMs) {
    Bar *bar = make(context, text);
    if (!bar)
        return;
    present(bar);
    QTimer::singleShot(durationMs, bar, &QObject::deleteLater);
}

void showWithAction(QWidget *context, const QString &text, const QString &action,
                    std::function<void()> onAction) {
    Bar *bar = make(context, text);
    if (!bar)
        return;
    auto *act = new QPushButton(action, bar);
    act->setObjectName(QStringLiteral("snackBarAction"));
    act->setCursor(Qt::PointingHandCursor);
    QPointer<QFrame> guard(bar);
    QObject::connect(act, &QPushButton::clicked, bar, [guard, onAction] {
        if (onAction)
            onAction();
        if (guard)
            guard->deleteLater();
    });
    bar->layout()->addWidget(act);
    present(bar);
}

} // namespace SnackBar
