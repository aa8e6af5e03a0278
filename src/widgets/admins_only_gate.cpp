#include "widgets/admins_only_gate.h"

#include "widgets/kit_helpers.h"
#include "widgets/shared_views.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

AdminsOnlyGate::AdminsOnlyGate(QWidget *screen, const QString &notice)
    : QObject(screen), m_screen(screen), m_art(new FlowingArt(1.0, screen)) {
    m_outer = new QVBoxLayout(screen);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_notice = Kit::textLabel(notice, Kit::TextStyle::Subtitle, Kit::Role::OnSurface, screen);
    m_notice->setObjectName(QStringLiteral("adminsOnly"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_outer->addWidget(m_notice);
    screen->installEventFilter(this);
}

void AdminsOnlyGate::setContent(QWidget *content) {
    m_content = content;
    m_outer->addWidget(content, 1);
    m_art->lower();
}

void AdminsOnlyGate::show(bool admin) {
    m_notice->setVisible(!admin);
    if (m_content)
        m_content->setVisible(admin);
    m_art->setVisible(admin);
}

bool AdminsOnlyGate::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_screen && event->type() == QEvent::Resize) {
        m_art->setGeometry(m_screen->rect());
        m_art->lower();
    }
    return QObject::eventFilter(watched, event);
}
