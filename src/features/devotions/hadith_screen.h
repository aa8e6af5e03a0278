#pragma once

#include "core/hadith/hadith_library.h"
#include "core/hadith/hadith_search.h"

#include <QDateTime>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class RowView;
class ScrollColumn;
template <class T> class ItemListModel;

// One hadith with its save and share actions.
class HadithCard : public QWidget {
    Q_OBJECT
  public:
    HadithCard(const HadithEntry &entry, bool highlighted, bool showCollection, QWidget *parent = nullptr);
    QString key() const { return m_entry.key; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *shareButton() const { return m_share; }
    QLabel *numberBadge() const { return m_number; }
    // Hands the text and subject to the platform; the desktop copies the
    // text to the clipboard and says so.
    static std::function<void(QWidget *context, const QString &text, const QString &subject)> share;

  private:
    void refreshSave();
    HadithEntry m_entry;
    QPushButton *m_save;
    QPushButton *m_share;
    QLabel *m_number = nullptr;
};

// The built-in hadith in four tabs: of the day, collections, search, saved.
class HadithScreen : public QWidget {
    Q_OBJECT
  public:
    enum Tab { Daily, Collections, Search, Saved };
    explicit HadithScreen(QWidget *parent = nullptr);
    static std::function<QDateTime()> clock;

    void showTab(int tab);
    QTabBar *tabBar() const { return m_tabs; }
    QLineEdit *searchField() const { return m_query; }
    QPushButton *clearButton() const { return m_clear; }
    // What the search tab shows: the hint, the no-results state or results.
    QString searchState() const;
    QList<HadithCard *> cards(int tab) const;
    QWidget *collectionCard(int i) const { return m_collectionCards.value(i); }

  private:
    QWidget *buildDaily();
    QWidget *buildCollections();
    QWidget *buildSearch();
    QWidget *buildSaved();
    void runSearch();
    void refreshSaved();
    // A list of hadith cards made only for those in sight, over the art at
    // the strength, with what stands above the cards.
    struct CardList {
        QWidget *page;
        ItemListModel<HadithEntry> *model;
        RowView *view;
    };
    CardList makeCardList(QWidget *parent, double art, const QString &name);

    QTabBar *m_tabs;
    QStackedWidget *m_stack;
    QList<QWidget *> m_pages;
    QList<QWidget *> m_collectionCards;
    QLineEdit *m_query = nullptr;
    QPushButton *m_clear = nullptr;
    CardList m_results{};
    CardList m_saved{};
    QString m_searchState;
    HadithSearch::Index m_index;
};

// One collection: its description and count, then its hadith.
class HadithCollectionScreen : public QWidget {
    Q_OBJECT
  public:
    explicit HadithCollectionScreen(const HadithCollection &collection, QWidget *parent = nullptr);
    QList<HadithCard *> cards() const;
};
