#include "widgets/scroll_column.h"

#include "widgets/layout_clear.h"
#include "widgets/shared_views.h"

#include <QHBoxLayout>
#include <QScrollArea>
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
    if (withArt)
        column->setArt(1.0);
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column);
    return column;
}

ScrollColumn *ScrollColumn::overArt(QWidget *parent, double art, int spacing) {
    auto *column = new ScrollColumn(parent);
    column->setAutoFillBackground(true); // the theme's surface
    column->setArt(art);
    column->m_column->setSpacing(spacing);
    // The column keeps to the top as an item of its row, not as a layout
    // aligned in its widget: an aligned layout takes the height of its size
    // hint, which at a narrow width is less than its wrapped lines need, and
    // they were cut.
    if (auto *row = qobject_cast<QBoxLayout *>(column->m_body->layout()))
        row->setAlignment(column->m_column->parentWidget(), Qt::AlignTop);
    return column;
}

void ScrollColumn::setArt(double strength) {
    delete m_art;
    m_art = new FlowingArt(strength, this);
    m_art->setGeometry(rect());
    m_art->lower();
    m_art->show();
}

void ScrollColumn::clear() {
    LayoutUtil::clear(m_column);
}

void ScrollColumn::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (m_art)
        m_art->setGeometry(rect());
}
