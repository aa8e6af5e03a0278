#pragma once

#include "prayer_ui.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class AzanPlayer;
class QLineEdit;
class QListWidget;

// The general prayer settings; true when a control changed a setting
// ("Done"), false for "Done" without changes, nullopt when dismissed.
QCoro::Task<std::optional<bool>> showPrayerConfigSheet(QWidget *context);
// The settings of one prayer (its Arabic name).
QCoro::Task<> showPrayerSettingsSheet(QWidget *context, QString prayer);

// The label of a prayer's own sound.
QString perPrayerAzanLabel(const std::optional<QString> &value);
// "+1 day" style values of the Hijri correction and of a prayer's offset.
QString hijriAdjustLabel(int days);
QString offsetLabel(int minutes);
QString iqamaLabel(int minutes);

// The built-in azans with a preview, the general azan and an own file.
// Closes with "__default__", "__upload__" or a built-in id.
class AzanChoiceSheet : public PrayerUi::Sheet {
    Q_OBJECT
  public:
    AzanChoiceSheet(QWidget *context, const std::optional<QString> &selectedId, bool showDefault,
                    bool defaultSelected);
    ~AzanChoiceSheet() override;
    QString playingId() const { return m_playingId; }
    void togglePreview(const QString &id);

  private:
    void refreshMarks();
    std::unique_ptr<AzanPlayer> m_player;
    QString m_playingId;
    std::optional<QString> m_selected;
};

// Finds a city of the built-in table by name, offline.
class CitySearchDialog : public PrayerUi::Sheet {
    Q_OBJECT
  public:
    explicit CitySearchDialog(QWidget *context);
    QLineEdit *field() const { return m_field; }
    QListWidget *results() const { return m_results; }

  private:
    void refresh();
    QLineEdit *m_field;
    QListWidget *m_results;
};
