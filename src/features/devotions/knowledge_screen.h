#pragma once

#include "core/devotions/knowledge.h"

#include <QList>
#include <QWidget>
#include <functional>

class ScrollColumn;
class QLabel;
class QLineEdit;
class QPushButton;

// The knowledge categories: the Prophet ﷺ, his wives, companions, battles.
class KnowledgeScreen : public QWidget {
    Q_OBJECT
  public:
    explicit KnowledgeScreen(QWidget *parent = nullptr);
    const QList<KnowledgeCategory> &categories() const { return m_categories; }
    QWidget *categoryCard(int i) const { return m_cards.value(i); }
    bool failed() const { return m_failed; }
    // Opens an address outside the application; false on failure.
    static std::function<bool(const QUrl &)> openExternal;

  private:
    QList<KnowledgeCategory> m_categories;
    QList<QWidget *> m_cards;
    bool m_failed = false;
};

// One category's topics with a search field.
class KnowledgeListScreen : public QWidget {
    Q_OBJECT
  public:
    explicit KnowledgeListScreen(const KnowledgeCategory &category, QWidget *parent = nullptr);
    QLineEdit *searchField() const { return m_query; }
    QStringList shownTitles() const;
    bool showsNoResults() const;
    QWidget *topicCard(int i) const;

  private:
    void refresh();
    KnowledgeCategory m_category;
    QLineEdit *m_query;
    ScrollColumn *m_list;
    QList<QWidget *> m_cards;
    QLabel *m_noResults = nullptr;
};

// One topic: its article text, or the links to the encyclopedia.
class KnowledgeArticleScreen : public QWidget {
    Q_OBJECT
  public:
    explicit KnowledgeArticleScreen(const KnowledgeItem &item, QWidget *parent = nullptr);
    bool showsText() const { return m_text != nullptr; }
    QList<QPushButton *> linkButtons() const { return m_links; }

  private:
    void open(const QString &edition);
    KnowledgeItem m_item;
    QLabel *m_text = nullptr;
    QList<QPushButton *> m_links;
};
