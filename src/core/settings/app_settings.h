#pragma once

#include <QColor>
#include <QLocale>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class PreferenceStore;

enum class ThemeMode { System = 0, Light = 1, Dark = 2 };

// The user's application preferences. Reads come from memory; every setter
// normalises its input, skips unchanged values where the rule says so,
// updates the field, emits changed(), then writes its key. Setters return
// false only when the store refused or failed the write (the field keeps
// the new value in memory, as the user asked for it).
class AppSettings : public QObject {
    Q_OBJECT
  public:
    // Set by start-up: the display package's highlighted-word colour receives
    // every loaded or set word highlight colour (the package sits above the
    // settings, which stay free of it).
    static std::function<void(quint32 argb)> wordHighlightColorSink;

    // Uses PreferenceStore::instance() unless another store is given.
    explicit AppSettings(PreferenceStore *store = nullptr, QObject *parent = nullptr);

    static constexpr bool smartRecitationSupported = true;
    static constexpr bool isDesktopPlatform = true;

    // Reads every key; a missing key, or one stored with another type,
    // takes its default. Emits changed() once at the end.
    void load();

    ThemeMode themeMode() const { return m_themeMode; }
    int lastSurah() const { return m_lastSurah; }
    int lastAyah() const { return m_lastAyah; }
    bool offlineFatihaRequested() const { return m_offlineFatihaRequested; }
    bool smartRecitationEnabled() const { return m_smartRecitationEnabled; }
    bool smartRecitation() const { return m_smartRecitationEnabled && smartRecitationSupported; }
    int concurrentMic() const { return m_concurrentMic; }
    int timeFormat() const { return m_timeFormat; }
    bool recordIntroSeen() const { return m_recordIntroSeen; }
    bool onboardingDone() const { return m_onboardingDone; }
    double quranScale() const { return m_quranScale; }
    bool quranTajweed() const { return m_quranTajweed; }
    int quranBg() const { return m_quranBg; }
    // The user picked a reading background (stored); without one the mushaf
    // takes the theme's own paper (ReadingBg::forTheme).
    bool quranBgChosen() const { return m_quranBgChosen; }
    std::optional<QString> localeCode() const { return m_localeCode; }
    std::optional<QLocale> appLocale() const;
    bool appLanguageChosen() const { return m_appLanguageChosen; }
    std::optional<QString> janazahCountry() const { return m_janazahCountry; }
    quint32 ayahHighlightColor() const { return m_ayahHighlightColor; }
    QColor ayahHighlightColorValue() const { return QColor::fromRgba(m_ayahHighlightColor); }
    quint32 wordHighlightColor() const { return m_wordHighlightColor; }
    double audioSpeed() const { return m_audioSpeed; }
    bool repeatAyah() const { return m_repeatAyah; }
    std::optional<QString> khatmaName() const { return m_khatmaName; }
    bool shareKhatmaName() const { return m_shareKhatmaName; }
    bool shareDuaName() const { return m_shareDuaName; }
    bool duaShareAsked() const { return m_duaShareAsked; }
    std::optional<quint32> designPrimaryValue() const { return m_designPrimary; }
    std::optional<quint32> designAccentValue() const { return m_designAccent; }
    std::optional<QColor> designPrimary() const;
    std::optional<QColor> designAccent() const;
    double designFontScale() const { return m_designFontScale; }

    bool setThemeMode(ThemeMode mode);
    bool setAppLocale(const QString &code);
    bool setTimeFormat(int format);
    bool setConcurrentMic(int state);
    bool markRecordIntroSeen();
    bool markOnboardingDone();
    bool markOfflineFatihaRequested();
    bool setSmartRecitation(bool on);
    bool setQuranScale(double scale);
    bool setQuranTajweed(bool on);
    bool setQuranBg(int index);
    bool setAyahHighlightColor(quint32 argb);
    bool setWordHighlightColor(quint32 argb);
    bool setAudioSpeed(double speed);
    bool setRepeatAyah(bool on);
    bool setKhatmaName(const std::optional<QString> &name);
    bool setShareKhatmaName(bool on);
    bool setShareDuaName(bool on);
    bool setJanazahCountry(const std::optional<QString> &country);
    bool setDesignPrimary(std::optional<quint32> argb);
    bool setDesignAccent(std::optional<quint32> argb);
    bool setDesignFontScale(double scale);
    bool resetDesign();
    bool saveLastRead(int surah, int ayah);

  signals:
    void changed();

  private:
    PreferenceStore &store() const;
    bool writeOptionalString(const QString &key, const std::optional<QString> &v);
    bool writeOptionalColor(const QString &key, std::optional<quint32> v);

    PreferenceStore *m_store;
    ThemeMode m_themeMode = ThemeMode::System;
    int m_lastSurah = 1;
    int m_lastAyah = 1;
    bool m_offlineFatihaRequested = false;
    bool m_smartRecitationEnabled = false;
    int m_concurrentMic = -1;
    int m_timeFormat = 0;
    bool m_recordIntroSeen = false;
    bool m_onboardingDone = false;
    double m_quranScale = 1.0;
    bool m_quranTajweed = false;
    int m_quranBg = 0;
    bool m_quranBgChosen = false;
    std::optional<QString> m_localeCode;
    bool m_appLanguageChosen = false;
    std::optional<QString> m_janazahCountry;
    quint32 m_ayahHighlightColor = 0xFF5B2E9D;
    quint32 m_wordHighlightColor = 0xFFCDAD80;
    double m_audioSpeed = 1.0;
    bool m_repeatAyah = false;
    std::optional<QString> m_khatmaName;
    bool m_shareKhatmaName = true;
    bool m_shareDuaName = true;
    bool m_duaShareAsked = false;
    std::optional<quint32> m_designPrimary;
    std::optional<quint32> m_designAccent;
    double m_designFontScale = 1.0;
};
