#pragma once

#include "features/shell/nav_item.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class AppScope;
class DesktopShell;
class QAbstractButton;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// The shell's own screens (the home dashboard, the feature catalogue) in
// the feature table, beside the features' screens its tab bar leads to.
namespace ShellScreens {
void install();
} // namespace ShellScreens

// One button of the floating tab bar: icon and, when selected, its label.
class NavButton : public NavItem {
    Q_OBJECT
  public:
    NavButton(char16_t icon, QWidget *parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *) override;
};

// The narrow layout's pill-shaped tab bar floating over the content: a
// button for each of HomeScreen::tabKeys() that is registered, with its
// tab-bar face.
class PillNav : public QWidget {
    Q_OBJECT
  public:
    explicit PillNav(QWidget *parent = nullptr);
    void setSelected(int tab);
    void relabel();
    NavButton *button(int tab) const { return m_buttons.value(tab); }

  signals:
    void tapped(int tab);

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    QList<NavButton *> m_buttons;
};

// The home screen: from 1100 px of width the desktop shell, below it six
// tabs under a floating pill bar. The selected tab and the set of built tabs
// live here, above both layouts, and survive a switch between them.
class HomeScreen : public QWidget {
    Q_OBJECT
  public:
    enum Tab { HomeTab = 0, MushafTab = 1, RecordingsTab = 2, FuneralTab = 3, MoreTab = 4, SettingsTab = 5 };

    explicit HomeScreen(AppScope *scope = nullptr, QWidget *parent = nullptr);
    ~HomeScreen() override;

    // The home screen last created and still alive.
    static HomeScreen *current();
    // Hands a short-ayah target to the reader; false while no home screen
    // exists (the target then stays waiting).
    static bool openAyahFromReminder(int surah, int ayah);

    bool isWideLayout() const { return m_wide; }
    int selectedTab() const { return m_selected; }
    QSet<int> builtTabs() const { return m_built; }
    // The tab handler: the Mushaf tab opens the reader as a page.
    void tapTab(int tab);
    // A back request; false when it is passed on (the home tab is shown).
    bool back();
    // Opens the reader, at the ayah when given (the shell's own in the wide layout).
    QWidget *openReader(std::optional<int> surah = std::nullopt, std::optional<int> ayah = std::nullopt);

    DesktopShell *desktopShell() const { return m_shell; }
    // The content of a narrow tab (null when not built or in the wide layout).
    QWidget *tabContent(int tab) const;
    PillNav *pillNav() const { return m_pill; }
    QString titleText() const;
    static QString tabTitle(int tab);
    // The screens of the tabs by their keys in the feature table, in tab order.
    static const QList<const char *> &tabKeys();
    // Pages pushed by openReader in the narrow layout.
    static std::function<QWidget *(std::optional<int> surah, std::optional<int> ayah)> readerPageBuilder;

  signals:
    void layoutChanged(bool wide);

  protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void applyLayout();
    void buildNarrow();
    void buildWide();
    void clearLayout();
    void showNarrowTab();
    void placePill();
    QWidget *buildTab(int tab);

    QPointer<AppScope> m_scope;
    int m_selected = 0;
    QSet<int> m_built{0};
    bool m_wide = false;
    bool m_laidOut = false;
    bool m_handedOver = false;
    QWidget *m_body = nullptr; // the current layout's root
    DesktopShell *m_shell = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QList<QWidget *> m_tabSlots;
    QWidget *m_titleBar = nullptr;
    QLabel *m_title = nullptr;
    PillNav *m_pill = nullptr;
};
