#include "widgets/tab_row.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>

TabRow::TabRow(const QList<QPair<QString, QString>> &tabs, QWidget *parent) : QWidget(parent) {
    setFixedHeight(48);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < tabs.size(); ++i) {
        auto *b = new QPushButton(tabs[i].second, this);
        b->setObjectName(tabs[i].first);
        b->setCursor(Qt::PointingHandCursor);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(b, &QPushButton::clicked, this, [this, i] { emit tabClicked(i); });
        row->addWidget(b, 1);
        m_tabs << b;
    }
}

void TabRow::setSelected(int index) {
    mark(m_tabs, index);
}

void TabRow::mark(const QList<QPushButton *> &buttons, int index) {
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setProperty("variant", "tab");
        buttons[i]->setProperty("selected", i == index);
        buttons[i]->style()->unpolish(buttons[i]);
        buttons[i]->style()->polish(buttons[i]);
    }
}
