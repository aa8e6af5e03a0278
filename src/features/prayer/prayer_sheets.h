#pragma once

#include "core/location/world_cities.h"
#include "widgets/titled_dialog.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class AzanPlayer;
struct BuiltInAzan;
class QLabel;
class QLineEdit;
class QListWidget;

// The general prayer settings; true when a control changed a setting
// ("Done"), false for "Done" without changes, nullopt when dismissed.
QCoro::Task<std::optional<bool>> showPrayerConfigSheet(QWidget *context);
// The settings of one prayer (its Arabic name).
QCoro::Task<> showPrayerSettingsSheet(QWidget *context, QString prayer);
// The city search: a city chosen there becomes the manual place of the
// prayer times; true when one was chosen.
QCoro::Task<bool> pickCityBySearch(QWidget *context);

// A built-in azan's name in the interface language and its digits (the
// table keeps the Arabic one).
QString azanLabel(const BuiltInAzan &azan);
// The label of a prayer's own sound.
QString perPrayerAzanLabel(const std::optional<QString> &value);
// "+1 day" style values of the Hijri correction and of a prayer's offset.
QString hijriAdjustLabel(int days);
QString offsetLabel(int minutes);
QString iqamaLabel(int minutes);

// The built-in azans with a preview, the general azan and an own file.
// Closes with "__default__", "__upload__" or a built-in id.
class AzanChoiceSheet : public TitledDialog {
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

// Finds a city of the world table by name, offline. The table is read on a
// worker the first time; the results follow the typed text. Choosing a
// result (a click, or "Search" and Enter for the highlighted or first one)
// emits `chosen` and closes the dialog.
class CitySearchDialog : public TitledDialog {
    Q_OBJECT
  public:
    explicit CitySearchDialog(QWidget *context);
    QLineEdit *field() const { return m_field; }
    QListWidget *results() const { return m_results; }
    // The line under the field: reading the table, "No city found", or a
    // failure to read it; hidden otherwise.
    QLabel *status() const { return m_status; }
    bool isReady() const { return m_table != nullptr; }
    // Searches, or chooses when there is something to choose.
    void submit();

  signals:
    void chosen(const WorldCity &city);

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    QCoro::Task<> loadTable();
    void refresh();
    void choose(int row);
    QLineEdit *m_field;
    QListWidget *m_results;
    QLabel *m_status;
    WorldCityTablePtr m_table;
    bool m_failed = false;
    QList<WorldCity> m_found;
};
