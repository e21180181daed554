#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace dez {

struct DezAccount;
class SecureStore;

// The account the member last opened on this device.
struct SavedAccountSelection {
    QString id;
    QString login;
    QString server;

    // Same id, login and server: an account whose login or server changed is not selected again.
    bool matches(const DezAccount &account) const;
};

// One secure-storage entry under its full key.
class SelectionVault {
public:
    // The store must outlive the vault.
    SelectionVault(SecureStore &store, QString key);

    QCoro::Task<std::optional<QString>> read() const;
    // Stores the text and reads it back; throws StateError "Secure storage did not retain the
    // account preference" when the store did not keep it.
    QCoro::Task<> write(QString text) const;

private:
    SecureStore *m_store;
    QString m_key;
};

// The remembered selection, one entry per member under "kelvaro.account-selection.v1." and the
// member id. Every write of every instance runs on one chain for the whole process, and a read
// waits for the writes queued before it.
class SecureAccountSelectionStore {
public:
    static constexpr qsizetype kMaxStoredLength = 1600;
    static constexpr qsizetype kMaxFieldLength = 300;

    // The store must outlive this object and every call it started.
    explicit SecureAccountSelectionStore(SecureStore &store);

    // None when nothing usable is stored (another owner or version reads as none). Throws
    // FormatError "Invalid account preference owner", FormatError for a text that is not JSON,
    // or the secure store's failure.
    QCoro::Task<std::optional<SavedAccountSelection>> read(QString member) const;
    // Completes once the entry was stored and read back. Throws FormatError "Invalid account
    // preference identity" or "Invalid account preference owner", StateError, or the store's failure.
    QCoro::Task<> write(QString member, SavedAccountSelection selection) const;

    static QString key(const QString &member);

private:
    SecureStore *m_store;
};

} // namespace dez
