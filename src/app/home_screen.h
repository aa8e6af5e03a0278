#pragma once

#include <QWidget>

// The home screen's place in the window. The dashboard and the desktop
// shell fill it; until then it is an empty shell.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(QWidget *parent = nullptr);
};
