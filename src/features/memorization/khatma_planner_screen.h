#pragma once

#include <QList>
#include <QWidget>

class KhatmaPlan;
class QCheckBox;
class QLabel;
class QPushButton;

// The khatma plan's length, today's portion, the morning reminder and the
// start button. All state lives in the plan; the screen redraws on its changes.
class KhatmaPlannerScreen : public QWidget {
    Q_OBJECT
  public:
    static const QList<int> &dayChoices();

    explicit KhatmaPlannerScreen(KhatmaPlan *plan = nullptr, QWidget *parent = nullptr);

    const QList<QPushButton *> &chips() const { return m_chips; }
    QLabel *perDayLabel() const { return m_perDay; }
    QLabel *stateLabel() const { return m_state; }
    QLabel *pagesLabel() const { return m_pages; }
    QCheckBox *reminderSwitch() const { return m_switch; }
    QPushButton *startButton() const { return m_start; }

  private:
    void rebuild();
    KhatmaPlan &plan() const;

    KhatmaPlan *m_plan;
    QList<QPushButton *> m_chips;
    QLabel *m_perDay;
    QLabel *m_state;
    QLabel *m_pages;
    QCheckBox *m_switch;
    QPushButton *m_start;
};
