#include "features/reader/rail_handle.h"
#include "features/reader/quran_reader_screen.h"

#include "widgets/app_scope.h"

#include <QMouseEvent>
#include <QPainter>

RailHandle::RailHandle(QuranReaderScreen *reader, QWidget *parent) : QWidget(parent), m_reader(reader) {
    setObjectName(QStringLiteral("readerRailHandle"));
    setFixedWidth(6);
    setCursor(Qt::SplitHCursor);
}

void RailHandle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const AppScope *scope = AppScope::of(this);
    QColor c = scope ? scope->theme().scheme.outlineVariant : QColor();
    if (!c.isValid())
        c = scope ? scope->theme().scheme.onSurface : QColor(0xCC, 0xCC, 0xCC);
    p.fillRect(rect(), c);
}

void RailHandle::mousePressEvent(QMouseEvent *e) {
    m_lastX = e->globalPosition().x();
}

void RailHandle::mouseMoveEvent(QMouseEvent *e) {
    const double x = e->globalPosition().x();
    m_reader->dragRailHandle(x - m_lastX);
    m_lastX = x;
}
