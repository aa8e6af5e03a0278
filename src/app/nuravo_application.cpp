#include "app/nuravo_application.h"

#include "core/app/crash_sink_registry.h"

#include <QLoggingCategory>
#include <exception>

Q_LOGGING_CATEGORY(lcApp, "nuravo.app")

namespace {
NuravoApplication::ErrorHandler &handler() {
    static NuravoApplication::ErrorHandler h = [](const QString &error, const QString &context) {
        qCWarning(lcApp).noquote() << "[app] uncaught error in" << context << ":" << error;
    };
    return h;
}
} // namespace

NuravoApplication::NuravoApplication(int &argc, char **argv) : QApplication(argc, argv) {}

NuravoApplication::ErrorHandler NuravoApplication::frameworkErrorHandler() {
    return handler();
}
void NuravoApplication::setFrameworkErrorHandler(ErrorHandler h) {
    handler() = std::move(h);
}

bool NuravoApplication::notify(QObject *receiver, QEvent *event) {
    return deliverGuarded(receiver, [&] { return QApplication::notify(receiver, event); });
}

bool NuravoApplication::deliverGuarded(QObject *receiver, const std::function<bool()> &fn) {
    try {
        return fn();
    } catch (...) {
        QString error;
        try {
            throw;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
        const QString context =
            receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
        if (const ErrorHandler h = handler())
            h(error, context);
        return false;
    }
}

void NuravoApplication::chainErrorHandlers() {
    ErrorHandler kept = handler();
    handler() = [kept](const QString &error, const QString &context) {
        reportCrash(error, {}, QString::fromLatin1(kFrameworkKind), context);
        if (kept)
            kept(error, context);
    };
}
