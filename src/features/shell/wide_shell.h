#pragma once

#include "features/shell/nav_item.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

// A group of the sidebar: its label and the keys of its screens
// (FeatureScreens), of which the registered ones are shown.
struct ShellGroup {
    const char *ar;
    const char *en;
    QList<const char *> keys;
};

// One destination of the sidebar: icon and label; selected, hovered or plain.
class SidebarItem : public NavItem {
    Q_OBJECT
  public:
    SidebarItem(char16_t icon, QWidget *parent = nullptr);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void focusInEvent(QFocusEvent *e) override;

  private:
    bool m_hovered = false;
};

// The wide layout: a sidebar of the destinations in groups (the last one the
// feature catalogue) with the Quit entry at its foot, a divider and the
// selected destination. Destinations are built at their first
// selection and kept; the reader ("reader") is active only while it is
// selected. For the keyboard the list of destinations is one Tab stop (the
// selected one, or the one the keys last went to), walked with Up, Down,
// Home and End.
class DesktopShell : public QWidget {
    Q_OBJECT
  public:
    explicit DesktopShell(QWidget *parent = nullptr);

    static const QList<ShellGroup> &groups();
    // The keys of the destinations shown, in sidebar order (the index of a
    // destination is its position here).
    QStringList keys() const { return m_keys; }
    int indexOf(const QString &key) const { return int(m_keys.indexOf(key)); }
    static constexpr int kSidebarWidth = 264;

    // Builds the reader destination (tests replace it).
    static std::function<QWidget *()> readerBuilder;
    // Switches a built reader's active flag (tests replace it).
    static std::function<void(QWidget *reader, bool active)> setReaderActive;

    int selected() const { return m_selected; }
    QSet<int> built() const { return m_built; }
    void select(int index);
    QWidget *slotWidget(int index) const;
    QWidget *reader() const { return slotWidget(indexOf(QStringLiteral("reader"))); }
    SidebarItem *item(int index) const { return m_items.value(index); }
    // The entry that ends the application.
    SidebarItem *quitItem() const { return m_quit; }
    QList<QLabel *> groupLabels() const { return m_groupLabels; }

  signals:
    void selectionChanged(int index);

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    void relabel();
    // The one item of the list that Tab stops at.
    void setTabStop(int index);

    int m_selected = 0;
    QStringList m_keys;
    QSet<int> m_built;
    QStackedWidget *m_stack;
    SidebarItem *m_quit = nullptr;
    QList<QWidget *> m_slots;
    QList<SidebarItem *> m_items;
    QList<QLabel *> m_groupLabels;
    QLabel *m_brandMark = nullptr;
    QLabel *m_brand = nullptr;
};
