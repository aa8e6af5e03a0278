#pragma once

#include <QCoroTask>
#include <QWidget>

class AuthService;
class SyncService;

namespace AccountScreens {
// The session and sync service of the widget's application scope.
AuthService *auth(const QWidget *context);
SyncService *sync(const QWidget *context);
// Pushes the sign-in screen and waits until it closes; true once signed in.
QCoro::Task<bool> openLogin(QWidget *context);
// Gives the shell its account destination.
void install();
} // namespace AccountScreens

// The account destination while signed out: what an account gives, and
// the way to sign in.
class SignedOutAccountView : public QWidget {
    Q_OBJECT
public:
    explicit SignedOutAccountView(QWidget *parent = nullptr);
};
