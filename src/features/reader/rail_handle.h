#pragma once

#include <QWidget>

class QuranReaderScreen;

// The 6 px handle between the page and the rail.
class RailHandle : public QWidget {
  public:
    RailHandle(QuranReaderScreen *reader, QWidget *parent);

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

  private:
    QuranReaderScreen *m_reader;
    double m_lastX = 0;
};
