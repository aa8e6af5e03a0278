#include "widgets/section_header.h"

#include "widgets/kit_style.h"
#include "widgets/live_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

SectionHeader::SectionHeader(const QString &ar, const QString &en, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sectionHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 4);
    row->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    Live::setText(m_title, ar, en);
    Kit::styleLabel(m_title, Kit::TextStyle::Subtitle);
    m_title->setWordWrap(false);
    row->addWidget(m_title, 1);
}

void SectionHeader::setSmall(bool on) {
    Kit::styleLabel(m_title, on ? Kit::TextStyle::Overline : Kit::TextStyle::Subtitle,
                    on ? Kit::Role::Muted : Kit::Role::OnSurface);
    m_title->setWordWrap(false);
}

QPushButton *SectionHeader::setAction(const QString &ar, const QString &en) {
    if (!m_action) {
        m_action = new QPushButton(this);
        m_action->setObjectName(QStringLiteral("sectionAction"));
        m_action->setProperty("variant", "text");
        m_action->setCursor(Qt::PointingHandCursor);
        connect(m_action, &QPushButton::clicked, this, &SectionHeader::actionClicked);
        layout()->addWidget(m_action);
    }
    Live::setText(m_action, ar, en);
    return m_action;
}
