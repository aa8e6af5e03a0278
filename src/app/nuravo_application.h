#pragma once

#include <QApplication>
#include <functional>

// The application object. Exceptions that escape an event handler are
// caught here and handed to the framework error handler instead of
// unwinding through the event loop.
class NuravoApplication : public QApplication {
    Q_OBJECT
  public:
    // error text, context (the receiving object's class)
    using ErrorHandler = std::function<void(const QString &error, const QString &context)>;

    NuravoApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The fixed crash kind of framework errors.
    static constexpr const char *kFrameworkKind = "qt";

    static ErrorHandler frameworkErrorHandler();
    static void setFrameworkErrorHandler(ErrorHandler handler);
    // Keeps the current handler, installs one that reports to the crash sink
    // with the framework kind and then calls the kept one.
    static void chainErrorHandlers();
    // Delivers through fn; an exception goes to the framework handler.
    static bool deliverGuarded(QObject *receiver, const std::function<bool()> &fn);
};
