#include "core/auth/token_store.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QThread>
#include <functional>
#include <memory>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcToken, "nuravo.auth.token")

// A copy: the coroutine library moves from a member named in co_return.
QCoro::Task<std::optional<QString>> MemoryTokenStore::read() {
    co_return std::optional<QString>(m_token);
}

QCoro::Task<bool> MemoryTokenStore::write(QString token) {
    m_token = token;
    co_return m_persistent;
}

QCoro::Task<> MemoryTokenStore::remove() {
    m_token.reset();
    co_return;
}

namespace {
// A credential store that is missing or refuses us, as opposed to an entry
// that is simply not there.
bool serviceUnavailable(QKeychain::Error e) {
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented ||
           e == QKeychain::OtherError || e == QKeychain::AccessDenied || e == QKeychain::AccessDeniedByUser;
}

struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text; // a read's secret
};

// The credential store's jobs run on a thread of their own: the first one
// connects to the session bus, and may start a helper process to find it,
// tens of milliseconds the UI thread would not handle events.
QThread *keychainThread = nullptr;

QObject *keychainContext() {
    static QObject *context = [] {
        keychainThread = new QThread;
        keychainThread->setObjectName(QStringLiteral("keychain"));
        auto *ctx = new QObject;
        ctx->moveToThread(keychainThread);
        QObject::connect(keychainThread, &QThread::finished, ctx, &QObject::deleteLater);
        keychainThread->start();
        // Stopped while the application is still whole; a job still out is dropped.
        qAddPostRoutine([] {
            keychainThread->quit();
            keychainThread->wait();
        });
        return ctx;
    }();
    return context;
}

// Builds and runs a job on the keychain thread; the outcome comes back to
// the caller's thread.
QCoro::Task<JobOutcome> run(std::function<QKeychain::Job *()> make) {
    auto promise = std::make_shared<QPromise<JobOutcome>>();
    QFuture<JobOutcome> outcome = promise->future();
    promise->start();
    QMetaObject::invokeMethod(keychainContext(), [promise, make = std::move(make)] {
        QKeychain::Job *job = make();
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job *done) {
            JobOutcome o{done->error(), done->errorString(), {}};
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
                o.text = read->textData();
            promise->addResult(std::move(o));
            promise->finish();
        });
        job->start();
    });
    co_return co_await outcome;
}
} // namespace

KeychainTokenStore::KeychainTokenStore(QString service, QString entry)
    : m_service(std::move(service)), m_entry(std::move(entry)) {}

void KeychainTokenStore::fallBack(const QString &why) {
    if (m_fallback)
        return;
    qCWarning(lcToken) << "[auth] no credential store answered; the session lasts for this run only:" << why;
    m_fallback = std::make_unique<MemoryTokenStore>();
}

QCoro::Task<std::optional<QString>> KeychainTokenStore::read() {
    if (m_fallback)
        co_return co_await m_fallback->read();
    const JobOutcome o = co_await run([service = m_service, entry = m_entry]() -> QKeychain::Job * {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(entry);
        return job;
    });
    if (o.error == QKeychain::NoError)
        co_return o.text;
    if (serviceUnavailable(o.error)) {
        fallBack(o.errorString);
        co_return co_await m_fallback->read();
    }
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainTokenStore::write(QString token) {
    if (!m_fallback) {
        const JobOutcome o =
            co_await run([service = m_service, entry = m_entry, token]() -> QKeychain::Job * {
                auto *job = new QKeychain::WritePasswordJob(service);
                job->setKey(entry);
                job->setTextData(token);
                return job;
            });
        if (o.error == QKeychain::NoError)
            co_return true;
        fallBack(o.errorString);
    }
    co_return co_await m_fallback->write(token);
}

QCoro::Task<> KeychainTokenStore::remove() {
    if (m_fallback) {
        co_await m_fallback->remove();
        co_return;
    }
    const JobOutcome o = co_await run([service = m_service, entry = m_entry]() -> QKeychain::Job * {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setKey(entry);
        return job;
    });
    if (serviceUnavailable(o.error))
        fallBack(o.errorString);
}

TokenStore &TokenStore::platformDefault() {
    static KeychainTokenStore store;
    return store;
}
