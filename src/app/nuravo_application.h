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

    ErrorHandler frameworkErrorHandler() const { return m_handler; }
    void setFrameworkErrorHandler(ErrorHandler handler) { m_handler = std::move(handler); }

    // The fixed crash kind of framework errors.
    static constexpr const char *kFrameworkKind = "qt";
    // Keeps the current handler, installs one that reports to the crash sink
    // with the framework kind and then calls the kept one.
    void chainErrorHandlers();

private:
    ErrorHandler m_handler;
};
