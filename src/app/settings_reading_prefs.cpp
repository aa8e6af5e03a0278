#include "app/settings_reading_prefs.h"

#include "core/settings/app_settings.h"
#include "core/ui/reading_bg.h"
#include "widgets/app_scope.h"

#include <utility>

SettingsReadingPrefs::SettingsReadingPrefs(AppSettings &settings, AppScope *scope, QObject *parent)
    : ReadingPrefs(parent), m_settings(&settings), m_scope(scope), m_tajweed(settings.quranTajweed()),
      m_scale(settings.quranScale()) {
    m_colors = currentColors();
    connect(&settings, &AppSettings::changed, this, &SettingsReadingPrefs::follow);
    // The paper of an unchosen background is the theme's own.
    if (scope)
        connect(scope, &AppScope::appearanceChanged, this, &SettingsReadingPrefs::follow);
}

ReadingPrefs::PageColors SettingsReadingPrefs::currentColors() const {
    // Every mushaf view lies on the same paper: the chosen one, else the theme's.
    const ReadingBg &bg = m_scope
                              ? m_scope->readingBg(m_settings)
                              : ReadingBg::byIndex(m_settings ? m_settings->quranBg() : ReadingBg::kCream);
    return {bg.isDark, bg.background, bg.foreground};
}

void SettingsReadingPrefs::follow() {
    if (!m_settings)
        return;
    const bool tajweed = m_settings->quranTajweed();
    const qreal scale = m_settings->quranScale();
    const PageColors colors = currentColors();
    const bool newTajweed = std::exchange(m_tajweed, tajweed) != tajweed;
    const bool newScale = std::exchange(m_scale, scale) != scale;
    const bool newColors = !(std::exchange(m_colors, colors) == colors);
    if (newTajweed)
        emit tajweedChanged();
    if (newScale)
        emit textScaleChanged();
    if (newColors)
        emit pageColorsChanged();
}

void SettingsReadingPrefs::setTextScale(qreal scale) {
    if (m_settings)
        m_settings->setQuranScale(scale);
}
