#pragma once

#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <utility>

class QAbstractButton;

// The root navigator: a stack of screens. replace() swaps the top screen
// (the first-run flow uses it so the user can never go back into it).
//
// Every page pushed over the first one has a way back: its own back control
// (a button named "backButton"; one marked navigatorBack is shown by the
// navigator) or, when it has none, one the navigator lays over its top
// corner. Escape, Alt+Left, Backspace outside a text field and the mouse's
// back button close it, unless something on the page used the key first;
// the keyboard focus then returns to where it was before the page opened.
class RootNavigator : public QStackedWidget {
    Q_OBJECT
  public:
    explicit RootNavigator(QWidget *parent = nullptr);
    ~RootNavigator() override;

    // The application's navigator, for code without a screen of its own.
    static RootNavigator *root();
    static RootNavigator *of(const QWidget *widget);

    void push(QWidget *screen);
    // Replaces the top screen; with fadeMs > 0 the new one fades in.
    void replace(QWidget *screen, int fadeMs = 0);
    bool pop();
    // Closes the top page as its back control does; false on the first page.
    bool goBack();
    QWidget *top() const { return currentWidget(); }
    // True while the widget is the shown (top) screen or inside it.
    bool isShown(const QWidget *screen) const;

    // A back button of a page's own title bar that is hidden where the page
    // is a destination and shown by the navigator where it is pushed; its
    // click goes back.
    static void markNavigatorBack(QAbstractButton *button);
    // Gives a pushed page its way back (its content was built again).
    void ensureBackControl(QWidget *page);

  signals:
    void screenChanged(QWidget *screen);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // A sheet or dialog drawn over the window above the pages; it takes "back" itself.
    QWidget *coveringOverlay() const;
    bool isBackKey(const class QKeyEvent *key) const;
    // Back to the sheet over the page if there is one, else to the navigator.
    bool handleBack();

    // Each pushed page with the widget that had the keyboard before it
    // opened, and that widget's name: the page below may have been built
    // again meanwhile (a setting changed on the page above), and the
    // keyboard goes back to the control of that name.
    struct FocusBefore {
        QPointer<QWidget> page, focus;
        QString name;
    };
    // The focus to give back when a page closes; and drops pages already gone.
    FocusBefore takeFocusBefore(const QWidget *page);

    QList<FocusBefore> m_focusBefore;
    bool m_backPressed = false;
    bool m_sendingToOverlay = false;
};
