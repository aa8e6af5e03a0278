#pragma once

#include "widgets/card.h"

#include "core/recording/recording.h"
#include "features/recordings/recordings_common.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTabBar;
class FilterProxy;
class RecordingPlayer;
class RowView;
template <class T> class ItemListModel;
class RecordingStore;

// One recording in the list: play button, title, date and length, the
// dedication, the favourite star and the menu; while the player holds it,
// a position bar and a speed row.
class RecordingCard : public Card {
    Q_OBJECT
  public:
    RecordingCard(const Recording &recording, RecordingStore &store, RecordingPlayer &player,
                  QWidget *parent = nullptr);

    const Recording &recording() const { return m_recording; }
    QPushButton *playButton() const { return m_play; }
    QPushButton *favouriteButton() const { return m_favourite; }
    QPushButton *menuButton() const { return m_menu; }
    // The player's rows, made when first needed (most cards never play).
    QWidget *activeRows() const { return rows()->m_active; }
    QSlider *positionSlider() const { return rows()->m_position; }
    QSlider *speedSlider() const { return rows()->m_speed; }
    QLabel *lengthLabel() const { return m_meta; }
    QLabel *positionText() const { return rows()->m_positionText; }
    QLabel *totalText() const { return rows()->m_totalText; }
    QLabel *rateText() const { return rows()->m_rateText; }
    QLabel *dedicationLabel() const { return m_dedication; }

    // Total length: the player's when known, else the recording's.
    qint64 totalMs() const;
    static QString rateLabel(double rate);

  private:
    void refreshPlayer();
    void onPlay();
    // The player's rows, made on first use.
    const RecordingCard *rows() const;
    void makeActiveRows();

    Recording m_recording;
    RecordingStore &m_store;
    RecordingPlayer &m_player;
    QPushButton *m_play;
    QPushButton *m_favourite;
    QPushButton *m_menu;
    QLabel *m_meta;
    QLabel *m_dedication;
    QWidget *m_active = nullptr;
    QSlider *m_position = nullptr;
    QSlider *m_speed = nullptr;
    QLabel *m_positionText = nullptr;
    QLabel *m_totalText = nullptr;
    QLabel *m_rateText = nullptr;
    bool m_dragging = false;
};

// The library of the user's takes and saved recitations: two tabs sharing
// one search field, favourites filter and sort order.
class RecordingsScreen : public QWidget {
    Q_OBJECT
  public:
    // embedded: the narrow home's tab (no title bar of its own).
    explicit RecordingsScreen(bool embedded, QWidget *parent = nullptr);
    RecordingsScreen(bool embedded, RecordingStore &store, RecordingPlayer &player,
                     QWidget *parent = nullptr);

    enum Tab { OwnTab = 0, SavedTab = 1 };
    QTabBar *tabBar() const { return m_tabs; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *favouritesToggle() const { return m_favourites; }
    QPushButton *sortButton() const { return m_sortButton; }
    void setSort(RecordingSort sort);
    RecordingSort sort() const { return _sort; }
    bool favouritesOnly() const { return _favouritesOnly; }
    // The cards of a tab there are (those in sight), in order, and the
    // empty text of a tab as shown.
    QList<RecordingCard *> cards(Tab tab) const;
    // How many recordings a tab lists, and its list.
    int count(Tab tab) const;
    RowView *list(Tab tab) const { return m_views[tab]; }
    QString emptyText(Tab tab) const;

    static QString emptyTextFor(Tab tab, const QString &query, bool favouritesOnly);

  protected:
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;

  private:
    void build(bool embedded);
    void nameTabs();
    // The filter or the order changed: each tab works its rows out again.
    void refilter();
    // Works a tab's rows out when the search or the filter changed since.
    void fresh(Tab tab) const;
    void showEmpty();

    RecordingStore &m_store;
    RecordingPlayer &m_player;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_favourites = nullptr;
    QPushButton *m_sortButton = nullptr;
    ItemListModel<Recording> *m_model = nullptr;
    FilterProxy *m_proxies[2] = {nullptr, nullptr};
    RowView *m_views[2] = {nullptr, nullptr};
    mutable bool m_stale[2] = {false, false};
    QLabel *m_empty[2] = {nullptr, nullptr};
    QString _query;
    QString m_needle; // the query folded
    RecordingSort _sort = RecordingSort::newest;
    bool _favouritesOnly = false;
};

// Installs the builder of the recordings page in the feature screen table;
// safe to call again.
namespace RecordingsScreens {
void install();
} // namespace RecordingsScreens
