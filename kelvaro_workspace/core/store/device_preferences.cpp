/*
 * Stores the device preferences as one JSON object and lets callers change them in read, change
 * and write rounds that follow one another. update() puts each round on a chain shared by the
 * process and works through the virtual read() and write(), so both kinds of storage get the same
 * order. A direct write() does not join that chain.
 */
#include "kelvaro_workspace/core/store/device_preferences.h"

#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/write_chain.h"
#include "platform/secure_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace dez {

namespace {
WriteChain &updateTurns()
{
    static WriteChain chain; // one writer of the preferences in the process
    return chain;
}

// change is held by value in the coroutine and so survives both suspensions. A failed read leaves
// by its exception before write() is reached, so an entry that could not be read is not
// overwritten.
QCoro::Task<> readChangeWrite(DevicePreferences *preferences, std::function<QJsonObject(QJsonObject)> change)
{
    auto reading = preferences->read();
    QJsonObject stored = co_await std::move(reading);
    auto writing = preferences->write(change(std::move(stored)));
    co_await std::move(writing);
}
} // namespace

QCoro::Task<> DevicePreferences::update(std::function<QJsonObject(QJsonObject)> change)
{
    // The caller holds the preferences until the task ends.
    auto queued = updateTurns().run<void>([this, change] { return readChangeWrite(this, change); });
    co_await std::move(queued);
}

// With before {a:1, b:2}, after {a:1, b:3} and stored {a:9, b:2, c:4} the result is {a:9, b:3,
// c:4}: a did not change between before and after, so the 9 of another writer stays.
QJsonObject mergePreferenceChanges(QJsonObject stored, const QJsonObject &before, const QJsonObject &after)
{
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        // A removal wins even when another writer has changed the value of that key meanwhile.
        if (!after.contains(it.key()))
            stored.remove(it.key());
    }
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        // For a key that before does not have this is Undefined, which equals no value in after,
        // so new keys are written.
        const QJsonValue old = before.value(it.key());
        if (old == it.value())
            continue;
        const QJsonValue now = stored.value(it.key());
        // Going deeper needs objects on all three sides; otherwise the new value replaces the
        // stored one whole.
        if (old.isObject() && it.value().isObject() && now.isObject())
            stored.insert(it.key(), mergePreferenceChanges(now.toObject(), old.toObject(), it.value().toObject()));
        else
            stored.insert(it.key(), it.value());
    }
    return stored;
}

const QString SecureDevicePreferences::kKey = QStringLiteral("kelvaro.dez.appearance.v1");

SecureDevicePreferences::SecureDevicePreferences(std::shared_ptr<SecureStore> store)
    : m_store(store ? std::move(store) : std::make_shared<KeychainSecureStore>())
{
}

QCoro::Task<QJsonObject> SecureDevicePreferences::read()
{
    // A share held by the coroutine keeps the store alive through the suspension, even if this
    // object goes away.
    auto store = m_store;
    auto reading = store->read(kKey);
    const std::optional<QString> text = co_await std::move(reading);
    if (!text)
        co_return QJsonObject();
    const std::optional<QJsonValue> decoded = api::decodeJson(text->toUtf8());
    if (!decoded)
        throw FormatError(QStringLiteral("The device preferences could not be read."));
    // Valid JSON of another shape holds no preferences.
    const QJsonValue value = *decoded;
    QJsonObject preferences = value.isObject() ? value.toObject() : QJsonObject();
    co_return preferences;
}

QCoro::Task<> SecureDevicePreferences::write(QJsonObject preferences)
{
    auto store = m_store;
    const QString text = QString::fromUtf8(QJsonDocument(preferences).toJson(QJsonDocument::Compact));
    auto writing = store->write(kKey, text);
    co_await std::move(writing);
}

QCoro::Task<QJsonObject> MemoryDevicePreferences::read()
{
    if (failing)
        throw SecureStoreError(QStringLiteral("The device preferences are not available."));
    QJsonObject copy = stored;
    co_return copy;
}

QCoro::Task<> MemoryDevicePreferences::write(QJsonObject preferences)
{
    if (failing)
        throw SecureStoreError(QStringLiteral("The device preferences are not available."));
    stored = std::move(preferences);
    ++writes;
    co_return;
}

} // namespace dez
