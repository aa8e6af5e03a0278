#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The heading of a section of a screen: a bold title at the start and an
// optional text action at the end ("See all"). Texts given as pairs follow
// the language.
class SectionHeader : public QWidget {
    Q_OBJECT
  public:
    SectionHeader(const QString &ar, const QString &en, QWidget *parent = nullptr);
    // A small capital group label (the sidebar's groups) instead of a title.
    void setSmall(bool on);
    // Adds the end action; returns its button.
    QPushButton *setAction(const QString &ar, const QString &en);
    QLabel *titleLabel() const { return m_title; }
    QPushButton *actionButton() const { return m_action; }

  signals:
    void actionClicked();

  private:
    QLabel *m_title;
    QPushButton *m_action = nullptr;
};
