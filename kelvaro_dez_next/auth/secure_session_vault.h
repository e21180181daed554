#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace dez {

class SecureStore;

// One text in the operating system's secure store, with a sign-out marker file in the
// application-support folder that hides the text until the next verified write. The marker makes
// a sign-out survive restarts and a secure store that failed to delete the entry.
class SecureSessionVault {
public:
    static const QString kSessionKey;        // the Dez app's session
    static const QString kPendingTradingKey; // the hosted workspace's pending trading requests

    // The store must outlive the vault.
    SecureSessionVault(QString key, SecureStore &store);

    const QString &key() const { return m_key; }
    // The marker's path; throws FormatError "Invalid secure storage key" for a key outside
    // "^kelvaro[.a-zA-Z0-9_-]{1,100}$".
    QString markerPath() const;

    // None while the marker exists, without asking the secure store.
    QCoro::Task<std::optional<QString>> read() const;
    // Stores the text, reads it back, and only then removes the marker. Throws StateError
    // "Secure storage did not retain this session" when the store does not keep it.
    QCoro::Task<> write(QString text) const;
    // Writes the marker first (flushed to disk), then deletes the entry.
    QCoro::Task<> clear() const;

private:
    QString m_key;
    SecureStore *m_store;
};

} // namespace dez
