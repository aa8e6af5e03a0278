#pragma once

#include "core/location/location_disclosure.h"

#include <QPointer>
#include <QWidget>

// The one-time location consent as an alert in the window of a screen.
class WidgetConsentPrompt : public ConsentPrompt {
  public:
    explicit WidgetConsentPrompt(QWidget *screen) : m_screen(screen) {}
    bool isShown() const override;
    QCoro::Task<std::optional<bool>> ask(const QString &title, const QString &body,
                                         const QString &declineLabel, const QString &acceptLabel) override;

  private:
    QPointer<QWidget> m_screen;
};

// The consent asked in the screen's window; false when it is refused.
QCoro::Task<bool> askLocationConsent(QWidget *screen);
