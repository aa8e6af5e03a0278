#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

class MemoHost;
class QLineEdit;
class QPushButton;

// The practice screens' surah picker: a note, a search field, the three
// levels and one card per matching surah.
class MemoSurahList : public QWidget {
    Q_OBJECT
  public:
    MemoSurahList(MemoHost &host, const QString &title, const QString &note, char16_t cardIcon,
                  QWidget *parent = nullptr);

    void setSearch(const QString &text);
    QList<int> listed() const;
    void showLevel(int level);
    static QString levelLabel(int level);

  signals:
    void surahChosen(int surah);
    void levelChosen(int level);

  private:
    void refilter();

    MemoHost &m_host;
    QLineEdit *m_search;
    QList<QPushButton *> m_levels;
    QHash<int, QWidget *> m_cards;
    QHash<int, QString> m_packageNames;
};
