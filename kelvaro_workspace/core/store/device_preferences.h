#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

namespace dez {

class SecureStore;

// The member's device preferences: one JSON object, always read and written whole. Callers
// change them through update(), so that no writer's change is lost to another's.
class DevicePreferences {
public:
    virtual ~DevicePreferences() = default;
    virtual QCoro::Task<QJsonObject> read() = 0;
    virtual QCoro::Task<> write(QJsonObject preferences) = 0;

    // Reads the stored object, changes it and writes it back, in turn with every other update
    // of the process (the stores of several accounts share the one stored entry).
    QCoro::Task<> update(std::function<QJsonObject(QJsonObject)> change);
};

// What changed from before to after, applied to stored key by key through nested objects, so
// that keys another writer changed meanwhile are kept.
QJsonObject mergePreferenceChanges(QJsonObject stored, const QJsonObject &before, const QJsonObject &after);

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
