#include "nuravo_application.h"

#include "crash_sink_registry.h"

#include <QLoggingCategory>
#include <exception>

Q_LOGGING_CATEGORY(lcApp, "nuravo.app")

NuravoApplication::NuravoApplication(int &argc, char **argv) : QApplication(argc, argv) {
    m_handler = [](const QString &error, const QString &context) {
        qCWarning(lcApp).noquote() << "[app] uncaught error in" << context << ":" << error;
    };
}

bool NuravoApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        QString error;
        try {
            throw;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
        const QString context = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
        if (m_handler)
            m_handler(error, context);
        return false;
    }
}

void NuravoApplication::chainErrorHandlers() {
    ErrorHandler kept = m_handler;
    m_handler = [kept](const QString &error, const QString &context) {
        reportCrash(error, {}, QString::fromLatin1(kFrameworkKind), context);
        if (kept)
            kept(error, context);
    };
}
