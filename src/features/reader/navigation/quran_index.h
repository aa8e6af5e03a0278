#pragma once

#include "widgets/sheet.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QGridLayout;
class QLineEdit;
class QStackedWidget;
class QTabBar;

// The index sheet inside an open reader: the 114 surahs, 30 juz and 60 hizb;
// a choice moves the open mushaf there and closes the sheet.
class QuranIndexSheet : public Sheet {
    Q_OBJECT
  public:
    // The label lists and the jumps; empty members take the display package's facade.
    struct Source {
        std::function<QStringList()> surahs, juz, hizb;
        std::function<void(int)> jumpSurah, jumpJuz, jumpHizb;
    };
    enum Tab { Surahs, Juz, Hizb };

    QuranIndexSheet(QWidget *context, bool isDark, Source source = {});
    ~QuranIndexSheet() override;

    bool isDark() const { return isDarkSheet(); }
    QTabBar *tabBar() const { return m_tabs; }
    QLineEdit *filterField() const { return m_filter; }
    // Whether a row of a tab stays for a typed query: its number, its label
    // and, for a surah, its Arabic or English name.
    static bool matches(Tab tab, int number, const QString &label, const QString &query);
    // The shown tab's rows, in order.
    QList<QAbstractButton *> rows(Tab tab);
    // The shown text of an empty tab, empty when it has rows.
    QString emptyText(Tab tab);

  private:
    QWidget *page(Tab tab);
    void applyFilter();

    Source m_source;
    QLineEdit *m_filter;
    QTabBar *m_tabs;
    QStackedWidget *m_stack;
    QList<QWidget *> m_pages{nullptr, nullptr, nullptr};
};

// Opens the index sheet over the window; returns once it has closed.
// reopen: opens it afresh after a change of language or theme.
QCoro::Task<> showQuranIndexSheet(QWidget *context, bool isDark, std::function<void()> reopen = {});

// The 30 juz and the 60 hizb as grids of tiles, each opening a new reader.
class JuzIndexScreen : public QWidget {
    Q_OBJECT
  public:
    explicit JuzIndexScreen(QWidget *parent = nullptr);

    // A number in the Arabic-Indic digits.
    static QString _ar(int n);
    static QString juzLabel(int n);
    static QString hizbLabel(int n);
    // Columns of the grids for a window width.
    static int columnsFor(double width);

    QTabBar *tabBar() const { return m_tabs; }
    int columns() const { return m_columns; }
    // The tile of juz (tab 0) or hizb (tab 1) n.
    QAbstractButton *tile(int tab, int n) const;

  protected:
    void resizeEvent(QResizeEvent *e) override;

  private:
    QWidget *grid(int count, std::function<QString(int)> label, std::function<void(int)> tap,
                  QList<QAbstractButton *> &tiles, QGridLayout *&layout);
    void relayout();

    QTabBar *m_tabs;
    QStackedWidget *m_stack;
    QList<QAbstractButton *> m_juzTiles, m_hizbTiles;
    QGridLayout *m_juzGrid = nullptr, *m_hizbGrid = nullptr;
    int m_columns = 0;
};
