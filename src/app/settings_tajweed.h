#pragma once

#include "quran/presentation/controllers/tajweed_setting.h"

#include <QPointer>

class AppSettings;

// The mushaf's tajweed switch as the display package sees it: the
// application setting, whose changes it passes on.
class SettingsTajweed : public TajweedSetting {
    Q_OBJECT
  public:
    explicit SettingsTajweed(AppSettings &settings, QObject *parent = nullptr);
    bool tajweedEnabled() const override { return m_on; }

  private:
    QPointer<AppSettings> m_settings;
    bool m_on = false;
};
