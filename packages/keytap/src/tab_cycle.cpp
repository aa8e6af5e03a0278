#include "tab_cycle.h"

#include <QApplication>
#include <QWidget>

namespace TabCycle {

bool moveWithin(QWidget *scope, bool next) {
    QWidget *start = QApplication::focusWidget();
    if (!start || !scope->isAncestorOf(start))
        start = scope;
    QWidget *w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != scope && scope->isAncestorOf(w) && w->isVisibleTo(scope) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != start);
    return true;
}

} // namespace TabCycle
