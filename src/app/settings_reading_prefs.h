#pragma once

#include "quran/presentation/controllers/reading_prefs.h"

#include <QPointer>

class AppScope;
class AppSettings;

// The mushaf's reading preferences as the display package sees them: the
// application settings' tajweed switch and text scale, and the reading
// paper the scope gives for the chosen background under the current theme.
// Each is announced only when it changed (most changes of the settings, such
// as the last read ayah on every page turn, are none of these).
class SettingsReadingPrefs : public ReadingPrefs {
    Q_OBJECT
  public:
    SettingsReadingPrefs(AppSettings &settings, AppScope *scope, QObject *parent = nullptr);
    bool tajweedEnabled() const override { return m_tajweed; }
    qreal textScale() const override { return m_scale; }
    PageColors pageColors() const override { return m_colors; }
    void setTextScale(qreal scale) override;

  private:
    PageColors currentColors() const;
    void follow();

    QPointer<AppSettings> m_settings;
    QPointer<AppScope> m_scope;
    bool m_tajweed = false;
    qreal m_scale = 1.0;
    PageColors m_colors;
};
