#pragma once

#include <QWidget>

class QMouseEvent;

// One way to a destination, drawn by its subclass: a glyph, a label and a
// selected flag; a click inside it emits clicked().
class NavItem : public QWidget {
    Q_OBJECT
  public:
    explicit NavItem(char16_t icon, QWidget *parent = nullptr);
    void setIcon(char16_t icon);
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    char16_t icon() const { return m_icon; }

  private:
    char16_t m_icon;
    QString m_label;
    bool m_selected = false;
};
