#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace dez {

class SecureStore;

// The member's device preferences: one JSON object, always read and written whole. Callers
// that change one key read the object, change it and write it back, keeping their own
// read-change-write sequences in order.
class DevicePreferences {
public:
    virtual ~DevicePreferences() = default;
    virtual QCoro::Task<QJsonObject> read() = 0;
    virtual QCoro::Task<> write(QJsonObject preferences) = 0;
};

// The preferences in the operating system's secure store, under one entry for every member and
// account of the device. A stored text that is not JSON fails the read with a FormatError (no
// repair is tried); failures of the secure store reach the caller unchanged.
class SecureDevicePreferences : public DevicePreferences {
public:
    static const QString kKey; // "kelvaro.dez.appearance.v1"

    // Without a store it uses the desktop keychain.
    explicit SecureDevicePreferences(std::shared_ptr<SecureStore> store = {});

    QCoro::Task<QJsonObject> read() override;
    QCoro::Task<> write(QJsonObject preferences) override;

private:
    std::shared_ptr<SecureStore> m_store;
};

// The preferences in memory: the sample workspace's and the tests'.
class MemoryDevicePreferences : public DevicePreferences {
public:
    QCoro::Task<QJsonObject> read() override;
    QCoro::Task<> write(QJsonObject preferences) override;

    QJsonObject stored;
    int writes = 0;
    bool failing = false; // every operation fails, as a locked keyring does
};

} // namespace dez
