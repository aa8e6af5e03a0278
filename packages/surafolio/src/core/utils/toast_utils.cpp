#include "core/utils/toast_utils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

ToastUtils &ToastUtils::instance() {
    static ToastUtils utils;
    return utils;
}

ToastUtils::Style ToastUtils::defaultStyle(bool dark) {
    Style s;
    s.background = dark ? QColor(0xFF3A3A3A) : QColor(0xFF323232);
    s.text = QColor(Qt::white);
    s.font.setPointSizeF(11);
    return s;
}

void ToastUtils::showToast(QWidget *context, const QString &text) {
    QWidget *host = context && context->isVisible() ? context : nullptr;
    if (!host && m_globalContext)
        host = m_globalContext();
    // Messages without a view of their own (a player error) go to the window in use.
    if (!host)
        host = QApplication::activeWindow();
    if (!host)
        return;
    QWidget *window = host->window();
    if (!window)
        return;
    const bool dark = window->palette().color(QPalette::Window).lightness() < 128;
    const Style style = m_style ? m_style(dark) : defaultStyle(dark);
    if (m_current)
        m_current->deleteLater();
    auto *label = new QLabel(text, window);
    label->setObjectName(QStringLiteral("surafolioToast"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(style.font);
    label->setContentsMargins(16, 10, 16, 10);
    label->setStyleSheet(
        QStringLiteral("QLabel#surafolioToast { background: %1; color: %2; border-radius: 12px; }")
            .arg(style.background.name(QColor::HexArgb), style.text.name(QColor::HexArgb)));
    const int width = qMax(120, window->width() - style.margin.left() - style.margin.right());
    label->setFixedWidth(width);
    label->adjustSize();
    label->move(style.margin.left(), window->height() - label->height() - style.margin.bottom());
    label->raise();
    label->show();
    m_current = label;
    QTimer::singleShot(3000, label, &QObject::deleteLater);
}
