#include "core/auth/token_store.h"

#include <QCoroSignal>
#include <QLoggingCategory>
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

QCoro::Task<QKeychain::Error> run(QKeychain::Job *job) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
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
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(m_entry);
    const auto err = co_await run(job.get());
    if (err == QKeychain::NoError)
        co_return job->textData();
    if (serviceUnavailable(err)) {
        fallBack(job->errorString());
        co_return co_await m_fallback->read();
    }
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainTokenStore::write(QString token) {
    if (!m_fallback) {
        std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
        job->setKey(m_entry);
        job->setTextData(token);
        const auto err = co_await run(job.get());
        if (err == QKeychain::NoError)
            co_return true;
        fallBack(job->errorString());
    }
    co_return co_await m_fallback->write(token);
}

QCoro::Task<> KeychainTokenStore::remove() {
    if (m_fallback) {
        co_await m_fallback->remove();
        co_return;
    }
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(m_entry);
    const auto err = co_await run(job.get());
    if (serviceUnavailable(err))
        fallBack(job->errorString());
}

TokenStore &TokenStore::platformDefault() {
    static KeychainTokenStore store;
    return store;
}
