#pragma once

#include "core/devotions/tasbeeh.h"

#include <QList>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class PreferenceStore;

// The ring and disc that count a tap anywhere on them.
class TasbeehDial : public QWidget {
    Q_OBJECT
  public:
    explicit TasbeehDial(QWidget *parent = nullptr);
    void setValues(int count, int target, double progress);
    double progress() const { return m_progress; }

  signals:
    void tapped();

  protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }

  private:
    int m_count = 0;
    int m_target = 33;
    double m_progress = 0.001;
};

// The prayer-bead counter page.
class TasbeehScreen : public QWidget {
    Q_OBJECT
  public:
    explicit TasbeehScreen(PreferenceStore *prefs = nullptr, QWidget *parent = nullptr);
    TasbeehCounter &counter() { return *m_counter; }
    TasbeehDial *dial() const { return m_dial; }
    QList<QPushButton *> phraseChips() const { return m_phraseChips; }
    QList<QPushButton *> targetChips() const { return m_targetChips; }
    QLabel *roundsLabel() const { return m_rounds; }
    QPushButton *resetRoundButton() const { return m_resetRound; }
    QPushButton *resetAllButton() const { return m_resetAll; }

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    void refresh();
    void askResetAll();
    std::unique_ptr<TasbeehCounter> m_counter;
    TasbeehDial *m_dial;
    QLabel *m_phrase;
    QLabel *m_rounds;
    QPushButton *m_resetRound;
    QPushButton *m_resetAll;
    QList<QPushButton *> m_phraseChips;
    QList<QPushButton *> m_targetChips;
};
