#pragma once

#include "core/recording/recording.h"
#include "widgets/recording_sheet.h"

#include <functional>

class QLabel;
class QPushButton;
class RecordingStore;

// A slider with two handles over 0..maximum (continuous).
class RangeSlider : public QWidget {
    Q_OBJECT
  public:
    explicit RangeSlider(double maximum, QWidget *parent = nullptr);
    double start() const { return m_start; }
    double end() const { return m_end; }
    void setRange(double start, double end);
    QSize sizeHint() const override { return {240, 44}; }

  signals:
    void rangeChanged(double start, double end);

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

  private:
    double valueAt(double x) const;
    double xOf(double value) const;

    double m_max;
    double m_start = 0;
    double m_end = 0;
    int m_drag = -1; // 0 start, 1 end
};

// Cuts a stretch of a WAV recording into a new clip beside it.
class TrimSheet : public RecordingSheet {
    Q_OBJECT
  public:
    static constexpr double kMinimumMs = 200;

    TrimSheet(QWidget *context, const Recording &recording, RecordingStore *store = nullptr,
              std::function<qint64()> nowMs = {});

    double total() const { return _total; }
    double start() const { return m_slider->start(); }
    double end() const { return m_slider->end(); }
    void setSelection(double start, double end);
    bool selectionValid() const { return end() - start() >= kMinimumMs; }
    QPushButton *saveButton() const { return m_save; }
    // Where the clip goes: beside its source when that is one of the
    // recordings folders, else (a decoded copy) the recordings folder.
    QString clipFolder() const;

    QCoro::Task<> _save();

  private:
    void refresh();

    Recording m_recording;
    RecordingStore &m_store;
    std::function<qint64()> m_now;
    double _total = 1;
    bool _busy = false;
    RangeSlider *m_slider;
    QLabel *m_startText;
    QLabel *m_endText;
    QLabel *m_lengthText;
    SheetButton *m_save;
};

QCoro::Task<> showTrimSheet(QWidget *context, Recording recording);
