#include "features/khatmas/group_page.h"

#include "widgets/busy_indicator.h"
#include "widgets/glyph_icons.h"
#include "widgets/kit_helpers.h"
#include "widgets/shared_views.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

GroupPage::GroupPage(QWidget *screen, std::function<void()> reload)
    : QObject(screen), m_screen(screen), m_reload(std::move(reload)) {
    screen->installEventFilter(this);
}

void GroupPage::setFloating(QWidget *floating) {
    m_floating = floating;
    Kit::keepAtEnd(m_screen, floating);
}

void GroupPage::makeBody(int maxWidth, int spacing) {
    m_stack = new QStackedLayout(m_screen);
    m_busyView = BusyIndicator::centred(m_screen, 36);
    m_listView = Kit::scrollColumn(m_screen, &m_list, maxWidth);
    m_list->setSpacing(spacing);
    m_stack->addWidget(m_busyView);
    m_stack->addWidget(m_listView);
}

bool GroupPage::showState(bool loading, const std::optional<QString> &error) {
    if (loading) {
        m_stack->setCurrentWidget(m_busyView);
        return true;
    }
    if (!error)
        return false;
    if (m_offline) {
        m_stack->removeWidget(m_offline);
        m_offline->deleteLater();
    }
    m_offline = new OfflineView(m_reload, *error, m_screen);
    m_offline->setObjectName(QStringLiteral("offlineView"));
    m_stack->addWidget(m_offline);
    m_stack->setCurrentWidget(m_offline);
    return true;
}

void GroupPage::showColumn() {
    m_stack->setCurrentWidget(m_listView);
}

RowView *GroupPage::makeRows(int maxWidth, int spacing, int room) {
    m_rows = new RowView(m_screen);
    m_rows->setColumnMargins(QMargins(16, 12, 16, 96 + room));
    m_rows->setMaxColumnWidth(maxWidth);
    m_rows->setSpacing(spacing);
    m_stack->addWidget(m_rows);
    return m_rows;
}

void GroupPage::showRows() {
    m_stack->setCurrentWidget(m_rows);
}

void GroupPage::raiseFloating() {
    if (m_floating)
        m_floating->raise();
}

QPushButton *GroupPage::floatingButton(QWidget *parent, const QString &text, char16_t glyph,
                                       const QString &name, int height) {
    auto *b = Kit::button(parent, text);
    b->setObjectName(name);
    b->setIcon(Fa::icon(glyph, Kit::theme(parent).scheme.onPrimary, 16));
    b->setMinimumHeight(height);
    return b;
}

bool GroupPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_screen && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        m_reload();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
