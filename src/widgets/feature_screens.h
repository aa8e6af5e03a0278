#pragma once

#include "widgets/app_scope.h"
#include <QList>
#include <QPointer>

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Every screen the home screen, the shell and the catalogue lead to, by a
// key. Each feature adds its table of screens at start-up; the shell's
// sidebar, the feature catalogue and the home dashboard name keys only and
// show whatever is registered. A key without a builder opens a page saying
// that the feature is not available in this version.
namespace FeatureScreens {
// embedded: without a title bar of its own (the narrow home's tabs).
using Builder = std::function<QWidget *(bool embedded)>;

// A text in the two interface languages.
struct Text {
    const char *ar = nullptr;
    const char *en = nullptr;
    bool isEmpty() const { return !ar || !*ar; }
    // In the interface language.
    QString shown() const;
};

// How one way in shows a screen where it differs from the screen's own
// icon and title (a sidebar's short label, a tile with a subtitle).
struct Face {
    char16_t icon = 0; // 0: the screen's icon
    Text label;        // empty: the screen's title
    Text subtitle;
    quint32 color = 0; // the entry's own accent (data)
    Text title;        // the title bar this way in puts over the screen; empty: the screen's title
};

// One screen of a feature.
struct Screen {
    const char *key = nullptr;
    char16_t icon = 0;
    Text title; // its title bar
    Builder build;
    // The screen brings its own title bar; otherwise it is framed in one
    // with the title (not when embedded).
    bool ownBar = false;
    Face sidebar;   // the desktop shell's sidebar
    Face catalogue; // the feature catalogue ("More")
    Face tile;      // the home dashboard's section tiles
    Face tracker;   // the home dashboard's tracker shortcuts
    Face greeting;  // the home dashboard's greeting buttons
    Face tab;       // the narrow home's tab bar and the tab's title bar
    // The screen sets its texts again itself when the interface language
    // changes; any other is built again in the new language (ScreenHost).
    bool followsLanguage = false;
};

enum class Place { Sidebar, Catalogue, Tile, Tracker, Greeting, TabBar };

// A face as it is shown, in the interface language.
struct Shown {
    QString key;
    char16_t icon = 0;
    QString label;
    QString subtitle;
    quint32 color = 0;
    QString title;
};

// A builder for a screen that needs the session of the root view (`Session`
// is its type); without a session there is no screen.
template <class Session, class Make> Builder withSession(Make make) {
    return [make](bool embedded) -> QWidget * {
        AppScope *scope = AppScope::of(nullptr);
        auto *session = scope ? qobject_cast<Session *>(scope->auth()) : nullptr;
        return session ? make(*session, embedded) : nullptr;
    };
}

// A feature's table; a key added again replaces the earlier screen.
void add(const QList<Screen> &screens);
// Tests start from an empty table.
void remove(const QString &key);
const Screen *find(const QString &key);
QStringList keys();
// How the key shows at a place (nothing for an unregistered key).
std::optional<Shown> shown(const QString &key, Place place);
// The registered ones of the keys, as shown at a place, in the keys' order.
QList<Shown> shownAll(const QList<const char *> &keys, Place place);

// The feature's title in the interface language ("" for an unknown key).
QString title(const QString &key);
// The key whose title is shown, in either language ("" when none).
QString keyOfTitle(const QString &shown);
// A new screen for the key.
QWidget *build(const QString &key, bool embedded);
// Pushes the key's stand-alone screen as a page over the whole window.
QWidget *open(QWidget *context, const QString &key);
// Pushes any screen as a page over the whole window.
void push(QWidget *context, QWidget *page);
// Makes a page that is built again in the new language when the interface
// language changes (a page whose texts are set once); make() builds it.
using PageMaker = std::function<QWidget *()>;
QWidget *hosted(PageMaker make);
// Pushes such a page; answers it.
QWidget *push(QWidget *context, PageMaker make);
} // namespace FeatureScreens

// A page pushed over the window: a title bar with a back button, then the
// content. The navigator closes it on its other ways back (keys, mouse).
class PageFrame : public QWidget {
    Q_OBJECT
  public:
    // withBack false: a destination of the shell, which has no back.
    PageFrame(const QString &title, QWidget *content, bool withBack = true, QWidget *parent = nullptr);
    // A title that follows the interface language.
    PageFrame(const QString &titleAr, const QString &titleEn, QWidget *content, bool withBack = true,
              QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    QString title() const;
    // Another title that follows the interface language (a way in that names
    // the screen its own way).
    void setTitle(const QString &titleAr, const QString &titleEn);
    void goBack();
    // As a destination of the shell: no back.
    void hideBack();

  protected:
    void changeEvent(QEvent *e) override;

  private:
    QLabel *m_title;
    QString m_key;
    QWidget *m_content;
    bool m_withBack;
};

// Holds a screen whose texts are set once (one of the table, or a page a
// screen pushes), and builds it again in the new language when the interface
// language changes, so a screen kept open (the shell keeps its destinations)
// never stays in the old language or direction. What the screen showed is
// loaded again by the new one.
class ScreenHost : public QWidget {
    Q_OBJECT
  public:
    ScreenHost(FeatureScreens::PageMaker make, QWidget *screen, QWidget *parent = nullptr);
    // The table's screen of the key.
    ScreenHost(const QString &key, bool embedded, QWidget *screen, QWidget *parent = nullptr);
    QWidget *screen() const { return m_screen; }

  protected:
    void changeEvent(QEvent *e) override;

  private:
    FeatureScreens::PageMaker m_make;
    QPointer<QWidget> m_screen;
};

// The plain page of a feature that this version does not have.
class UnavailablePage : public QWidget {
    Q_OBJECT
  public:
    explicit UnavailablePage(const QString &featureTitle, QWidget *parent = nullptr);
    static QString arabicText();
    static QString englishText();
};

// Gives a back button the chevron of its direction in the theme's text
// colour; it turns with the direction and takes a new theme's colour.
void setBackIcon(QAbstractButton *back, int px = 18);
// A title bar for screens that show one (back button only when given).
QWidget *makeTitleBar(const QString &title, std::function<void()> onBack, QWidget *parent = nullptr,
                      QLabel **titleLabel = nullptr);
