#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

// Short floating messages at the bottom of the window.
class ToastUtils {
  public:
    struct Style {
        QColor background;
        QColor text;
        QFont font;
        QMargins margin{16, 16, 16, 24};
    };
    static ToastUtils &instance();

    // Shows the text for 3 s over the context's window. A context that is
    // gone falls back to the global context provider, then to the active
    // window; with none, nothing is shown.
    void showToast(QWidget *context, const QString &text);

    // The navigation layer's global context (set by the screen).
    void setGlobalContextProvider(std::function<QWidget *()> provider) {
        m_globalContext = std::move(provider);
    }
    // The themed style (set by the views' theme); else defaults per mode.
    void setStyleProvider(std::function<Style(bool dark)> provider) { m_style = std::move(provider); }
    static Style defaultStyle(bool dark);
    // The toast shown last, while it is on screen (tests).
    QWidget *currentToast() const { return m_current; }

  private:
    std::function<QWidget *()> m_globalContext;
    std::function<Style(bool)> m_style;
    QPointer<QWidget> m_current;
};
