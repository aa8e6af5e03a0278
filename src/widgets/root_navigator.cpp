#include "root_navigator.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace {
QPointer<RootNavigator> g_root;
}

RootNavigator::RootNavigator(QWidget *parent) : QStackedWidget(parent) {
    if (!g_root)
        g_root = this;
}

RootNavigator::~RootNavigator() = default;

RootNavigator *RootNavigator::root() { return g_root; }

RootNavigator *RootNavigator::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *nav = qobject_cast<const RootNavigator *>(w))
            return const_cast<RootNavigator *>(nav);
    return g_root;
}

void RootNavigator::push(QWidget *screen) {
    addWidget(screen);
    setCurrentWidget(screen);
    emit screenChanged(screen);
}

void RootNavigator::replace(QWidget *screen, int fadeMs) {
    QWidget *old = currentWidget();
    addWidget(screen);
    setCurrentWidget(screen);
    if (old) {
        removeWidget(old);
        old->deleteLater();
    }
    if (fadeMs > 0) {
        auto *effect = new QGraphicsOpacityEffect(screen);
        effect->setOpacity(0);
        screen->setGraphicsEffect(effect);
        auto *anim = new QPropertyAnimation(effect, "opacity", screen);
        anim->setDuration(fadeMs);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        connect(anim, &QPropertyAnimation::finished, screen, [screen] { screen->setGraphicsEffect(nullptr); });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    emit screenChanged(screen);
}

bool RootNavigator::pop() {
    if (count() < 2)
        return false;
    QWidget *old = currentWidget();
    removeWidget(old);
    old->deleteLater();
    emit screenChanged(currentWidget());
    return true;
}

bool RootNavigator::isShown(const QWidget *screen) const {
    const QWidget *top = currentWidget();
    for (const QWidget *w = screen; w; w = w->parentWidget())
        if (w == top)
            return true;
    return false;
}
