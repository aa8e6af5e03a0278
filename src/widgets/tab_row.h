#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QPushButton;

// A row of equal tabs across a screen, 48 px high, in the kit's tab look;
// the selected one is marked. Each tab is a button with its given name.
class TabRow : public QWidget {
    Q_OBJECT
  public:
    // (object name, label) per tab, in order.
    TabRow(const QList<QPair<QString, QString>> &tabs, QWidget *parent = nullptr);

    void setSelected(int index);
    QPushButton *tab(int index) const { return m_tabs.value(index); }

    // Marks each of buttons in the tab look, the one at index selected.
    static void mark(const QList<QPushButton *> &buttons, int index);

  signals:
    void tabClicked(int index);

  private:
    QList<QPushButton *> m_tabs;
};
