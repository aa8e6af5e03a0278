#pragma once

#include <QTime>
#include <QWidget>
#include <functional>
#include <optional>

class ReadingReminders;
class ShortAyahReminders;
class QVBoxLayout;

// The reminders block of the settings page: the daily reading reminder with
// its time, the Friday Al-Kahf reminder and the three short-ayah slots. It
// stores nothing itself; it reads the services when built and calls their
// setters.
class RemindersSection : public QWidget {
    Q_OBJECT
  public:
    explicit RemindersSection(QWidget *parent = nullptr);

    // "07:05"
    static QString formatTime(int hour, int minute);
    // Asks for a time starting at `initial`; `done` gets none when dismissed.
    using TimePicker =
        std::function<void(QWidget *context, QTime initial, std::function<void(std::optional<QTime>)> done)>;
    static TimePicker timePicker;

    bool isBusy() const { return m_busy; }

  private:
    enum Item { Daily, Kahf, Morning, Evening, Night };
    void rebuild();
    void toggle(Item item, bool on);
    void pickTime(Item item);
    // Permission, then the setter; the controls are disabled meanwhile.
    void run(Item item, bool on, std::optional<QTime> time);
    bool enabled(Item item) const;
    QTime time(Item item) const;
    QWidget *reminderCard(Item item, char16_t icon, const QString &title, const QString &offText,
                          bool withTimeRow, QWidget *parent);
    void setBusy(bool busy);

    ReadingReminders *m_reading;
    ShortAyahReminders *m_short;
    QWidget *m_body = nullptr;
    bool m_busy = false;
};
