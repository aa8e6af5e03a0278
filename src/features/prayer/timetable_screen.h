#pragma once

#include <QTimeZone>
#include <QWidget>

class QVBoxLayout;

// The five prayer times of every day of the current month at one place,
// today's row set apart, by the clock of `zone` (the place's). Stores
// nothing, arms nothing.
class PrayerTimetableScreen : public QWidget {
    Q_OBJECT
  public:
    PrayerTimetableScreen(double lat, double lng, const QTimeZone &zone, QWidget *parent = nullptr);
    // The screen in a page with its title bar.
    static QWidget *page(double lat, double lng, const QTimeZone &zone);
    int dayRows() const { return m_rows; }

  private:
    void rebuild();
    double m_lat, m_lng;
    QTimeZone m_zone;
    QVBoxLayout *m_body;
    int m_rows = 0;
};
