#pragma once

#include <QPointer>
#include <QStackedWidget>

// The root navigator: a stack of screens. replace() swaps the top screen
// (the first-run flow uses it so the user can never go back into it).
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
    QWidget *top() const { return currentWidget(); }
    // True while the widget is the shown (top) screen or inside it.
    bool isShown(const QWidget *screen) const;

signals:
    void screenChanged(QWidget *screen);
};
