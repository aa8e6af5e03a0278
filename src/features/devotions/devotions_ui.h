#pragma once

#include <QColor>

#include "widgets/card.h"
#include <QFrame>
#include <QString>
#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// Small pieces the devotions pages share.
namespace DevotionsUi {
QLabel *text(QWidget *parent, const QString &text, double px, int weight, const QColor &color,
             Qt::Alignment align = {});
QColor onSurface(const QWidget *w);
// A chip-like pill with the text on a tinted background.
QLabel *pill(QWidget *parent, const QString &text, const QColor &fg, const QColor &bg);
// The centred icon, title and message of an empty list.
QWidget *emptyState(QWidget *parent, char16_t icon, const QString &title, const QString &message);
// Runs the platform's haptic feedback; desktops have none.
extern std::function<void(bool heavy)> haptic;
} // namespace DevotionsUi

// A rounded card that reports a click anywhere on it.
class DevCard : public Card {
    Q_OBJECT
  public:
    explicit DevCard(QWidget *parent = nullptr, bool clickable = false);
    QVBoxLayout *column() const { return m_col; }
    // A card marked with a colour (today's hadith, the streak): tinted with it.
    void setBorder(const QColor &color);

  private:
    QVBoxLayout *m_col;
};

// A page body over the flowing background art: one scrolling column.
class ArtPage : public QWidget {
    Q_OBJECT
  public:
    explicit ArtPage(QWidget *parent = nullptr, double art = 1.0);
    QVBoxLayout *column() const { return m_col; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Removes every widget of the column.
    void clear();

  protected:
    void resizeEvent(QResizeEvent *e) override;

  private:
    QWidget *m_art;
    QScrollArea *m_scroll;
    QVBoxLayout *m_col;
};
