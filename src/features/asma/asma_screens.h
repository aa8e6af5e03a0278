#pragma once

#include "core/asma/asma_trainer.h"

#include <QWidget>

class PreferenceStore;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;

// The 99 names, each with its number and a one-line meaning.
class AsmaScreen : public QWidget {
    Q_OBJECT
  public:
    explicit AsmaScreen(QWidget *parent = nullptr);
};

// Flash cards: the meaning is shown, the user recalls the name, reveals it
// and says whether they knew it.
class AsmaMemorizeScreen : public QWidget {
    Q_OBJECT
  public:
    // store: the preference store (the shared one when none).
    explicit AsmaMemorizeScreen(PreferenceStore *store = nullptr, QWidget *parent = nullptr);

    AsmaTrainer &trainer() { return m_trainer; }
    QPushButton *revealButton() const { return m_reveal; }
    QPushButton *laterButton() const { return m_later; }
    QPushButton *gotItButton() const { return m_gotIt; }
    QString counterText() const;
    QString meaningText() const;
    QString nameText() const;
    int progress() const;

  private:
    void refresh();

    AsmaTrainer m_trainer;
    QProgressBar *m_bar = nullptr;
    QLabel *m_counter = nullptr, *m_meaning = nullptr, *m_name = nullptr;
    QPushButton *m_reveal = nullptr, *m_later = nullptr, *m_gotIt = nullptr;
    QWidget *m_actions = nullptr;
};

// Gives the shell and the catalogue the names list ("asma") and the flash
// cards ("asma_memorize").
namespace AsmaScreens {
void install();
} // namespace AsmaScreens
