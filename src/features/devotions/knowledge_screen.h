#pragma once

#include "core/devotions/knowledge.h"
#include "core/devotions/knowledge_online.h"

#include <QList>
#include <QWidget>
#include <functional>

class ScrollColumn;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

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

// One topic: its article text (bundled, cached or fetched from the
// encyclopedia), or the links to the encyclopedia.
class KnowledgeArticleScreen : public QWidget {
    Q_OBJECT
  public:
    explicit KnowledgeArticleScreen(const KnowledgeItem &item, QWidget *parent = nullptr);
    enum class State { Text, Loading, Links };
    State state() const { return m_state; }
    bool showsText() const { return m_state == State::Text; }
    // The article as shown; empty unless a text is shown.
    QString shownText() const { return m_shownText; }
    // Why the article could not be fetched; empty when nothing failed.
    QString failureLine() const { return m_failureLine; }
    QList<QPushButton *> linkButtons() const { return m_links; }
    // The why line of each fetch failure, in the interface's language.
    static QString failureText(WikiExtract::Failure failure);

  private:
    void open(const QString &edition);
    void showText(const QString &text);
    void showLoading();
    void showLinks(std::optional<WikiExtract::Failure> why);
    void clearBody();
    QCoro::Task<> fetchArticle(QString edition, QString title);

    KnowledgeItem m_item;
    QVBoxLayout *m_body = nullptr;
    State m_state = State::Links;
    QString m_shownText, m_failureLine;
    QList<QPushButton *> m_links;
};
