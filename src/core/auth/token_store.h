#pragma once

#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

// Where the bearer token lives: the operating system's credential store.
class TokenStore {
public:
    virtual ~TokenStore() = default;
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    // True when the credential store kept the token beyond this run.
    virtual QCoro::Task<bool> write(QString token) = 0;
    virtual QCoro::Task<> remove() = 0;

    // The process-wide store of the platform (the credential store, with its
    // in-memory fallback).
    static TokenStore &platformDefault();
};

// Keeps the token for this run only (tests, or no credential service).
class MemoryTokenStore : public TokenStore {
public:
    explicit MemoryTokenStore(bool persistent = false) : m_persistent(persistent) {}
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<bool> write(QString token) override;
    QCoro::Task<> remove() override;

private:
    std::optional<QString> m_token;
    bool m_persistent;
};

// The platform's credential store through QtKeychain. When no credential
// service answers (a headless session), it logs one warning and keeps the
// token in memory for this run; the token never goes to a file.
class KeychainTokenStore : public TokenStore {
public:
    explicit KeychainTokenStore(QString service = QStringLiteral("Nuravo"),
                                QString entry = QStringLiteral("session_token"));
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<bool> write(QString token) override;
    QCoro::Task<> remove() override;
    bool usingMemory() const { return m_fallback != nullptr; }

private:
    void fallBack(const QString &why);
    QString m_service, m_entry;
    std::unique_ptr<MemoryTokenStore> m_fallback;
};
