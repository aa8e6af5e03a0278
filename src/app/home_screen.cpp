#include "home_screen.h"

#include "shared_views.h"

#include <QVBoxLayout>

HomeScreen::HomeScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homeScreen"));
    auto *art = new FlowingArt(1.0, this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(art);
}
