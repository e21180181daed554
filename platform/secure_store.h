#pragma once

#include "platform/failure.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace dez {

// The operating system's secure store: one text under one key.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // None when nothing is stored under the key. Throws SecureStoreError.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString text) = 0;
    // Removing a key that holds nothing succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};

class SecureStoreError : public Failure {
public:
    using Failure::Failure;
};

// The store of the desktop session (Secret Service through qtkeychain), never a plain-file fallback.
class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Kelvaro Dez"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString text) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

// Keeps the texts in memory; for tests and the sample workspace.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString text) override;
    QCoro::Task<> remove(QString key) override;

    // Makes the next operations fail, as a locked or missing keyring does.
    void setFailing(bool failing) { m_failing = failing; }
    const QHash<QString, QString> &entries() const { return m_entries; }

private:
    void check() const;

    QHash<QString, QString> m_entries;
    bool m_failing = false;
};

} // namespace dez
