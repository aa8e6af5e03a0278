#pragma once

#include "core/devotions/adhkar.h"

#include <QList>
#include <QWidget>

class QLabel;

// The adhkar categories as cards; a tap opens the category's page.
class AdhkarScreen : public QWidget {
    Q_OBJECT
  public:
    explicit AdhkarScreen(QWidget *parent = nullptr);
    // The card of category i (tests).
    QWidget *card(int i) const { return m_cards.value(i); }

  private:
    QList<QWidget *> m_cards;
};

// One category's adhkar with a tap counter on each card.
class AdhkarDetailScreen : public QWidget {
    Q_OBJECT
  public:
    explicit AdhkarDetailScreen(const AdhkarCategory &category, QWidget *parent = nullptr);
    void tap(int row);
    QWidget *card(int row) const { return m_rows.value(row).card; }
    QString statusText(int row) const;
    QString counterText(int row) const;

  protected:
    void changeEvent(QEvent *e) override;

  private:
    struct Row {
        QWidget *card;
        QLabel *status;
        QLabel *counter;
    };
    void refresh(int row);
    AdhkarCategory m_category;
    AdhkarCounter m_counter;
    QList<Row> m_rows;
};
