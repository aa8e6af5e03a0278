#include "memo_ui.h"

#include "app_scope.h"
#include "l10n.h"
#include "shared_views.h"
#include "shell_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace MemoUi {

QLabel *text(QWidget *parent, const QString &text, double px, int weight, const QColor &color,
             Qt::Alignment align) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(fontCss(parent, px, weight) +
                     QStringLiteral("color:%1;").arg(color.name(QColor::HexArgb)));
    if (align)
        l->setAlignment(align);
    return l;
}

QColor onSurface(const QWidget *w) {
    return ShellStyle::theme(w).scheme.onSurface;
}

Qt::Alignment startAlign() {
    return Qt::AlignAbsolute | Qt::AlignVCenter | (l10n::isArabic() ? Qt::AlignRight : Qt::AlignLeft);
}

void restyleButton(QPushButton *b, const QString &text, char16_t icon, const QColor &fill) {
    b->setText(text);
    b->setIcon(icon ? Fa::icon(icon, Qt::white, 16) : QIcon());
    b->setStyleSheet(
        QStringLiteral("QPushButton{%4color:white;background:%1;border:none;border-radius:18px;padding:8px 16px;}"
                       "QPushButton:disabled{background:%2;color:%3;}")
            .arg(fill.name(), ShellStyle::css(ShellStyle::argb(0xFF9E9E9E, 0.35)),
                 ShellStyle::css(ShellStyle::argb(0xFF757575)), fontCss(b, 14, 700)));
}

QPushButton *button(QWidget *parent, const QString &text, char16_t icon, const QColor &fill) {
    auto *b = new QPushButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    restyleButton(b, text, icon, fill);
    return b;
}

QPushButton *chip(QWidget *parent, const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    styleChip(b, false);
    return b;
}

void styleChip(QPushButton *b, bool selected) {
    b->setChecked(selected);
    const QColor fill = ShellStyle::argb(ShellStyle::kPurple);
    const QColor fg = selected ? QColor(Qt::white) : ShellStyle::theme(b).scheme.onSurface;
    b->setStyleSheet(
        QStringLiteral("QPushButton{%4color:%1;background:%2;border:1px solid %3;border-radius:15px;padding:5px 10px;}")
            .arg(fg.name(), selected ? fill.name() : ShellStyle::css(ShellStyle::cardColor(b)),
                 selected ? ShellStyle::argb(ShellStyle::kGold).name()
                          : ShellStyle::theme(b).scheme.outlineVariant.name(QColor::HexArgb),
                 fontCss(b, 13, selected ? 800 : 500)));
}

QLabel *numberBadge(QWidget *parent, int number) {
    auto *l = new QLabel(QString::number(number), parent);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(34, 34);
    l->setStyleSheet(fontCss(parent, 13, 700) +
                     QStringLiteral("color:%1;background:%2;border-radius:17px;")
                         .arg(ShellStyle::iconColor(ShellStyle::kPurple, parent).name(),
                              ShellStyle::css(ShellStyle::argb(ShellStyle::kPurple, 0.12))));
    return l;
}

} // namespace MemoUi

MemoCard::MemoCard(QWidget *parent, bool clickable) : QFrame(parent), m_clickable(clickable) {
    setObjectName(QStringLiteral("memoCard"));
    setAttribute(Qt::WA_StyledBackground);
    if (clickable)
        setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("#memoCard{background:%1;border:1px solid %2;border-radius:14px;}")
                      .arg(ShellStyle::css(ShellStyle::cardColor(this)),
                           ShellStyle::theme(this).scheme.outlineVariant.name(QColor::HexArgb)));
}

void MemoCard::mouseReleaseEvent(QMouseEvent *e) {
    if (m_clickable && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        emit clicked();
        return;
    }
    QFrame::mouseReleaseEvent(e);
}

MemoArtPage::MemoArtPage(QWidget *parent) : QWidget(parent) {
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ShellStyle::theme(parent).scheme.surface);
    setPalette(pal);
    m_art = new FlowingArt(1.0, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}") +
                            ShellStyle::thinScrollBarCss(this));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *outer = new QHBoxLayout(body);
    outer->setContentsMargins(16, 12, 16, 24);
    auto *inner = new QWidget(body);
    inner->setMaximumWidth(760);
    outer->addStretch();
    outer->addWidget(inner, 1);
    outer->addStretch();
    m_col = new QVBoxLayout(inner);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(10);
    m_col->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(body);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_scroll);
    m_art->lower();
}

void MemoArtPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    m_art->setGeometry(rect());
}
