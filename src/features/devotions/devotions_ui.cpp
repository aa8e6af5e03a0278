#include "devotions_ui.h"
#include "layout_clear.h"

#include "app_scope.h"
#include "l10n.h"
#include "shared_views.h"
#include "shell_style.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace DevotionsUi {

std::function<void(bool)> haptic = [](bool) {};

QColor onSurface(const QWidget *w) {
    return ShellStyle::theme(w).scheme.onSurface;
}

QLabel *text(QWidget *parent, const QString &t, double px, int weight, const QColor &color, Qt::Alignment align) {
    auto *l = new QLabel(t, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    if (align)
        l->setAlignment(align);
    l->setStyleSheet(fontCss(parent, px, weight) + QStringLiteral("color:%1;background:transparent;").arg(color.name()));
    return l;
}

QLabel *pill(QWidget *parent, const QString &t, const QColor &fg, const QColor &bg) {
    auto *l = new QLabel(t, parent);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(fontCss(parent, 12, 700) + QStringLiteral("color:%1;background:%2;border-radius:10px;padding:3px 10px;")
                                                   .arg(fg.name(), ShellStyle::css(bg)));
    return l;
}

QWidget *emptyState(QWidget *parent, char16_t icon, const QString &title, const QString &message) {
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("emptyState"));
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(24, 40, 24, 40);
    col->setSpacing(10);
    col->addStretch();
    QColor faded = ShellStyle::secondaryText(parent);
    faded.setAlphaF(0.5);
    col->addWidget(Fa::label(icon, faded, 64, w), 0, Qt::AlignHCenter);
    col->addWidget(text(w, title, 18, 800, onSurface(parent), Qt::AlignCenter));
    col->addWidget(text(w, message, 14, 400, ShellStyle::secondaryText(parent), Qt::AlignCenter));
    col->addStretch();
    return w;
}

} // namespace DevotionsUi

DevCard::DevCard(QWidget *parent, bool clickable) : QFrame(parent), m_clickable(clickable) {
    setObjectName(QStringLiteral("devCard"));
    setAttribute(Qt::WA_StyledBackground);
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(16, 14, 16, 14);
    m_col->setSpacing(8);
    if (clickable)
        setCursor(Qt::PointingHandCursor);
    restyle();
}

void DevCard::setBorder(const QColor &color) {
    m_border = color;
    restyle();
}

void DevCard::restyle() {
    const QString border = m_border.isValid() ? QStringLiteral("2px solid %1").arg(m_border.name())
                                              : QStringLiteral("1px solid %1").arg(ShellStyle::theme(this).scheme.outlineVariant.name(QColor::HexArgb));
    const QString sheet = QStringLiteral("DevCard{background:%1;border-radius:16px;border:%2;}")
                              .arg(ShellStyle::css(ShellStyle::cardColor(this)), border);
    // Setting a style sheet changes the palette, which lands here again.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
}

void DevCard::mouseReleaseEvent(QMouseEvent *e) {
    if (m_clickable && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(e);
}

void DevCard::changeEvent(QEvent *e) {
    if (e->type() == QEvent::PaletteChange)
        restyle();
    QFrame::changeEvent(e);
}

ArtPage::ArtPage(QWidget *parent, double art) : QWidget(parent) {
    setLayoutDirection(l10n::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    // The art is drawn over the theme's surface, not over whatever lies below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ShellStyle::theme(parent).scheme.surface);
    setPalette(pal);
    m_art = new FlowingArt(art, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}") + ShellStyle::thinScrollBarCss(this));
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
    m_col->setSpacing(12);
    m_col->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(body);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_scroll);
    m_art->lower();
}

void ArtPage::clear() {
    LayoutUtil::clear(m_col);
}

void ArtPage::resizeEvent(QResizeEvent *e) {
    m_art->setGeometry(rect());
    QWidget::resizeEvent(e);
}
