#pragma once

#include <QWidget>

class QLabel;

// The page "About": emblem, name, version, description, dedication and the
// credits of every bundled data set and font.
class AboutScreen : public QWidget {
    Q_OBJECT
  public:
    explicit AboutScreen(QWidget *parent = nullptr);

    // The program's version (the project's, as the package carries it).
    static QString buildVersion();
    // Pushes the page with its title bar over the window.
    static QWidget *open(QWidget *context);

    QLabel *nameLabel() const { return m_name; }
    QLabel *versionLabel() const { return m_version; }
    QWidget *creditsCard() const { return m_credits; }

  private:
    QWidget *makeDedicationCard();
    QWidget *makeCreditsCard();

    QLabel *m_name = nullptr;
    QLabel *m_version = nullptr;
    QWidget *m_credits = nullptr;
};
