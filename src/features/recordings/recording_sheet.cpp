#include "recording_sheet.h"

#include "app_scope.h"
#include "recordings_common.h"
#include "shell_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <qcoro/qcorosignal.h>

RecordingSheet::RecordingSheet(QWidget *context, std::optional<bool> dark)
    : QWidget(context ? context->window() : nullptr) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    m_dark = dark.value_or(ShellStyle::isDark(context));
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    else
        resize(480, 640);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("sheetPanel"));
    m_panel->setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(m_panel);
    outer->setContentsMargins(0, 10, 0, 0);
    outer->setSpacing(6);
    auto *handle = new QWidget(m_panel);
    handle->setObjectName(QStringLiteral("sheetHandle"));
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(
        QStringLiteral("#sheetHandle{background:%1;border-radius:2px;}")
            .arg(ShellStyle::css(m_dark ? QColor(255, 255, 255, 70) : QColor(0, 0, 0, 60))));
    outer->addWidget(handle, 0, Qt::AlignHCenter);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}") +
                            ShellStyle::thinScrollBarCss(context));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("sheetContent"));
    m_content->setAutoFillBackground(false);
    m_content->setStyleSheet(QStringLiteral("#sheetContent{background:transparent;}"));
    m_body = new QVBoxLayout(m_content);
    m_body->setContentsMargins(20, 8, 20, 20);
    m_body->setSpacing(12);
    m_scroll->setWidget(m_content);
    m_content->installEventFilter(this);
    outer->addWidget(m_scroll);
}

// Whoever awaits the sheet resumes also when the window takes it down.
RecordingSheet::~RecordingSheet() {
    if (!m_closed) {
        m_closed = true;
        emit closed();
    }
}

QColor RecordingSheet::textColor() const {
    return m_dark ? QColor(0xF3, 0xEE, 0xF8) : QColor(0x1D, 0x17, 0x26);
}

QLabel *RecordingSheet::addTitle(char16_t glyph, const QString &title) {
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(Fa::label(glyph, m_dark ? RecordingColors::gold : RecordingColors::accent, 20));
    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("sheetTitle"));
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(fontCss(this, 18, 700) + QStringLiteral("color:%1;").arg(textColor().name()));
    row->addWidget(label, 1);
    m_body->addLayout(row);
    return label;
}

QLabel *RecordingSheet::addLabel(const QString &text, double px, int weight) {
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(fontCss(this, px, weight) + QStringLiteral("color:%1;").arg(textColor().name()));
    m_body->addWidget(label);
    return label;
}

SheetButton::SheetButton(const QString &text, char16_t glyph, QWidget *parent)
    : QPushButton(parent), m_text(text), m_glyph(glyph) {
    setMinimumHeight(46);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setColor(RecordingColors::accent);
    // Labels rather than the button's own text: a styled button places
    // Arabic text apart from its icon.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    row->addStretch();
    m_icon = new QLabel(this);
    m_label = new QLabel(text, this);
    m_label->setObjectName(QStringLiteral("sheetButtonText"));
    for (QLabel *l : {m_icon, m_label}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(l);
    }
    row->addStretch();
    m_ring = new SheetBusyRing(Qt::white, 18, this);
    m_ring->hide();
    setBusy(false);
}

void SheetButton::setColor(const QColor &color) {
    m_color = color;
    setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:14px;}"
                                 "QPushButton:disabled{background:%2;}")
                      .arg(color.name(), ShellStyle::css(QColor(128, 128, 128, 70))));
}

void SheetButton::setContent(const QString &text, char16_t glyph) {
    m_text = text;
    m_glyph = glyph;
    m_label->setText(text);
    setAccessibleName(text);
    restyle();
}

void SheetButton::setBusy(bool busy) {
    m_busy = busy;
    m_icon->setVisible(!busy);
    m_label->setVisible(!busy);
    m_ring->setVisible(busy);
    restyle();
}

void SheetButton::changeEvent(QEvent *e) {
    QPushButton::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        restyle();
}

void SheetButton::restyle() {
    const QColor fg = isEnabled() ? QColor(Qt::white) : QColor(128, 128, 128);
    m_icon->setPixmap(Fa::pixmap(m_glyph, fg, 16));
    m_label->setStyleSheet(fontCss(this, 15, 600) +
                           QStringLiteral("color:%1;background:transparent;").arg(ShellStyle::css(fg)));
}

void SheetButton::resizeEvent(QResizeEvent *e) {
    QPushButton::resizeEvent(e);
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void RecordingSheet::place() {
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    const int w = std::min(width(), 720);
    m_content->adjustSize();
    const int wanted = m_content->sizeHint().height() + 24 + (m_footer ? m_footer->sizeHint().height() : 0);
    const int h = std::min(wanted, int(height() * 0.92));
    m_panel->setGeometry((width() - w) / 2, height() - h, w, h);
}

QVBoxLayout *RecordingSheet::footer() {
    if (!m_footer) {
        m_footer = new QWidget(m_panel);
        m_footer->setObjectName(QStringLiteral("sheetFooter"));
        auto *column = new QVBoxLayout(m_footer);
        column->setContentsMargins(20, 6, 20, 14);
        column->setSpacing(8);
        static_cast<QVBoxLayout *>(m_panel->layout())->addWidget(m_footer);
        m_footer->installEventFilter(this);
    }
    return static_cast<QVBoxLayout *>(m_footer->layout());
}

void RecordingSheet::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    place();
}

void RecordingSheet::dismiss() {
    if (m_closed)
        return;
    m_closed = true;
    emit closed();
    close();
}

QCoro::Task<> RecordingSheet::exec() {
    show();
    raise();
    setFocus();
    place();
    if (m_closed)
        co_return;
    co_await qCoro(this, &RecordingSheet::closed);
}

void RecordingSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 120));
    const QRectF r = m_panel->geometry();
    QPainterPath path;
    const double radius = 24;
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    path.lineTo(r.right(), r.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, m_dark ? RecordingColors::sheetDark : QColor(Qt::white));
}

void RecordingSheet::mousePressEvent(QMouseEvent *e) {
    if (!m_panel->geometry().contains(e->position().toPoint()))
        dismiss();
}

void RecordingSheet::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back)
        dismiss();
    else
        QWidget::keyPressEvent(e);
}

bool RecordingSheet::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (event->type() == QEvent::LayoutRequest && (watched == m_content || watched == m_footer))
        place();
    return QWidget::eventFilter(watched, event);
}

SheetBusyRing::SheetBusyRing(const QColor &color, int size, QWidget *parent)
    : QWidget(parent), m_color(color) {
    setFixedSize(size, size);
    startTimer(60);
}

void SheetBusyRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), m_angle * 16, 270 * 16);
}

void SheetBusyRing::timerEvent(QTimerEvent *) {
    m_angle = (m_angle - 30) % 360;
    update();
}
