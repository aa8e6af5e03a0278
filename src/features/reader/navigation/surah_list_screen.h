#pragma once

#include "core/reading/surah_table.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;

// The surah index: all 114 surahs filtered live by number or name; a row
// opens the reader at the start of its surah.
class SurahListScreen : public QWidget {
    Q_OBJECT
  public:
    explicit SurahListScreen(QWidget *parent = nullptr);

    // The surah numbers a query keeps, in table order.
    static QList<int> filter(const QString &query);

    QLineEdit *field() const { return m_field; }
    QList<int> visibleNumbers() const { return m_visible; }
    // The row of a surah, for a click.
    QWidget *row(int number) const;

  private:
    void _filter();

    QLineEdit *m_field;
    QScrollArea *m_scroll;
    QLabel *m_empty;
    QList<QWidget *> m_rows;     // one per surah, in table order
    QList<QWidget *> m_dividers; // after each row
    QList<int> m_visible;
};
