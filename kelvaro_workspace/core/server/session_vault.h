#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace dez {

class SecureStore;

// A small asynchronous store of one text value; every operation may fail.
class SessionVault {
public:
    virtual ~SessionVault() = default;
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    virtual QCoro::Task<> write(QString text) = 0;
    virtual QCoro::Task<> clear() = 0;
};

// The pending broker requests of the workspace, in the operating system's secure store.
class SecureTradingVault : public SessionVault {
public:
    static const QString kKey;

    // Without a store it uses the desktop keychain.
    explicit SecureTradingVault(std::shared_ptr<SecureStore> store = {});

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString text) override;
    QCoro::Task<> clear() override;

private:
    std::shared_ptr<SecureStore> m_store;
};

} // namespace dez
