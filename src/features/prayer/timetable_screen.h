#pragma once

#include <QWidget>

class QVBoxLayout;

// The five prayer times of every day of the current month at one place,
// today's row set apart. Stores nothing, arms nothing.
class PrayerTimetableScreen : public QWidget {
    Q_OBJECT
  public:
    PrayerTimetableScreen(double lat, double lng, QWidget *parent = nullptr);
    // The screen in a page with its title bar.
    static QWidget *page(double lat, double lng);
    int dayRows() const { return m_rows; }

  private:
    void rebuild();
    double m_lat, m_lng;
    QVBoxLayout *m_body;
    int m_rows = 0;
};
