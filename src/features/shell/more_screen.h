#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

struct MoreItem {
    char16_t icon;
    QString title;
    QString subtitle;
    quint32 color;
    QString key; // the screen it opens (FeatureScreens)
};

struct MoreSection {
    QString title;
    QList<MoreItem> items;
};

// The searchable catalogue of every feature: five sections of 30 entries,
// plus "Admin" for administrators and "Supervision" for mini-administrators.
// It follows the session live.
class MoreScreen : public QWidget {
    Q_OBJECT
  public:
    explicit MoreScreen(QWidget *parent = nullptr);

    // The sections for the current interface language and the role flags.
    static QList<MoreSection> buildSections(bool isAdmin, bool isMiniAdmin);
    // The entries a query shows: trimmed, lower-cased, title first then
    // subtitle; an empty query gives every entry.
    static QList<MoreItem> search(const QList<MoreSection> &sections, const QString &query);

    QLineEdit *searchField() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }
    // What is shown: section titles (empty in a search) and entry titles.
    QStringList shownSections() const { return m_shownSections; }
    QStringList shownTitles() const { return m_shownTitles; }
    bool showsNoMatch() const { return m_noMatch; }
    // The tile of an entry by its title (null when not shown).
    QWidget *tile(const QString &title) const;

  public slots:
    void rebuild();

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    void roleFlags(bool &isAdmin, bool &isMiniAdmin) const;
    QWidget *makeTile(const MoreItem &item, QWidget *parent);

    QLineEdit *m_field;
    QToolButton *m_clear;
    QScrollArea *m_scroll;
    QWidget *m_list = nullptr;
    QStringList m_shownSections;
    QStringList m_shownTitles;
    bool m_noMatch = false;
    QPointer<QObject> m_auth;
};

// The page "All features": a title bar over the catalogue.
class FeaturesMenuScreen : public QWidget {
    Q_OBJECT
  public:
    explicit FeaturesMenuScreen(QWidget *parent = nullptr);
    MoreScreen *catalogue() const { return m_more; }

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

  private:
    void goBack();
    MoreScreen *m_more;
};
