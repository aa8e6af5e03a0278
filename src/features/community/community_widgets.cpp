#include "community_widgets.h"

#include "account_form.h"
#include "account_screens.h"
#include "app_scope.h"
#include "app_theme.h"
#include "feature_screens.h"
#include "l10n.h"
#include "root_navigator.h"
#include "shell_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QVBoxLayout>

namespace Community {

AuthService *auth(const QWidget *context) {
    return AccountScreens::auth(context);
}

QLabel *label(QWidget *parent, const QString &text, double px, int weight, const QColor &color) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(fontCss(parent, px, weight) + QStringLiteral("color:%1;").arg(color.name(QColor::HexArgb)));
    return l;
}

QColor muted(const QWidget *w) {
    return ShellStyle::secondaryText(w);
}

QColor text(const QWidget *w) {
    return ShellStyle::theme(w).scheme.onSurface;
}

QPushButton *button(QWidget *parent, const QString &text, bool filled) {
    auto *b = new QPushButton(text, parent);
    const ColorScheme &c = ShellStyle::theme(parent).scheme;
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(filled ? 44 : 34);
    b->setStyleSheet(
        filled ? QStringLiteral("QPushButton{") + fontCss(parent, 15, 700) + QStringLiteral("background:%1;color:%2;border:none;border-radius:12px;padding:0 18px;}"
                                    "QPushButton:disabled{background:%3;color:%4;}")
                         .arg(c.primary.name(), c.onPrimary.name(), ShellStyle::css(ShellStyle::argb(0xFF888888, 0.25)),
                              muted(parent).name())
               : QStringLiteral("QPushButton{") + fontCss(parent, 14, 600) + QStringLiteral("background:transparent;color:%1;border:none;padding:4px 10px;}"
                                    "QPushButton:disabled{color:%2;}")
                         .arg(c.primary.name(), muted(parent).name()));
    return b;
}

QFrame *card(QWidget *parent, const QString &name) {
    auto *f = new QFrame(parent);
    f->setObjectName(name.isEmpty() ? QStringLiteral("communityCard") : name);
    f->setStyleSheet(QStringLiteral("#%1{background:%2;border-radius:16px;border:1px solid %3;}")
                         .arg(f->objectName(), ShellStyle::cardColor(parent).name(),
                              ShellStyle::css(ShellStyle::argb(kPurple, 0.12))));
    return f;
}

QScrollArea *scrollColumn(QWidget *parent, QVBoxLayout **column, int maxWidth) {
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}") + ShellStyle::thinScrollBarCss(parent));
    auto *inner = new QWidget(area);
    inner->setObjectName(QStringLiteral("scrollInner"));
    inner->setAttribute(Qt::WA_TranslucentBackground);
    inner->setStyleSheet(QStringLiteral("#scrollInner{background:transparent;}"));
    area->viewport()->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(16, 12, 16, 96);
    auto *col = new QWidget(inner);
    col->setMaximumWidth(maxWidth);
    row->addStretch();
    row->addWidget(col, 100);
    row->addStretch();
    auto *v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    area->setWidget(inner);
    *column = v;
    return area;
}

QString gradientCss() {
    return QStringLiteral("qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #5B2E9D,stop:1 #3C1E66)");
}

void pushPage(QWidget *context, QWidget *page, std::function<void()> onClosed) {
    if (onClosed)
        QObject::connect(page, &QObject::destroyed, context, [cb = std::move(onClosed)] { cb(); });
    FeatureScreens::push(context, page);
}

void closePage(QWidget *widget) {
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *frame = qobject_cast<PageFrame *>(w)) {
            frame->goBack();
            return;
        }
    if (RootNavigator *nav = RootNavigator::of(widget))
        nav->pop();
}

void hideSnackBars(QWidget *context) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return;
    for (auto *old : window->findChildren<QWidget *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly))
        old->deleteLater();
}

void showActionSnackBar(QWidget *context, const QString &message, const QString &action,
                        std::function<void()> onAction) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return;
    hideSnackBars(context);
    auto *bar = new QFrame(window);
    bar->setObjectName(QStringLiteral("snackBar"));
    bar->setStyleSheet(QStringLiteral("#snackBar{background:#323232;border-radius:8px;}"));
    bar->setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 6, 8, 6);
    row->addWidget(label(bar, message, 14, 500, Qt::white), 1);
    auto *act = new QPushButton(action, bar);
    act->setObjectName(QStringLiteral("snackBarAction"));
    act->setCursor(Qt::PointingHandCursor);
    act->setStyleSheet(QStringLiteral("QPushButton{") + fontCss(context, 14, 700) + QStringLiteral("background:transparent;border:none;color:#CDAD80;padding:6px 10px;}"));
    QPointer<QFrame> guard(bar);
    QObject::connect(act, &QPushButton::clicked, bar, [guard, onAction] {
        if (onAction)
            onAction();
        if (guard)
            guard->deleteLater();
    });
    row->addWidget(act);
    const int w = std::min(window->width() - 32, 600);
    bar->setFixedWidth(w);
    bar->adjustSize();
    bar->move((window->width() - w) / 2, window->height() - bar->height() - 24);
    bar->show();
    bar->raise();
}

QString shortDate(const QDate &date, bool withYear) {
    if (!date.isValid())
        return {};
    const QLocale locale = l10n::isArabic() ? QLocale(QLocale::Arabic) : QLocale(QLocale::English);
    return locale.toString(date, withYear ? QStringLiteral("d MMM yyyy") : QStringLiteral("d MMM"));
}

} // namespace Community

CommunityBusy::CommunityBusy(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("busy"));
    auto *row = new QHBoxLayout(this);
    auto *ring = new BusyRing(this);
    ring->setFixedSize(36, 36);
    row->addStretch();
    row->addWidget(ring);
    row->addStretch();
}
