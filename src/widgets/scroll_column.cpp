#include "scroll_column.h"

#include "shared_views.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

ScrollColumn::ScrollColumn(QWidget *parent, int maxWidth, const QMargins &margins) : QWidget(parent) {
    setObjectName(QStringLiteral("scrollColumn"));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("scrollBody"));
    auto *centre = new QHBoxLayout(m_body);
    centre->setContentsMargins(margins);
    auto *inner = new QWidget(m_body);
    inner->setMaximumWidth(maxWidth);
    centre->addStretch();
    centre->addWidget(inner, 100);
    centre->addStretch();
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    m_scroll->setWidget(m_body);
    m_body->setAutoFillBackground(false); // setWidget turned it on
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
}

ScrollColumn *ScrollColumn::fill(QWidget *screen, int maxWidth, bool withArt) {
    auto *column = new ScrollColumn(screen, maxWidth);
    if (!withArt) {
        auto *layout = new QVBoxLayout(screen);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(column);
        return column;
    }
    auto *stack = new QStackedLayout(screen);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(column);
    stack->addWidget(new FlowingArt(1.0, screen));
    stack->setCurrentWidget(column);
    return column;
}
