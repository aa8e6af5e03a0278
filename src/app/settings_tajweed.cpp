#include "app/settings_tajweed.h"

#include "core/settings/app_settings.h"

SettingsTajweed::SettingsTajweed(AppSettings &settings, QObject *parent)
    : TajweedSetting(parent), m_settings(&settings), m_on(settings.quranTajweed()) {
    // Most changes of the settings are not this one.
    connect(&settings, &AppSettings::changed, this, [this] {
        if (!m_settings || m_settings->quranTajweed() == m_on)
            return;
        m_on = m_settings->quranTajweed();
        emit tajweedChanged();
    });
}
