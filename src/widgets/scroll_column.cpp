#include "widgets/scroll_column.h"

#include "widgets/shared_views.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

CentredScroll makeCentredScroll(QWidget *parent, const QMargins &margins, int maxWidth, int spacing) {
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("scrollBody"));
    auto *centre = new QHBoxLayout(body);
    centre->setContentsMargins(margins);
    auto *inner = new QWidget(body);
    inner->setMaximumWidth(maxWidth);
    centre->addStretch();
    centre->addWidget(inner, 100);
    centre->addStretch();
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    scroll->setWidget(body);
    body->setAutoFillBackground(false); // setWidget turned it on
    return {scroll, body, column};
}

ScrollColumn::ScrollColumn(QWidget *parent, int maxWidth, const QMargins &margins) : QWidget(parent) {
    setObjectName(QStringLiteral("scrollColumn"));
    const CentredScroll parts = makeCentredScroll(this, margins, maxWidth);
    m_scroll = parts.scroll;
    m_body = parts.body;
    m_column = parts.column;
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
