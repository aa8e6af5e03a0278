#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <optional>

class PreferenceStore;

struct ManualLocation {
    QString name;
    double lat = 0;
    double lng = 0;
    // A city found by the city search: its Latin name when `name` is the
    // Arabic one, and the IANA zone of its clock. Empty otherwise.
    QString englishName;
    QString timeZone;
    bool operator==(const ManualLocation &) const = default;
    // {"name":…,"lat":…,"lng":…} in this order, then "name_en" and "tz"
    // when set.
    QString toJson() const;
    static std::optional<ManualLocation> fromJson(const QString &json);
    // The zone the place's times are shown in: its own when it names a
    // known zone, else `fallback` (the device's).
    QTimeZone zone(const QTimeZone &fallback) const;
};

// The user's prayer settings. Setters update memory, notify, then write;
// they answer false when the store refused a write (memory keeps the value).
class PrayerPrefs : public QObject {
    Q_OBJECT
  public:
    // nullptr: the application's store, looked up at each use.
    explicit PrayerPrefs(PreferenceStore *store = nullptr, QObject *parent = nullptr);

    static PrayerPrefs &instance();
    static void setInstance(PrayerPrefs *prefs); // tests; nullptr restores the default

    // Reads every key once; later calls do nothing.
    void load();
    // Sync reload hook: forgets what was read and loads again.
    void reloadFromSync();
    bool isLoaded() const { return m_loaded; }

    QString method() const { return m_method; }
    QString madhab() const { return m_madhab; }
    bool notifyEnabled() const { return m_notifyEnabled; }
    int reminderMinutes() const { return m_reminderMinutes; }
    bool azanSoundEnabled() const { return m_azanSoundEnabled; }
    QString azanId() const { return m_azanId; }
    std::optional<QString> customAzanPath() const { return m_customAzanPath; }
    int hijriAdjust() const { return m_hijriAdjust; }
    std::optional<ManualLocation> manualLocation() const { return m_manualLocation; }
    QMap<QString, int> offsets() const { return m_offsets; }
    QMap<QString, QString> azanPaths() const { return m_azanPaths; }
    QMap<QString, QString> iqamaPaths() const { return m_iqamaPaths; }
    QMap<QString, int> iqamaGaps() const { return m_iqamaGaps; }

    int offset(const QString &prayer) const { return m_offsets.value(prayer, 0); }
    int iqamaGap(const QString &prayer) const { return m_iqamaGaps.value(prayer, 0); }
    std::optional<QString> azanPath(const QString &prayer) const;
    std::optional<QString> iqamaPath(const QString &prayer) const;

    bool setMethod(const QString &id);
    bool setMadhab(const QString &id);
    bool setNotifyEnabled(bool on);
    bool setAzanSoundEnabled(bool on);
    bool setAzanId(const QString &id);
    bool setReminderMinutes(int minutes);
    bool setHijriAdjust(int days);
    bool setLocation(const std::optional<ManualLocation> &location);
    bool setCustomAzanPath(const QString &path);

    bool setOffset(const QString &prayer, int minutes);
    bool setIqamaGap(const QString &prayer, int minutes);
    bool setAzanPath(const QString &prayer, const std::optional<QString> &path);
    bool setIqamaPath(const QString &prayer); // removes the prayer's iqama sound

  signals:
    void changed();

  private:
    PreferenceStore &store() const;
    bool persistGlobal();
    bool persistMaps();

    PreferenceStore *m_store;
    bool m_loaded = false;
    QString m_method = QStringLiteral("umm_al_qura");
    QString m_madhab = QStringLiteral("shafi");
    bool m_notifyEnabled = false;
    int m_reminderMinutes = 0;
    bool m_azanSoundEnabled = true;
    QString m_azanId = QStringLiteral("azan1");
    std::optional<QString> m_customAzanPath;
    int m_hijriAdjust = 0;
    std::optional<ManualLocation> m_manualLocation;
    QMap<QString, int> m_offsets;
    QMap<QString, QString> m_azanPaths;
    QMap<QString, QString> m_iqamaPaths;
    QMap<QString, int> m_iqamaGaps;
};
